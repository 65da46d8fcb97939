// The matchmaking reply: seven opponents read whole, each car slot's fields as the match set-up
// takes them (the design's check, the face's check, the default face of its database number).
#include "ClientSupport.h"
#include "garage/Game.h"
#include "garage/NDraw.h"

namespace {
Game* game = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    game = new Game();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = fuzz::Bytes(data, size);
    std::vector<Game::OpponentRecordRead> out;
    std::string why;
    for (int icons : {0, 60}) {
        if (!Game::ReadOpponentList(in, icons, out, why)) continue;
        // A reply taken is seven opponents with names and tags the server accepts.
        if (out.size() != 7) __builtin_trap();
        for (const Game::OpponentRecordRead& r : out) {
            if (!Game::ValidOpponentName(r.Name) || (!r.ClanTag.empty() && !Game::ValidOpponentTag(r.ClanTag)) ||
                r.ClanIcon < 0 || (r.ClanIcon > 0 && r.ClanIcon >= icons))
                __builtin_trap();
            (void)Game::DataStringFormattedProperly(r.CarData);
            if (r.FaceData.empty() && !NDraw::FaceStringValid(game->GenerateDefaultFace(r.DatabaseID))) __builtin_trap();
            (void)NDraw::FaceStringValid(r.FaceData);
        }
    }
    return 0;
}
