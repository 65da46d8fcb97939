// Crew replies: the player's crew record, the join listing and the invite-code search (one
// listing reader), and every crew text as a screen shows it.
#include "ClientSupport.h"
#include "garage/Game.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = fuzz::Bytes(data, size);
    for (int icons : {0, 12}) {
        Game::CrewRecordRead record;
        if (Game::ReadCrewRecord(in, icons, 30, "Earlier", record)) {
            for (const Game::CrewMember& m : record.crew.Members) (void)Game::CrewDisplayText(m.Name);
            (void)Game::CrewDisplayText(record.crew.Motto);
        }
        if (auto list = Game::ReadCrewListing(in, icons))
            for (const Game::Crew& c : *list) (void)Game::CrewDisplayText(c.Name);
    }
    (void)Game::CrewDisplayText(in);
    return 0;
}
