// The crew chat page: fetching the lines new since the last one held, a 20 s refresh while the
// page stays open, sending a line, and the rows that show them.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "garage/Game.h"
#include "protocol/Wire.h"

using namespace engine;

namespace {

void SetShown(const Ref<GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}

// Saved at once, since CrewSendMessage reads the token back from Saver for the next line it sends.
void StoreSecret(const std::string& token) {
    Saver::Set("Secret", token);
    Saver::Save();
}

// Callers pass the code with a leading space, which separates it from the translated word.
void ChatError(const std::string& code) {
    if (Game::Menu) Game::Menu->Popup(Loc::L("Error") + code);
}

// A reply for a crew the player is no longer in changes nothing but the token.
bool ForAnotherCrew(int sentCrewId, const Game::CrewChatRead& r) {
    // The saved crew is compared with the one the request was sent for, as it may have changed
    // during the wait.
    if (Saver::GetInt("CrewID") == sentCrewId) return false;
    // Only these two kinds carry a token; storing for the others would overwrite the held one with
    // an unfilled field.
    if (r.kind == Game::CrewChatRead::Good || r.kind == Game::CrewChatRead::Refused) StoreSecret(r.token);
    Log::Info("Chat reply for crew " + std::to_string(sentCrewId) + " dropped: the player left it");
    return true;
}

// The lines of a good reply. When another reply moved the newest id on while this one was
// under way, its lines may repeat that one's: it counts as a reply without lines, and the next
// fetch brings whatever is new.
void TakeLines(Game& g, const Game::CrewChatRead& r, int sentLastId) {
    // Say the request went out with id 40 and another reply has since set 45. This reply's lines
    // and id are then left unused, and the next fetch asks from 45.
    if (g.CrewChatLastMessageID == sentLastId) {
        g.CrewChatLastMessageID = r.id;
        g.CrewShowMessages(r.lines);
    } else {
        // Still called without lines, because it also brings the rows up to date and starts the
        // next ChatRefresh.
        g.CrewShowMessages(std::string());
    }
}

}  // namespace

// Recognises three forms: the bare overload mark, four parts starting with 1 (id, lines, token),
// and two parts starting with -1 (token). Anything else, including an id that is not a number,
// keeps the kind a new CrewChatRead has.
Game::CrewChatRead Game::ReadCrewChatReply(const std::string& Data) {
    CrewChatRead r;
    if (Data == "XXX") {
        r.kind = CrewChatRead::Overloaded;
        return r;
    }
    const Menus::ReplyParts parts = Menus::ColonReply(Data);
    if (parts.size() == 4 && parts[0] == "1" && wire::ParseInt32(parts[1], r.id)) {
        r.kind = CrewChatRead::Good;
        r.lines = parts[2];
        r.token = parts[3];
    } else if (parts.size() == 2 && parts[0] == "-1") {
        r.kind = CrewChatRead::Refused;
        r.token = parts[1];
    }
    return r;
}

// Name and line go through CrewDisplayText separately, before the colour tags are put around them,
// so the tags themselves don't pass through it.
std::string Game::CrewChatRowText(const std::string& sender, const std::string& line) {
    return "<color=#959595>" + CrewDisplayText(sender) + "</color>  <color=#464646>" + CrewDisplayText(line) +
           "</color>";
}

