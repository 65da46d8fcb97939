// Leaderboards, achievements and the score board: running totals and progress in the save
// store, the game-services platform's screens and reports, and every score posted to our own
// board on the game server.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/platform/GameServices.h"
#include "engine/ui/Text.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "protocol/Wire.h"
#include "services/App.h"

using namespace engine;

namespace {

// The position is returned as well because position plus one is the board's category on the
// server; reordering the table would move scores between boards. `index` is written only when the
// board is found.
App::LeaderboardClass* FindBoard(const std::string& id, int* index) {
    for (size_t i = 0; i < App::Leaderboards.size(); ++i)
        if (App::Leaderboards[i].ID == id) {
            *index = static_cast<int>(i);
            return &App::Leaderboards[i];
        }
    return nullptr;
}

// The pointer leads into the table itself, so changes made through it are seen everywhere. It
// holds only as long as the table is not resized.
App::AchievementClass* FindAchievement(const std::string& id) {
    for (auto& a : App::Achievements)
        if (a.ID == id) return &a;
    return nullptr;
}

bool OnGoogleStore() { return Menus::AndroidStorefront() == Menus::AndroidStorefronts::Google; }

void SetText(const Ref<engine::Text>& t, const std::string& value) {
    if (t) t->text = value;
}

}  // namespace

// On other stores nothing is started and GameServicesAuthenticated is left alone, so the reports
// to the platform are skipped there.
Routine Menus::InitializeGameCenter(int) {
    co_await NextFrame();
    if (!OnGoogleStore()) co_return;
    GameServices::SetDebugLog(true);
    GameServices::Activate();
    GameServices::Authenticate([](bool success) {
        if (success) GameServicesAuthenticated = true;
    });
}

bool Menus::GameCenterAuthenticated() { return OnGoogleStore() && GameServicesAuthenticated; }

void Menus::InitializeAchievements() {
    // Both start-ups call this: the texts come from the table's keys each time, never from an
    // earlier translation.
    static const std::vector<App::AchievementClass> keys = App::Achievements;
    // `keys` is copied on the first call, before any name is overwritten. The double bound leaves
    // out rows without a saved key.
    for (size_t i = 0; i < App::Achievements.size() && i < keys.size(); ++i) {
        auto& a = App::Achievements[i];
        a.Progress = Saver::GetFloat(a.ID);
        a.LocalReported = Saver::GetBoolean(a.ID + "LocalReported");
        a.Name = Loc::L(keys[i].Name);
        a.Description = Loc::L(keys[i].Description);
    }
}

void Menus::InitializeLeaderboards() {
    GameName = App::SystemName;
    // Without the screen the text references are not looked up, and SetText skips the ones that
    // are empty.
    if (MenuParentExists("Leaderboards")) {
        auto find = [this](const char* name) -> Ref<engine::Text> {
            GameObject* go = FindActiveOrInactive(NewUI->transform(), name);
            return go ? go->GetComponent<engine::Text>() : nullptr;
        };
        BoardsLeftNum = find("LeaderboardsLeftNum");
        BoardsLeftName = find("LeaderboardsLeftName");
        BoardsLeftScore = find("LeaderboardsLeftScore");
        BoardsRightNum = find("LeaderboardsRightNum");
        BoardsRightName = find("LeaderboardsRightName");
        BoardsRightScore = find("LeaderboardsRightScore");
        BoardsTitle = find("LeaderboardsTitle");
        BoardsError = find("LeaderboardsError");
    }
    static const std::vector<App::LeaderboardClass> keys = App::Leaderboards;
    // The stored scores and the names are refreshed on each call, with the names translated from
    // the keys saved at the first call, as in InitializeAchievements.
    for (size_t i = 0; i < App::Leaderboards.size() && i < keys.size(); ++i) {
        auto& b = App::Leaderboards[i];
        b.Score = Saver::GetInt(b.ID);
        b.Name = Loc::L(keys[i].Name);
    }
}

