// Matchmaking: the finding-match screen with its make-believe counters, the request for seven
// opponents, the reply checked whole before it fills car slots 1 to 7, and the switch to the arena.
// Also the replay of a recorded opponent's controls.
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/net/HttpRequest.h"
#include "engine/platform/Application.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Settings.h"
#include "garage/Game.h"
#include "protocol/Wire.h"

using namespace engine;

namespace {

// Fields in order: name, crew tag, icon, car data, face data, prestige, database number.
constexpr int kOpponentFields = 7;

// A request nobody waits for any more is ended, so its reply goes nowhere.
struct AbortWhenLeft {
    // Holds only a reference, so the guard must be declared after its request; it is then
    // destroyed first, while the request still exists.
    explicit AbortWhenLeft(HttpRequest& r) : request(r) {}
    AbortWhenLeft(const AbortWhenLeft&) = delete;
    AbortWhenLeft& operator=(const AbortWhenLeft&) = delete;
    HttpRequest& request;
    // Runs on every way out of the routine, early returns included. A finished request is left
    // alone.
    ~AbortWhenLeft() {
        if (!request.isDone()) request.Abort();
    }
};

// Starts at the second character, so empty and one-character input passes.
bool NoDoubleBlank(const std::vector<char32_t>& cps) {
    for (size_t i = 1; i < cps.size(); ++i)
        if (cps[i] == ' ' && cps[i - 1] == ' ') return false;
    return true;
}

}  // namespace

// The encoding is checked first, because the length and the characters are read from it. Length
// counts UTF-16 units, so a character outside the basic plane uses up two of the allowed number.
bool Game::ValidOpponentName(const std::string& name) {
    if (!wire::IsValidUtf8(name)) return false;
    const int length = text::Utf16Length(name);
    if (length < 1 || length > wire::kPlayerNameMaxLength) return false;
    for (char32_t c : text::CodePoints(name))
        if (!(c == '.' || c == '_' || c == ' ' || text::IsWordChar(c))) return false;
    return true;
}

// The length must match exactly, so shorter tags have to be padded with single blanks. An empty
// tag is no valid tag here; ReadOpponentList lets it through itself as "no crew".
bool Game::ValidOpponentTag(const std::string& tag) {
    const std::vector<char32_t> cps = text::CodePoints(tag);
    if (static_cast<int>(cps.size()) != wire::kCrewTagLength || !NoDoubleBlank(cps)) return false;
    for (char32_t c : cps)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')) return false;
    return true;
}

// One bad record refuses the whole reply, and why then names the record and field. On false, out
// may still hold the records read before the bad one, so the caller must not use it.
bool Game::ReadOpponentList(const std::string& Data, int iconCount, std::vector<OpponentRecordRead>& out,
                            std::string& why) {
    out.clear();
    const std::vector<std::string> records = wire::Split(Data, wire::kRecordSep);
    if (static_cast<int>(records.size()) != wire::kOpponentCount) {
        why = std::to_string(records.size()) + " records, " + std::to_string(wire::kOpponentCount) + " expected";
        return false;
    }
    for (size_t k = 0; k < records.size(); ++k) {
        const std::string at = "record " + std::to_string(k);
        const std::vector<std::string> f = wire::Split(records[k], wire::kFieldSep);
        if (static_cast<int>(f.size()) != kOpponentFields) {
            why = at + ": " + std::to_string(f.size()) + " fields, " + std::to_string(kOpponentFields) + " expected";
            return false;
        }
        OpponentRecordRead r;
        // Unescaped after the split and before the check: an escaped separator inside a name
        // cannot shift the fields, and the check sees the text that will be shown.
        r.Name = Menus::NUnEscapeURL(f[0]);
        if (!ValidOpponentName(r.Name)) {
            why = at + ", field 0: not a player name";
            return false;
        }
        r.ClanTag = Menus::NUnEscapeURL(f[1]);
        if (!r.ClanTag.empty() && !ValidOpponentTag(r.ClanTag)) {
            why = at + ", field 1: not a crew tag";
            return false;
        }
        constexpr std::pair<int, const char*> kNumbers[] = {{2, "icon"}, {5, "prestige"}, {6, "database number"}};
        // Indexed by field number, so only places 2, 5 and 6 are ever filled. A number that does
        // not parse refuses the reply.
        int32_t values[kOpponentFields] = {};
        for (const auto& [field, label] : kNumbers) {
            if (!wire::ParseInt32(f[static_cast<size_t>(field)], values[field])) {
                why = at + ", field " + std::to_string(field) + ": " + label + " is not an integer";
                return false;
            }
        }
        r.ClanIcon = values[2];
        // An unknown icon is replaced rather than refused. With 12 icons, 0 to 11 are kept and 12
        // becomes 0.
        if (r.ClanIcon < 0 || r.ClanIcon >= iconCount) {
            Log::Warning("Matchmaking: " + at + " names crew icon " + std::to_string(r.ClanIcon) + "; icon 0 shown");
            r.ClanIcon = 0;
        }
        r.CarData = f[3];
        // May be empty; FakeFindMatch then makes a default face from the database number.
        r.FaceData = f[4];
        r.Prestige = values[5];
        r.DatabaseID = values[6];
        out.push_back(std::move(r));
    }
    return true;
}