// Opens the chat page. Up to a counter of 30 the rows already there are shown again and only the
// refresh is restarted; from 31 on the server is asked.
Routine Game::CheckChat() {
    SetShown(CrewBoardsMenu, false);
    SetShown(CrewChatMenu, true);
    // Cancels a waiting refresh; otherwise each visit to the page would add another timer.
    StopCoroutine("ChatRefresh");
    if (LastCrewChatUpdate <= 30) {
        StartCoroutine("ChatRefresh");
        SetShown(CrewInMenu, true);
        SetShown(CrewLoadingWheel, false);
        co_return;
    }
    // Reset before the request, so that opening the page again during the wait takes the short way
    // above and doesn't send a second one.
    LastCrewChatUpdate = 0;
    SetShown(CrewLoadingWheel, true);
    if (!CrewChatPlayers) CrewChatPlayers = std::make_shared<std::vector<std::string>>();
    if (!CrewChatMessages) CrewChatMessages = std::make_shared<std::vector<std::string>>();
    if (CrewDebug) Log::Info("CheckChat()");
    // Crew and last id are copied before the await because both can change during it;
    // ForAnotherCrew and TakeLines compare these copies with the current values.
    const int crewId = Saver::GetInt("CrewID");
    const int sentLastId = CrewChatLastMessageID;
    // Formatted once, so the form field and the signature hold the same characters.
    const std::string crewText = text::FormatInt(crewId);
    HttpForm form;
    form.AddField("DeviceID", Settings::DeviceID);
    form.AddField("CrewID", crewText);
    form.AddField("LastMID", sentLastId);
    form.AddField("scra", wire::GetMessagesSignature(Settings::DeviceID, crewText));
    auto reply = std::make_shared<CrewReply>();
    Routine post = CrewPost("GetMessages", std::move(form), reply);
    co_await post;
    if (!reply->ok) {
        ChatError(" 487");
    } else {
        const CrewChatRead r = ReadCrewChatReply(reply->text);
        if (ForAnotherCrew(crewId, r)) co_return;
        if (!CrewChatMessageObjects) CrewChatMessageObjects = std::make_shared<std::vector<Ref<Text>>>();
        switch (r.kind) {
            case CrewChatRead::Overloaded:
                if (Menu) Menu->Popup("Chat is currently overloaded. Please try again in an hour. Thank you!");
                break;
            // This case alone leads to the next ChatRefresh, through TakeLines and
            // CrewShowMessages.
            case CrewChatRead::Good:
                TakeLines(*this, r, sentLastId);
                StoreSecret(r.token);
                break;
            case CrewChatRead::Refused:
                ChatError(" 485");
                StoreSecret(r.token);
                break;
            case CrewChatRead::Unreadable:
                ChatError(" 486");
                break;
        }
    }
    SetShown(CrewInMenu, true);
    SetShown(CrewLoadingWheel, false);
}

Routine Game::ChatRefresh() {
    // The frame's wait lets the caller finish showing the page: CrewSendMessage starts this
    // routine through TakeLines while CrewChatMenu is still hidden, and the check below would end
    // it at once.
    co_await NextFrame();
    if (!CrewChatMenu || !CrewChatMenu->activeInHierarchy()) co_return;
    co_await WaitForSeconds(20);
    // Anything above 30 makes CheckChat ask the server instead of showing the held rows.
    LastCrewChatUpdate = 9999;
    // Started as a routine of its own and as the last step, since CheckChat begins by stopping
    // ChatRefresh, which is this one.
    StartCoroutine(CheckChat());
}

// Sends the typed line with the page hidden. The reply has the form of a fetch and is read by the
// same code, so new lines arrive with it.
Routine Game::CrewSendMessage() {
    SetShown(CrewLoadingWheel, true);
    SetShown(CrewChatMenu, false);
    SetShown(CrewInMenu, false);
    StopCoroutine("ChatRefresh");
    const int crewId = Saver::GetInt("CrewID");
    const int sentLastId = CrewChatLastMessageID;
    const std::string crewText = text::FormatInt(crewId);
    const std::string escName = Menus::NEscapeURL(Menus::PlayerName);
    // Name and message are signed in the escaped form in which they are sent; form and signature
    // have to use these same strings.
    const std::string escMessage = Menus::NEscapeURL(CrewChatInput ? CrewChatInput->text() : std::string());
    const std::string secret = Saver::Get("Secret");
    HttpForm form;
    form.AddField("DeviceID", Settings::DeviceID);
    form.AddField("CrewID", crewText);
    form.AddField("PlayerName", escName);
    form.AddField("Message", escMessage);
    form.AddField("Secret", secret);
    form.AddField("LastMID", sentLastId);
    form.AddField("scra", wire::SendMessageSignature(Settings::DeviceID, escName, secret, escMessage, crewText));
    auto reply = std::make_shared<CrewReply>();
    Routine post = CrewPost("SendMessage", std::move(form), reply);
    co_await post;
    if (!reply->ok) {
        ChatError(" 483");
    } else {
        const CrewChatRead r = ReadCrewChatReply(reply->text);
        if (ForAnotherCrew(crewId, r)) co_return;
        if (r.kind == CrewChatRead::Good) {
            TakeLines(*this, r, sentLastId);
            // Cleared only after a good reply, so a line that failed to go out stays in the field
            // to be sent again.
            if (CrewChatInput) CrewChatInput->SetText("");
            StoreSecret(r.token);
        } else if (r.kind == CrewChatRead::Refused) {
            ChatError(" 481");
            StoreSecret(r.token);
        } else {
            // An overloaded server ends here too, without the popup of its own that CheckChat has.
            ChatError(" 482");
        }
    }
    SetShown(CrewChatMenu, true);
    SetShown(CrewInMenu, true);
    SetShown(CrewLoadingWheel, false);
}