void Menus::ShowLeaderboards() {
    if (AndroidStorefront() == AndroidStorefronts::Amazon) {
        Log::Error("No leaderboards supported on Amazon");
        return;
    }
    bool any = std::any_of(App::Leaderboards.begin(), App::Leaderboards.end(),
                           [](const App::LeaderboardClass& b) { return !b.GameServicesID.empty(); });
    // The platform's screen opens only when the player is signed in and at least one board has a
    // platform id. The ad hold starts first, so it is already on when the screen covers the game.
    if (GameServicesAuthenticated && any) {
        StartCoroutine(AdHold());
        GameServices::ShowLeaderboards();
        return;
    }
    NotLoggedInToSocialPopup();
}

void Menus::ShowAchievements() {
    if (AndroidStorefront() == AndroidStorefronts::Amazon) {
        Log::Error("No achievements supported on Amazon");
        return;
    }
    bool any = std::any_of(App::Achievements.begin(), App::Achievements.end(),
                           [](const App::AchievementClass& a) { return !a.GameServicesID.empty(); });
    // Same conditions and order as in ShowLeaderboards, tested on the achievements' ids.
    if (GameServicesAuthenticated && any) {
        StartCoroutine(AdHold());
        GameServices::ShowAchievements();
        return;
    }
    NotLoggedInToSocialPopup();
}

void Menus::NotLoggedInToSocialPopup() { Popup("Please log in to Game Services"); }

// Score adds to a running total, by one when no amount is given; HighScore keeps the best value.
// Both end in ReportScore.
void Menus::Score(const std::string& ID) { ReportScore(ID, 1, false); }
void Menus::Score(const std::string& ID, int Score) { ReportScore(ID, Score, false); }
void Menus::HighScore(const std::string& ID, int Score) { ReportScore(ID, Score, true); }

// An ID without a board is ignored. The new value goes to the table, the save store, the game
// server and then the platform. The store is set here but not written out; FriendCompleted, for
// one, calls Saver::Save itself.
void Menus::ReportScore(const std::string& ID, int Score, bool HighScoreMode) {
    int index = 0;
    App::LeaderboardClass* board = FindBoard(ID, &index);
    if (!board) return;
    const int32_t before = Saver::GetInt(ID);
    int32_t now = 0;
    if (HighScoreMode) {
        // Equal scores stop here too, so a best of 500 reached again is not sent a second time.
        if (before >= Score) return;
        now = Score;
    } else {
        // A running total saturates instead of wrapping.
        int64_t sum = static_cast<int64_t>(before) + Score;
        // The sum is made in 64 bits: 2147483600 + 100 is 2147483700, which is cut to 2147483647.
        now = static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                       std::numeric_limits<int32_t>::max()));
    }
    board->Score = now;
    Saver::Set(ID, now);
    // Sends the new total, not the amount added, so a post that was lost is made good by the next
    // one. The server's categories start at 1.
    PostScore(wire::PlainURLEscape(PlayerName), index + 1, now);
    if (OnGoogleStore() && GameServicesAuthenticated && !board->GameServicesID.empty())
        GameServices::ReportScore(board->GameServicesID, now);
}

void Menus::PostScore(const std::string& name, int catNum, int score, TextFunction) {
    if (!UseVelmoranLeaderboards) return;
    // `name` arrives escaped: it is the tag as sent, and the check value covers that form.
    HttpForm form;
    form.AddField("uID", Settings::DeviceID);
    form.AddField("tag", name);
    form.AddField("game", App::SystemName);
    form.AddField("cat", catNum);
    form.AddField("score", score);
    // Computed from the same name, game, category and score as the fields above; changing one of
    // them in only one place would make the two disagree.
    form.AddField("vcode", wire::SoardsCheckValue(name, App::SystemName, catNum, score));
    // Nobody waits for the result. A failed post only leaves the warning written by TimedRequest.
    StartCoroutine(PostScript("Soards.php", std::move(form)));
}

