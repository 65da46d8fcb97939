// The online layer's exchanges with the server (the recorded opponent's rematch answer, the match
// search and the match report) and the car offered to and taken from an online opponent. None of
// it is started by the game's own flow.
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/net/HttpRequest.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "garage/Game.h"
#include "protocol/Wire.h"
#include "services/App.h"

using namespace engine;

namespace {

// One request's outcome, filled by its routine's callbacks.
struct Exchange {
    // Both callbacks in Send set this last, after reply or error, so a routine polling it between
    // frames can read either string once it is true.
    bool done = false;
    std::string reply;
    // Empty means the request did not fail; the waiting routines test it before they use the
    // reply.
    std::string error;
};

// Both callbacks hold their own share of x, so the Exchange outlives a routine that ended before
// the server answered.
RoutineHandle Send(Menus& menus, const std::string& script, HttpForm form, const std::shared_ptr<Exchange>& x) {
    return menus.StartCoroutine(Menus::PostScript(
        Menus::GameScriptPath(script), std::move(form),
        [x](const std::string& reply) {
            x->reply = reply;
            x->done = true;
        },
        [x](const std::string& error) {
            // An error without text would pass the callers' error.empty() test as a success, so it
            // gets a text here.
            x->error = error.empty() ? "request failed" : error;
            x->done = true;
        }));
}

// FindMatch passes 0 as the opponent, the rematch queue passes OpponentDatabaseID. The mode comes
// from NextMode, so FindMatch has to set that before it calls this.
HttpForm RetrieveForm(int32_t opponentDatabaseId, const Menus& menus) {
    HttpForm form;
    form.AddField("SystemName", App::MultiplayerName);
    form.AddField("DeviceID", Settings::DeviceID);
    form.AddField("GameMode", Menus::NextMode);
    form.AddField("OpponentDatabaseID", opponentDatabaseId);
    form.AddField("Advantage", Menus::Advantage);
    form.AddField("Level", menus.Level());
    form.AddField("Wins", Saver::GetInt("totalWins"));
    form.AddField("Losses", Saver::GetInt("totalLosses"));
    return form;
}

// Parts whole records in a queue reply. It is a longer run of commas than the four that FindMatch
// splits a single record by.
constexpr const char* kRecordJoiner = ",,,,,,,,";

}  // namespace

// Plays the opponent's side of a rematch: a random wait, then a refusal or a stored record handed
// to RematchRequestedByOpponent, then a second wait after which the offer lapses.
Routine Menus::RematchProcessBegan() {
    RematchResponse = 0;
    WaitingForRematch = false;
    // Compared again after the last wait; a changed count means a rematch began meanwhile, so no
    // denial is sent.
    const int startsBefore = RematchStarts;
    std::shared_ptr<Exchange> queue;
    // The queue is asked for before the first wait, so the reply can arrive while that wait runs.
    if (IsSim && RematchData.empty()) {
        queue = std::make_shared<Exchange>();
        Send(*this, "GameRetrieve.php", RetrieveForm(OpponentDatabaseID, *this), queue);
    }
    const float firstWait = Random::Range(0.5f, 10.0f);
    const float giveUpWait = Random::Range(6.0f, 25.0f);
    const float chance = Random::Range(0.0f, 1.0f);
    if (!IsSim) co_return;

    for (float count = 0; count < firstWait; count += Time::deltaTime) co_await NextFrame();
    // chance lies between 0 and 1, so about one offer in five is refused. Records already in
    // RematchData stay there for a later rematch.
    if (chance < 0.2f) {
        gameObject()->SendMessage("RematchDeniedByOpponent", {}, false);
        co_return;
    }
    if (!RematchData.empty()) {
        std::string record = RematchData.front();
        RematchData.erase(RematchData.begin());
        StartCoroutine("RematchRequestedByOpponent", record);
    } else {
        while (queue && !queue->done) co_await NextFrame();
        // queue is null when records were at hand at the start but had gone by the end of the
        // wait; that counts as a refusal too.
        if (!queue || !queue->error.empty() || queue->reply.empty()) {
            if (queue && !queue->error.empty()) Log::Warning("Rematch queue: " + queue->error);
            gameObject()->SendMessage("RematchDeniedByOpponent", {}, false);
        } else {
            // The first record is used now and the others stay in RematchData, so the next rematch
            // needs no request.
            RematchData = text::Split(queue->reply, kRecordJoiner);
            std::string record = RematchData.front();
            RematchData.erase(RematchData.begin());
            StartCoroutine("RematchRequestedByOpponent", record);
        }
    }
    for (float count = 0; count < giveUpWait; count += Time::deltaTime) co_await NextFrame();
    // An offer that already became a rematch is not withdrawn.
    if (IsSim && RematchStarts == startsBefore) gameObject()->SendMessage("RematchDeniedByOpponent", {}, false);
}