// Adds the lines in Mess, drops the oldest above CrewChatMaxLines and updates the rows. Index i
// means the same line in players, lines and rows, so the three must be kept in step.
void Game::CrewShowMessages(const std::string& Mess) {
    if (!CrewChatPlayers) CrewChatPlayers = std::make_shared<std::vector<std::string>>();
    if (!CrewChatMessages) CrewChatMessages = std::make_shared<std::vector<std::string>>();
    if (!CrewChatMessageObjects) CrewChatMessageObjects = std::make_shared<std::vector<Ref<Text>>>();
    auto& players = *CrewChatPlayers;
    auto& lines = *CrewChatMessages;
    auto& rows = *CrewChatMessageObjects;
    // Rows 0..written-1 show lines 0..written-1 as they stand now.
    size_t written = std::min(lines.size(), rows.size());
    if (!Mess.empty()) {
        for (const std::string& entry : wire::Split(Mess, ';')) {
            const std::vector<std::string> f = wire::Split(entry, ',');
            // An entry that isn't a sender and a line is skipped whole, which keeps both lists
            // equally long.
            if (f.size() != 2) continue;
            // Unescaped only after both splits, so an escaped separator inside a text doesn't cut
            // it.
            players.push_back(Menus::NUnEscapeURL(f[0]));
            lines.push_back(Menus::NUnEscapeURL(f[1]));
        }
    }
    const size_t cap = static_cast<size_t>(CrewChatMaxLines);
    if (lines.size() > cap) {
        const size_t drop = lines.size() - cap;
        players.erase(players.begin(), players.begin() + static_cast<std::ptrdiff_t>(drop));
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(drop));
        // The rows of the dropped lines go to the bottom for the new ones; the others keep
        // their text, so only the new lines are laid out again.
        if (drop < written) {
            Transform* tail = nullptr;
            // Finds the last kept row that still exists; the moved rows are placed behind it.
            for (size_t i = written; i-- > drop && !tail;)
                if (Text* r = rows[i].get()) tail = r->transform();
            for (size_t i = 0; i < drop && tail; ++i) {
                Text* r = rows[i].get();
                if (!r) continue;
                Transform* t = r->transform();
                const int at = tail->GetSiblingIndex();
                // Taking out a row that stands before the tail shifts the tail down by one. From 2
                // with the tail at 10, index 10 is the place right after it; from 12 it is 11.
                t->SetSiblingIndex(t->GetSiblingIndex() < at ? at : at + 1);
                // The next row goes behind this one, so the moved rows keep their order.
                tail = t;
            }
            // Repeats the move in the list, so its order matches the one on screen. Rows past
            // `written` stay where they are.
            std::rotate(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(drop),
                        rows.begin() + static_cast<std::ptrdiff_t>(written));
            written -= drop;
        } else {
            // No line that had a row is left, so every row is rewritten where it stands.
            written = 0;
        }
    }

    GameObject* original = CrewChatMessageObject.get();
    while (original && rows.size() < lines.size()) {
        GameObject* copy = Instantiate(original, original->transform()->parent());
        Transform* t = copy->transform();
        t->SetLocalScale({1, 1, 1});
        Vector3 p = t->localPosition();
        p.z = 0;
        t->SetLocalPosition(p);
        t->SetLocalRotation(Quaternion::identity());
        // Added even when the copy has no Text: the list must grow for the loop to end, and the
        // loops over rows skip empty entries.
        rows.emplace_back(copy->GetComponent<Text>());
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        Text* row = rows[i].get();
        if (!row) continue;
        const bool shown = i < lines.size();
        if (row->gameObject()->activeSelf() != shown) row->gameObject()->SetActive(shown);
        // Rows below `written` already show their line, so their text isn't set again.
        if (shown && i >= written) row->text = CrewChatRowText(players[i], lines[i]);
    }
    StartCoroutine("ChatRefresh");
}