// Stores the progress, pays out once at 100 and then reports to the platform. Until it is complete
// the value may also fall: 60 followed by 40 leaves 40.
void Menus::Achievement(const std::string& ID, float Progress) {
    // Written as a negated test because every comparison with NaN is false; `Progress < 0` would
    // let NaN through to the save store.
    if (!(Progress >= 0)) Progress = 0;  // NaN reads as nothing done
    Progress = std::min(Progress, 100.0f);
    App::AchievementClass* a = FindAchievement(ID);
    if (!a) return;
    // After completion the progress is frozen, so a later, lower report cannot undo it and the
    // reward is not paid again.
    if (!a->LocalReported) {
        a->Progress = Progress;
        Saver::Set(ID, Progress);
        // The exact comparison works because the limit above turns anything over 100 into exactly
        // 100.0f; 99.9 is not complete.
        if (Progress == 100.0f) {
            // Both marks are set before the payout, so a hook that came back into Achievement
            // could not be paid twice.
            Saver::Set(ID + "LocalReported", true);
            a->LocalReported = true;
            if (PayOutAchievementValue) {
                if (AddCurrencyHook)
                    AddCurrencyHook(0, a->Value);
                else
                    Log::Warning("Achievement " + ID + " completed but no purse is installed to pay it");
            }
        }
        Saver::Save();
    }
    // Stands outside the test above on purpose: an achievement completed while signed out is still
    // reported by a later call.
    if (OnGoogleStore()) ReportGameServicesAchievement(ID);
}

void Menus::ReportGameServicesAchievement(const std::string& ID) {
    App::AchievementClass* a = FindAchievement(ID);
    // Only finished achievements go to the platform; partial progress stays in the game.
    if (!a || a->GameServicesID.empty() || a->Progress != 100.0f || !GameCenterAuthenticated()) return;
    GameServices::ReportProgress(a->GameServicesID, 100);
}

// Counts from the table, so InitializeAchievements must have loaded the stored progress first.
int Menus::Completion() const {
    int done = 0;
    for (const auto& a : App::Achievements)
        if (a.Progress >= 100.0f) ++done;
    return done;
}

// ---- The board browser

void Menus::LeaderboardsWasPressed(const std::string& Name) {
    if (Name == "LeaderboardsExit") {
        Hid("Leaderboards");
        Hid("Loading");
        return;
    }
    int step = Name == "LeaderboardsArrowLeft" ? -1 : Name == "LeaderboardsArrowRight" ? 1 : 0;
    if (step == 0) return;
    const int n = static_cast<int>(App::Leaderboards.size());
    // Also guards the remainder below against division by zero.
    if (n == 0) return;
    // At most one lap: with every board hidden the board stays where it is.
    for (int tries = 0; tries < n; ++tries) {
        // In C++ the remainder keeps the sign, hence the second step. With 5 boards, going left
        // from board 0 gives -1 % 5 = -1, then -1 + 5 = 4, the last board.
        CurrentBoard = ((CurrentBoard + step) % n + n) % n;
        const auto& b = App::Leaderboards[static_cast<size_t>(CurrentBoard)];
        if (!b.Invisible && !b.GameCenterOnly) break;
    }
    LeaderboardsSetup();
}

// Started and stopped by name, so that a call already running for the previous board can be found
// and ended.
void Menus::LeaderboardsSetup() {
    StopCoroutine("LeaderboardsCall");
    StartCoroutine("LeaderboardsCall");
}

Routine Menus::LeaderboardsCall() {
    if (BoardsError) BoardsError->gameObject()->SetActive(false);
    if (CurrentBoard >= 0 && CurrentBoard < static_cast<int>(App::Leaderboards.size()))
        SetText(BoardsTitle, text::ToUpperInvariant(App::Leaderboards[static_cast<size_t>(CurrentBoard)].Name));
    Loading(Loc::L("Getting Scores"));
    // Emptied at once so that the old board's scores do not stand under the new title.
    for (auto* t : {&BoardsLeftNum, &BoardsLeftName, &BoardsLeftScore, &BoardsRightNum, &BoardsRightName, &BoardsRightScore})
        SetText(*t, "");
    // Pressing an arrow during this pause restarts the routine, so paging quickly through the
    // boards does not send a request for each one passed.
    co_await WaitForSeconds(0.65f);
    // Plus one, to match the category under which ReportScore posts.
    co_await StartCoroutine(GetScores(
        CurrentBoard + 1, [this](const ReplyParts& parts) { LeaderboardsGotScores(parts); },
        [this] { LeaderboardsScoresFailed(); }));
}