Routine Menus::FindMatch(int Mode) {
    NextMode = Mode;
    RematchData.clear();
    GenerateRandom();
    LoadingExit(Loc::L("Finding match"));
    auto search = std::make_shared<Exchange>();
    RoutineHandle request = Send(*this, "GameRetrieve.php", RetrieveForm(0, *this), search);

    const float minimumWait = Random::Range(0.5f, 5.0f);
    bool bailed = false;
    float count = 0;
    // With a minimum wait of 3 seconds, a reply after 1 second is held until 3; with no reply the
    // loop ends at 20.
    while ((!search->done && count < 20) || count < minimumWait) {
        if (SelectedButton == "EXIT") {
            bailed = true;
            // 999 is beyond both the 20-second limit and the longest minimum wait of 5, so either
            // half of the loop condition fails.
            count = 999;
        }
        count += Time::deltaTime;
        co_await NextFrame();
    }
    Hid("Loading");

    bool started = false;
    if (search->done && search->error.empty() && !bailed && !search->reply.empty()) {
        // Only a recorded opponent's record (three parts) can be replayed.
        if (text::Split(search->reply, ",,,,").size() >= 3)
            started = StartMatch(search->reply);
        else
            Log::Warning("FindMatch: the reply is not a recorded match");
    }
    if (!started && !bailed) {
        if (!search->error.empty()) Log::Warning("FindMatch: " + search->error);
        Popup(Loc::L("MatchmakingFailed"), Loc::L("TryLater"));
    }
    // After a timeout or an exit the request may still be running, so it is stopped here.
    StopCoroutine(request);
}

Routine Menus::ReportYourSimData() {
    if (static_cast<int64_t>(MatchAction.size()) <= MinActionForReporting) co_return;
    // Game::MatchPrefixGenerate answers this by filling MatchPrefix, so it has to come before the
    // form copies that value.
    gameObject()->SendMessage("MatchPrefixGenerate", {}, true);
    HttpForm form;
    form.AddField("SystemName", App::MultiplayerName);
    form.AddField("DeviceID", Settings::DeviceID);
    form.AddField("Advantage", Advantage);
    form.AddField("Level", Level());
    // The sign is dropped: mode -3 is reported as 3.
    form.AddField("GameMode", GameMode < 0 ? -GameMode : GameMode);
    form.AddField("PlayerName", wire::PlainURLEscape(PlayerName));
    form.AddField("RandomSeed", RandomSeed);
    form.AddField("MatchPrefix", MatchPrefix);
    form.AddField("MatchAction", MatchAction);
    auto report = std::make_shared<Exchange>();
    Send(*this, "GameReport.php", std::move(form), report);
    while (!report->done) co_await NextFrame();
}

void Game::MatchPrefixGenerate() {
    // Slot data "X" gives "X,,,0", which MatchPrefixOpponent's split turns back into "X" and "0".
    Menus::MatchPrefix = Saver::Get("SlotData" + std::to_string(SelectedSaveSlot)) + ",,," + "0";
    Log::Info("MatchPrefix: " + Menus::MatchPrefix);
}

void Game::MatchPrefixOpponent(const std::string& Entries) { OnlineOpponentPrefix = text::Split(Entries, ",,,"); }

namespace {

void RegisterOnlineMatch(Menus& menus) {
    menus.OnRoutine("RematchProcessBegan", [&menus]() { return menus.RematchProcessBegan(); });
    menus.OnRoutine("FindMatch", [&menus](MsgArg a) { return menus.FindMatch(a.AsInt()); });
    menus.OnRoutine("ReportYourSimData", [&menus]() { return menus.ReportYourSimData(); });
    auto* game = dynamic_cast<Game*>(Menus::GameScript.get());
    // Without a Game the Menus routines above stay registered and just the two prefix messages are
    // left out.
    if (!game) return;
    game->OnMessage("MatchPrefixGenerate", [game]() { game->MatchPrefixGenerate(); });
    game->OnMessage("MatchPrefixOpponent", [game](const MsgArg& a) { game->MatchPrefixOpponent(a.AsString()); });
}

// Its value is not used; initialising it at program start puts the registration step on the list.
const bool installed = [] {
    Menus::ExtraStartupSteps.push_back(RegisterOnlineMatch);
    return true;
}();

}  // namespace