// Runs two things side by side: the real request, and counters driven by random numbers alone. The
// search ends when the reply is in and the minimum show time has passed, whichever comes later.
Routine Game::FakeFindMatch() {
    Menus* menus = Menu.get();
    if (!menus) co_return;
    menus->LoadingExit(Loc::L("Finding match"));
    const Ref<GameObject> loading = Menus::LoadingMenu;
    if (!loading) Log::Warning("Matchmaking: the scene has no loading screen, so the search cannot be shown");

    float Counter = 0;
    float IncreaseSpeed = Random::Range(0.0f, 50.0f);
    float GamesFound = 0;
    int MatchesFound = 0;
    // Nothing counts up before this pause ends. It is also the lower bound for the first change of
    // either counter.
    const float InitialPause = Random::Range(0.1f, 1.0f);
    menus->LoadingMatchTextSet("0/0");
    float AllStarScalar = 1;
    float MatchDelay = Random::Range(InitialPause, 1.5f);
    float ChangeSpeedDelay = Random::Range(InitialPause, 1.0f);
    if (AtAllStarCap()) AllStarScalar = 2;

    HttpForm form;
    form.AddField("DeviceID", Settings::DeviceID);
    form.AddField("BuildTable", text::FormatInt(HighestGrid(Level() - 3)));
    HttpRequest Call =
        HttpRequest::Post(Menus::GameScriptURL("Matchmaking.php"), form, Menus::RequestTransportLimit);
    AbortWhenLeft abortWhenLeft(Call);

    // Lasts 1.5 to 10 seconds, or 3 to 20 at the all-star cap, even if the reply comes at once.
    // Development builds wait only for the reply.
    float CounterMin = Random::Range(1.5f, 10.0f) * AllStarScalar;
    if (Application::isDevelopmentBuild) CounterMin = 0;

    // Passed to each KeepWaiting call and compared with the time limit afterwards, to tell a
    // timeout from other errors.
    float waited = 0;
    bool arrived = !Menus::KeepWaiting(Call, waited);
    while (!arrived || Counter < CounterMin) {
        const float dt = Time::deltaTime;
        Counter += dt;
        if (Counter > InitialPause) {
            if (Counter > MatchDelay) {
                // Stops at the full number of opponents, however long the reply takes.
                MatchesFound = Mathf::Min(MatchesFound + 1, wire::kOpponentCount);
                MatchDelay = Counter + Random::Range(0.2f, 0.8f);
                // About one time in three the gap is a longer one, so the finds come unevenly.
                if (Random::Range(0.0f, 1.0f) > 0.66f) MatchDelay = Counter + Random::Range(1.0f, 2.5f);
                MatchDelay *= AllStarScalar;
            }
            if (Counter > ChangeSpeedDelay) {
                ChangeSpeedDelay = Counter + Random::Range(0.0f, 0.5f);
                IncreaseSpeed = Random::Range(0.0f, 100.0f);
            }
            // Half the speed per second: a speed of 80 adds 40 games each second. The fraction is
            // kept here and rounded only for display.
            GamesFound += IncreaseSpeed * dt * 0.5f;
        }
        menus->LoadingMatchTextSet(text::FormatInt(MatchesFound) + "/" + text::FormatInt(Mathf::RoundToInt(GamesFound)));
        // The player left the screen: the search is over and its reply is dropped.
        if (!loading || !loading->activeInHierarchy()) co_return;
        co_await NextFrame();
        // Once the reply is in, it is not polled again while the minimum time runs out.
        if (!arrived) arrived = !Menus::KeepWaiting(Call, waited);
    }

    std::vector<OpponentRecordRead> opponents;
    bool ok = false;
    // The error is tested before the text is read, so a failed request never gets to the parser.
    if (!Call.error().empty()) {
        Log::Warning("Matchmaking failed: " +
                     (waited >= Menus::RequestTimeLimit ? std::string("no reply in time") : Call.error()));
    } else {
        Log::Info("Matchmaking reply: " + Call.text());
        std::string why;
        ok = ReadOpponentList(Call.text(), static_cast<int>(CrewIcons.size()), opponents, why);
        if (!ok) Log::Warning("Matchmaking reply refused: " + why);
    }
    // Hidden on success and on failure alike, before the popup or the switch to the arena.
    if (loading) loading->SetActive(false);
    if (!ok) {
        menus->Popup(Loc::L("Error"), Loc::L("TryLater"));
        co_return;
    }

    // Resizing keeps the player's own record in slot 0; only the slots after it are filled below.
    if (static_cast<int>(CData.size()) != CarSlots) CData.resize(CarSlots);
    for (size_t k = 0; k < opponents.size(); ++k) {
        OpponentRecordRead& r = opponents[k];
        // Each slot gets a new record instead of having its old one overwritten, so a routine
        // still holding the old one is not disturbed.
        auto car = std::make_shared<ACreation>();
        car->Name = std::move(r.Name);
        car->ClanTag = std::move(r.ClanTag);
        car->ClanIcon = r.ClanIcon;
        car->CarData = std::move(r.CarData);
        car->FaceData = r.FaceData.empty() ? GenerateDefaultFace(r.DatabaseID) : std::move(r.FaceData);
        car->Prestige = r.Prestige;
        car->DatabaseID = r.DatabaseID;
        CData[k + 1] = std::move(car);
    }
    if (TutorialState == 46) StartCoroutine(Tutorial(47));
    Menus::Hid("PlayMenu");
    Menus::Hid("SlotsMenu");
    Menus::Hid("TickerMenu");
    StartCoroutine(menus->LoadGame(1));
}

