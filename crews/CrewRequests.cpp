// What every crew request shares: the post to the crew script, the two error popups with the
// retry lock they set, and the one way a server text reaches a screen.
#include <memory>
#include <string>
#include <utility>

#include "engine/core/Log.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "garage/Game.h"

using namespace engine;

namespace {

// After a crew error the check and both boards may be fetched again 5 s later.
constexpr int kRetryLock = 55;

void HidePanels(Game& g) {
    for (GameObject* go : {g.CrewLoadingWheel.get(), g.CrewOutMenu.get(), g.CrewInMenu.get()})
        if (go) go->SetActive(false);
}

void SetRetryLock(Game& g) {
    g.TimeSinceLastCrewButton = kRetryLock;
    g.LastConquestBoardUpdate = kRetryLock;
    g.LastCareerBoardUpdate = kRetryLock;
}

}  // namespace

Routine Game::CrewPost(std::string endpoint, HttpForm form, std::shared_ptr<CrewReply> out) {
    // The shared 16 s limit applies; a time-out reaches the error path like a lost connection.
    // Made before the wait: temporaries inside a co_await expression are not safe with our
    // compiler (they may be destroyed twice).
    Routine post = Menus::PostScript(
        Menus::GameScriptPath(endpoint + ".php"), std::move(form),
        [out](const std::string& body) {
            out->ok = true;
            out->text = body;
        },
        [out](const std::string&) { out->ok = false; });
    co_await post;
    if (CrewDebug) {
        std::string line = endpoint + ": ";
        if (out->ok)
            line += out->text;
        else
            line += "(no reply)";
        Log::Info(line);
    }
}

void Game::CrewConnectionError() {
    Log::Warning("CrewConnectionError()");
    HidePanels(*this);
    if (Menu) Menu->Popup(Loc::L("Error. " + Loc::L("TryLater") + "."));
    SetRetryLock(*this);
}

void Game::CrewFormatError(const std::string& ErrorCode) {
    HidePanels(*this);
    if (Menu) Menu->Popup(Loc::L("Error") + ". " + Loc::L("TryLater") + ". (" + ErrorCode + ")");
    SetRetryLock(*this);
}

std::string Game::CrewDisplayText(const std::string& raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c < 0x20 || c == 0x7F) {
            out += ' ';
        } else if (c == 0xC2 && i + 1 < raw.size() && static_cast<unsigned char>(raw[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(raw[i + 1]) <= 0x9F) {
            out += ' ';  // a C1 control character
            ++i;
        } else if (c == '<') {
            // A zero-width space after every "<": no rich-text tag can form from a player's text.
            out += "<\u200B";
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