Routine Menus::GetScores(int catNum, PartsFunction returnFunction, std::function<void()> failFunction) {
    return CallScript("Boards.php?game=" + App::SystemName + "&uID=" + Settings::DeviceID + "&cat=" + std::to_string(catNum),
                      std::move(returnFunction), std::move(failFunction));
}

// The reply has three parts: the top list, the list around the player and a rank offset. All of it
// is read before any label is filled, so a damaged reply shows the error and not half a board.
void Menus::LeaderboardsGotScores(const ReplyParts& Message) {
    Hid("Loading");
    if (BoardsError) BoardsError->gameObject()->SetActive(false);
    struct Entry {
        std::string name, score;
    };
    // Entries are split by commas, and name and score by a dash: "Ann-120,Bob-90". Names must
    // therefore arrive escaped, and they are unescaped only after the splitting.
    auto readList = [](const std::string& list, std::vector<Entry>& out) {
        for (const std::string& e : text::Split(list, ',')) {
            std::vector<std::string> f = text::Split(e, '-');
            int32_t score = 0;
            if (f.size() < 2 || !text::TryParseInt(f[1], score)) return false;
            // The number was parsed only to check it; the score is shown with the text the server
            // sent.
            out.push_back({wire::PlainURLUnescape(f[0]), f[1]});
        }
        return true;
    };
    std::vector<Entry> top, around;
    int32_t rank = 0;
    if (Message.size() < 3 || !readList(Message[0], top) || !readList(Message[1], around) ||
        !text::TryParseInt(Message[2], rank)) {
        LeaderboardsScoresFailed();
        return;
    }
    std::string nums, names, scores;
    for (size_t i = 0; i < top.size(); ++i) {
        // Ranks, names and scores go to three separate labels, so each must get exactly one line
        // per entry to stay level.
        nums += std::to_string(i + 1) + ".\n";
        names += top[i].name + "\n";
        scores += top[i].score + "\n";
    }
    SetText(BoardsLeftNum, nums);
    SetText(BoardsLeftName, names);
    SetText(BoardsLeftScore, scores);
    nums.clear(), names.clear(), scores.clear();
    // The server got the name in escaped form. Sending the player's own name through the same two
    // steps makes it comparable with the names in the reply, even where the escaping changes
    // something.
    const std::string me = wire::PlainURLUnescape(wire::PlainURLEscape(PlayerName));
    for (size_t j = 0; j < around.size(); ++j) {
        // With a rank of 20 the first line shows 21 and the seventh 27. The sum is made in 64 bits
        // so that a huge rank cannot overflow.
        std::string r = std::to_string(static_cast<int64_t>(rank) + static_cast<int64_t>(j) + 1);
        // The highlight needs both the seventh line and the player's name, so a namesake on
        // another line is not marked.
        if (j == 6 && around[j].name == me) {
            const std::string on = "<b><color=#47e7ff>", off = "</color></b>";
            // The line break stays outside the tags, as in the plain lines.
            nums += on + r + "." + off + "\n";
            names += on + around[j].name + off + "\n";
            scores += on + around[j].score + off + "\n";
        } else {
            nums += r + ".\n";
            names += around[j].name + "\n";
            scores += around[j].score + "\n";
        }
    }
    SetText(BoardsRightNum, nums);
    SetText(BoardsRightName, names);
    SetText(BoardsRightScore, scores);
}

// Serves both a failed request and a reply that could not be read. The labels are emptied so that
// the error does not appear beside scores.
void Menus::LeaderboardsScoresFailed() {
    Hid("Loading");
    if (BoardsError) BoardsError->gameObject()->SetActive(true);
    for (auto* t : {&BoardsLeftNum, &BoardsLeftName, &BoardsLeftScore, &BoardsRightNum, &BoardsRightName, &BoardsRightScore})
        SetText(*t, "");
}