// Plays entries of key, state and seconds one after another. An entry "w", "d", 1.5 presses w,
// then waits 1.5 seconds before the next entry is read.
Routine Game::SimMatch() {
    OpponentW = OpponentS = OpponentA = OpponentD = false;
    for (const std::string& entry : text::Split(Menus::MatchActionOpp, wire::kBlockSep)) {
        const std::vector<std::string> f = text::Split(entry, wire::kItemSep);
        float seconds = 0;
        // Written as a negated comparison so that NaN is refused along with negative times. An
        // empty entry, such as one after a closing separator, is skipped without a warning.
        if (f.size() != 3 || !text::TryParseFloat(f[2], seconds) || !(seconds >= 0) || seconds > 1e6f) {
            if (!entry.empty()) Log::Warning("SimMatch: entry \"" + entry + "\" skipped");
            continue;
        }
        const std::string& key = f[0];
        // Only w and s use the state, and anything but "d" releases them. The three direction keys
        // set the direction whatever the state says.
        const bool down = f[1] == "d";
        if (key == "w")
            OpponentW = down;
        else if (key == "s")
            OpponentS = down;
        else if (key == "c")
            OpponentDirection = 0;
        else if (key == "l")
            OpponentDirection = -1;
        else if (key == "r")
            OpponentDirection = 1;
        // The wait follows the change, so the time is how long the new state lasts. An unknown key
        // changes nothing but still takes its time.
        co_await WaitForSeconds(seconds);
    }
}
