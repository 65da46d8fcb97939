// The online-match layer: match key and seed, number texts, the rematch hooks of the results
// screen, and the pause notice. Nothing in the game's own flow starts an online match.
#include <algorithm>
#include <cctype>
#include <iterator>
#include <cstdlib>
#include <limits>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/core/Text.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "protocol/Wire.h"

using namespace engine;

namespace {
// Pairs players, agrees on one seed and mode, and handles rematches and lost connections.
// GenerateRandom makes the local key and seed, GameCenterGenerateSyncData packs them into a text
// record, and GameCenterSend passes records to the transport; on arrival GameCenterReceiveMessage
// hands them to StartMatch or GameCenterPlayerConnected. NewMultiplayerSystem chooses between a
// roster that starts the match when it is full and a single exchanged record. RandomSeed and
// NextMode are the shared result and are settled before BeginGame is sent. RetainRandomSeed keeps
// the seed from being replaced while peers exchange it.
constexpr const char* kKeyAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ23456789";
// Counts 26 + 26 + 8 characters and bounds the index in RandomCharacter, so it has to change
// together with the alphabet.
constexpr int kKeyAlphabetLength = 60;
}  // namespace

std::string OnlinePlayer::DebugData() const {
    return "Name: " + Name + "; " + "Mode: " + std::to_string(Mode) + "; " + "DatabaseID: " +
           std::to_string(DatabaseID) + "; " + "Seed: " + std::to_string(Seed) + "; " + "Prefix: " +
           text::Join(Prefix, ",") + "; " + "Key: " + Key + ";";
}

std::string Menus::RandomCharacter() {
    int i = Random::Range(0, kKeyAlphabetLength);
    return std::string(1, kKeyAlphabet[i]);
}

void Menus::GenerateRandom() {
    // While the seed is retained, MyKey stays too, because peers may already have been sent both.
    if (RetainingRandomSeed) return;
    MyKey = RandomCharacter() + RandomCharacter() + RandomCharacter();
    if (RandomLimit <= 0) {
        // A limit that leaves no non-zero value would spin forever.
        Log::Error("RandomLimit must be positive; keeping the seed");
        return;
    }
    // Zero is drawn again because StartMatch refuses a record whose seed is 0.
    do {
        RandomSeed = Random::Range(-RandomLimit, RandomLimit);
    } while (RandomSeed == 0);
}

float Menus::RandomValue() {
    if (RandomLimit == 0) return 0;
    // Uses the magnitude because two peers can hold the agreed seed with opposite signs: with
    // RandomLimit 1000, both -250 and 250 give 0.25.
    return static_cast<float>(std::abs(RandomSeed)) / static_cast<float>(RandomLimit);
}

// Holds the seed for ten seconds. Callers stop and restart it by name to extend the time; stopping
// it alone would leave the flag set and block GenerateRandom.
Routine Menus::RetainRandomSeed() {
    RetainingRandomSeed = true;
    co_await WaitForSeconds(10);
    RetainingRandomSeed = false;
}

void Menus::GenRandomTable() {
    std::vector<int> table(2100);
    // 2100 / 210 gives ten copies of each value from 0 to 209; the backward swaps then shuffle
    // them in place.
    for (int i = 0; i < 2100; ++i) table[i] = i % 210;
    for (int k = 2099; k >= 1; --k) std::swap(table[k], table[Random::Range(0, k + 1)]);
    std::string out = "static int[] randomTable = {";
    for (int v : table) out += std::to_string(v) + ",";
    out += "};";
    Log::Info(out);
}

std::string Menus::RoundToTenths(float value) {
    float t = Mathf::Round(value * 10.0f) / 10.0f;
    float whole = Mathf::Round(value);
    // Drops a zero decimal: 2.04 rounds to 2.0 and gives "2", while 2.36 gives "2.4".
    if (whole == t) return text::FormatFixed(whole, 0);
    return text::FormatFixed(t, 1);
}

std::string Menus::MultiplayerTrimValue(float variable, int n) {
    if (n < 0) n = 0;
    if (n > 9) n = 9;
    float scale = std::pow(10.0f, static_cast<float>(n));
    float r = Mathf::Round(variable * scale) / scale;
    std::string s = text::FormatFixed(r, n);
    if (n == 0) return s;
    float lower = std::pow(10.0f, static_cast<float>(n - 1));
    // Drops the last decimal place when it adds nothing; the next step removes a leading zero.
    // With n = 2, 0.5 goes from "0.50" to "0.5" to ".5", while 1.25 stays "1.25".
    if (r == Mathf::Round(variable * lower) / lower) s = text::FormatFixed(variable, n - 1);
    if (!s.empty() && s[0] == '0') s.erase(0, 1);
    return s;
}

// ---- Rematch hooks of the results screen

void Menus::InitializeRematch() {
    if (!NewUI) return;
    GameObject* over = nullptr;
    for (Transform* child : NewUI->transform()->children())
        if (child->gameObject()->name == "GameOver") {
            over = child->gameObject();
            break;
        }
    if (!over) return;
    GameOverMenu = over;
    if (Transform* t = over->transform()->Find("GameOverSpeechBubble/GameOverSpeech"))
        GameOverSpeech = t->gameObject()->GetComponent<engine::Text>();
    if (Transform* t = over->transform()->FindDeep("GameOverRematch"))
        GameOverRematch = t->gameObject()->GetComponent<Button>();
    if (Transform* t = over->transform()->FindDeep("GameOverQuit"))
        GameOverQuit = t->gameObject()->GetComponent<Button>();
}

void Menus::RematchReset() {
    // Ends a request that is still waiting; otherwise a later press could start a match from its
    // old message.
    StopCoroutine("RematchRequestedByOpponent");
    if (!NewUI || !GameOverSpeech || !GameOverRematch) return;
    GameOverSpeech->text = "...";
    GameOverRematch->SetInteractable(true);
}

void Menus::RematchWasPressed(const std::string& name) {
    if (name == "GameOverRematch") {
        if (WaitingForRematch || WaitForRematchCue) return;
        // This flag also releases the wait in RematchRequestedByOpponent, so the rematch can go
        // ahead whether the press or the opponent's request came first.
        WaitingForRematch = true;
        if (!IsSim) GameCenterSend("Camera", "RematchRequestedByOpponent", "", false);
        StartCoroutine("RematchHideButton");
    } else if (name == "GameOverQuit") {
        if (!IsSim) GameCenterSend("Camera", "RematchDeniedByOpponent", "", false);
    }
}

Routine Menus::RematchHideButton() {
    co_await NextFrame();
    if (GameOverRematch) GameOverRematch->SetInteractable(false);
}

Routine Menus::RematchRequestedByOpponent(std::string Message) {
    RematchResponse = 1;
    if (GameOverSpeech) GameOverSpeech->text = Loc::L("GO_PlayAgain");
    while (!WaitingForRematch) co_await NextFrame();
    // Checked again after the wait, because a denial arriving meanwhile sets RematchResponse to
    // -1.
    if (RematchResponse == 1) RematchStart(Message);
}

void Menus::RematchDeniedByOpponent() {
    RematchResponse = -1;
    if (GameOverSpeech) GameOverSpeech->text = Loc::L("GO_GiveUp");
    if (GameOverRematch) GameOverRematch->SetInteractable(false);
}

void Menus::RematchStart(const std::string& Message) {
    ++RematchStarts;
    // A recorded match can start at once from its text; otherwise the peers have to exchange new
    // records first.
    if (IsSim && !Message.empty())
        StartMatch(Message);
    else
        StartCoroutine(GameCenterMatchmakerFoundMatch(""));
}

// ---- Match start and action log

namespace {

bool ParseField(const std::vector<std::string>& fields, size_t index, int32_t& out) {
    return index < fields.size() && text::TryParseInt(fields[index], out);
}

// Whose seed wins a live pairing: larger magnitude; equal magnitudes by key in the invariant
// culture's order (letters compare ignoring case first, lower case before upper on a tie).
bool KeyBefore(const std::string& a, const std::string& b) {
    auto fold = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]);
    if (a.size() != b.size()) return a.size() < b.size();
    // Reached when the keys differ in case at most: "abc" comes before "ABC". Identical keys
    // return false, as the sort requires of its comparison.
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return std::islower(static_cast<unsigned char>(a[i])) != 0;
    return false;
}

}  // namespace

void Menus::AppendMatchAction(const std::string& TheData) {
    // Text that would pass the limit is dropped whole rather than cut, and the warning is logged
    // once.
    if (MatchAction.size() + TheData.size() > kMaxMatchActionLength) {
        if (!MatchActionCapLogged) Log::Warning("The match's action log is full; later actions are not recorded");
        MatchActionCapLogged = true;
        return;
    }
    MatchAction += TheData;
}

// Returns false before sending anything if the roster is empty or the record is malformed. Without
// NewMultiplayerSystem the record reads "mode,databaseId,name,seed,,,,prefix"; a further ",,,,"
// part holds the opponent's recorded actions and makes the match a simulated one.
bool Menus::StartMatch(const std::string& Message) {
    if (NewMultiplayerSystem) {
        if (OnlinePlayers.empty()) {
            Log::Error("StartMatch: the roster is empty");
            return false;
        }
        // Sorting makes the result independent of arrival order, so peers with the same entries
        // pick the same last one. Seeds 300, -120 and 45 sort to 45, -120, 300, and the entry with
        // 300 supplies both seed and mode.
        std::stable_sort(OnlinePlayers.begin(), OnlinePlayers.end(), [](const OnlinePlayer& a, const OnlinePlayer& b) {
            int64_t ma = std::llabs(static_cast<int64_t>(a.Seed)), mb = std::llabs(static_cast<int64_t>(b.Seed));
            if (ma != mb) return ma < mb;
            return KeyBefore(a.Key, b.Key);
        });
        const OnlinePlayer& last = OnlinePlayers.back();
        RandomSeed = std::abs(last.Seed);  // entries with INT32_MIN never enter the roster
        NextMode = std::clamp(last.Mode, MinimumModeForMultiplayerSync, 999);
        if (DebugMultiplayer) {
            std::string trace = "Calling BeginGame. RandomSeed is " + std::to_string(RandomSeed) + " and OnlinePlayers are: ";
            for (size_t i = 0; i < OnlinePlayers.size(); ++i)
                trace += std::string(i ? " ~ " : "") + "Player: " + std::to_string(i) + "; " + OnlinePlayers[i].DebugData();
            Log::Info(trace);
        }
    } else {
        std::vector<std::string> parts = text::Split(Message, ",,,,");
        std::vector<std::string> head = text::Split(parts[0], ',');
        int32_t mode = 0, databaseId = 0, seed = 0;
        if (parts.size() < 2 || head.size() < 4 || !ParseField(head, 0, mode) || !ParseField(head, 1, databaseId) ||
            !ParseField(head, 3, seed) || seed == 0 || seed == std::numeric_limits<int32_t>::min()) {
            Log::Error("StartMatch: refused a malformed match record");
            return false;
        }
        OpponentDatabaseID = databaseId;
        if (parts.size() >= 3) {
            IsSim = true;
            MatchActionOpp = parts[2];
            NextMode = mode;
            RandomSeed = -seed;
        } else {
            IsSim = false;
            // Both peers take the higher of the two modes, so they agree without another message:
            // 5 and 8 give 8 on either side, if both lie within the limits.
            NextMode = std::max(std::clamp(NextMode, MinimumModeForMultiplayerSync, 999),
                                std::clamp(mode, MinimumModeForMultiplayerSync, 999));
            // The larger magnitude wins. With 120 here and 300 from the peer, this side takes
            // -300, while the peer keeps its 300 because 120 is smaller.
            if (std::llabs(static_cast<int64_t>(RandomSeed)) < std::llabs(static_cast<int64_t>(seed))) RandomSeed = -seed;
            StopCoroutine("RetainRandomSeed");
            StartCoroutine("RetainRandomSeed");
        }
        // Messages carry one value: the receiver splits the entries on ",,,".
        gameObject()->SendMessage("MatchPrefixOpponent", parts[1], true);
    }
    // Comes after the seed, mode and opponent prefix, so the receiver finds them in place.
    gameObject()->SendMessage("BeginGame", NextMode, true);
    FoundOpponent = true;
    return true;
}

// ---- Real-time roster and relay

void Menus::GameCenterSend(const std::string& objectName, const std::string& functionName, const std::string& data,
                           bool important) {
    (void)important;  // delivery guarantees belong to the transport
    if (IsSim || IsSinglePlayer) return;
    // GameCenterReceiveMessage splits these three parts again. The data must not contain
    // kRelaySeparator, because the receiver forwards nothing after the third part.
    if (RelayTransport) RelayTransport(objectName + kRelaySeparator + functionName + kRelaySeparator + data);
}

Routine Menus::GameCenterMatchmakerFoundMatch(std::string GCID) {
    if (DebugMultiplayer) Log::Info("GameCenterMatchmakerFoundMatch was called with your GCID: " + GCID);
    // A further report within four seconds of a handled one is ignored, so the exchange is not
    // started twice.
    if (GameCenterFoundMatchRecently) co_return;
    if (NewMultiplayerSystem) {
        MyGCID = GCID;
        // Adds the local player to the roster through GameCenterPlayerConnected, which gives the
        // welcome loop an entry to send.
        GameCenterGenerateSyncData(GCID);
        StartCoroutine("GameCenterSendWelcome");
    } else {
        GameCenterSend("Camera", "StartMatch", GameCenterGenerateSyncData(""), true);
    }
    gameObject()->SendMessage("ReportMatchmakerFoundMatch", std::string(), false);
    GameCenterFoundMatchRecently = true;
    co_await WaitForSeconds(4);
    GameCenterFoundMatchRecently = false;
}

std::string Menus::GameCenterGenerateSyncData(const std::string& GCID) {
    GenerateRandom();
    // Sent before MatchPrefix is read below, so that a receiver can fill it first.
    gameObject()->SendMessage("MatchPrefixGenerate", {}, true);
    if (NewMultiplayerSystem) {
        std::string sync = std::to_string(NextMode) + ",0," + NEscapeURL(PlayerName) + "," + std::to_string(RandomSeed) +
                           "," + MyKey + "," + GCID + ",,,," + MatchPrefix;
        GameCenterPlayerConnected(sync);
        return sync;
    }
    // The receiver reads the name as escaped: a "," in it would shift the seed.
    return std::to_string(NextMode) + ",0," + wire::PlainURLEscape(PlayerName) + "," + std::to_string(RandomSeed) +
           ",,,," + MatchPrefix;
}

// Repeats the whole roster every half second until GameCenterPlayerConnected stops it at the full
// count. Receivers skip keys they already hold, so repeats add no entries, and a lost message is
// made up for by the next pass.
Routine Menus::GameCenterSendWelcome() {
    for (;;) {
        // A copy: an arriving entry may start the match and reorder the roster.
        std::vector<OnlinePlayer> roster = OnlinePlayers;
        for (const OnlinePlayer& p : roster) {
            std::string sync = std::to_string(p.Mode) + ",0," + NEscapeURL(p.Name) + "," + std::to_string(p.Seed) + "," +
                               p.Key + "," + p.GCID + ",,,," + text::Join(p.Prefix, ",,,");
            GameCenterSend("Camera", "GameCenterPlayerConnected", sync, true);
        }
        // Restarted on each pass, long before its ten seconds run out, so the seed stays fixed
        // while the roster fills.
        StopCoroutine("RetainRandomSeed");
        StartCoroutine("RetainRandomSeed");
        co_await WaitForSeconds(0.5f);
    }
}

void Menus::GameCenterPlayerConnected(const std::string& Message) {
    std::vector<std::string> parts = text::Split(Message, ",,,,");
    std::vector<std::string> fields = text::Split(parts[0], ',');
    int32_t mode = 0, databaseId = 0, seed = 0;
    if (parts.size() < 2 || fields.size() < 6 || !ParseField(fields, 0, mode) || !ParseField(fields, 1, databaseId) ||
        !ParseField(fields, 3, seed) || seed == std::numeric_limits<int32_t>::min()) {
        Log::Error("GameCenterPlayerConnected: refused a malformed roster entry");
        return;
    }
    // Tested before the check for a full roster, so repeated welcomes from known players return
    // without a warning.
    for (const OnlinePlayer& p : OnlinePlayers)
        if (p.Key == fields[4]) return;
    // A count of 0 or less means no limit, but then the equality test at the end never starts the
    // match either.
    if (GameCenterPlayersToMatch > 0 && static_cast<int>(OnlinePlayers.size()) >= GameCenterPlayersToMatch) {
        Log::Warning("GameCenterPlayerConnected: the roster is full; entry ignored");
        return;
    }
    OnlinePlayer p;
    p.Mode = mode;
    p.DatabaseID = databaseId;
    // Unescaped after the split on commas, so an escaped comma in the name cannot shift the fields
    // behind it.
    p.Name = Profanity(NUnEscapeURL(fields[2]));
    p.Seed = seed;
    p.Key = fields[4];
    p.GCID = fields[5];
    p.Prefix = text::Split(parts[1], ",,,");
    p.IsYou = seed == RandomSeed;
    OnlinePlayers.push_back(std::move(p));
    if (DebugMultiplayer)
        Log::Info("Received welcome message from player " + std::to_string(OnlinePlayers.size() - 1) + ": " + Message);
    if (static_cast<int>(OnlinePlayers.size()) == GameCenterPlayersToMatch) {
        StopCoroutine("GameCenterSendWelcome");
        Hid("Loading");
        Hid("GoogleGameServices");
        StartMatch("");
    }
}

void Menus::GameCenterReceiveMessage(const std::string& TheString) {
    std::vector<std::string> parts = text::Split(TheString, kRelaySeparator);
    if (parts.size() < 3) {
        Log::Warning("Relay: dropped a message without its three parts");
        return;
    }
    // A peer names the method: only the relayed methods of this program are delivered, never
    // an arbitrary receiver of the framework object (a button press, a mode switch).
    static const char* const kRelayed[] = {"StartMatch", "GameCenterPlayerConnected", "RematchRequestedByOpponent",
                                           "RematchDeniedByOpponent", "OpponentFire"};
    const std::string& method = parts[1];
    if (std::find(std::begin(kRelayed), std::end(kRelayed), method) == std::end(kRelayed)) {
        Log::Warning("Relay: dropped the unknown method \"" + method.substr(0, 40) + "\"");
        return;
    }
    // The object name in parts[0] is not used; the message goes to this object.
    gameObject()->SendMessage(method, parts[2], false);
}

// StartMatch sorts the roster, so an index taken before it may no longer fit afterwards. An
// unknown key is logged and gives 0, the same index as the first player.
int Menus::OnlineKeyToIndex(const std::string& Key) const {
    for (size_t i = 0; i < OnlinePlayers.size(); ++i)
        if (OnlinePlayers[i].Key == Key) return static_cast<int>(i);
    Log::Error("Couldn't find online player with key " + Key);
    return 0;
}

void Menus::GameCenterMatchFailed(const std::string&) {
    if (DebugMultiplayer) Log::Info("GameCenterMatchFailed was called");
    StartCoroutine("LoadGame", 0);
}

void Menus::GameCenterInviteFriend(int Mode) { StartCoroutine(GameCenterInviteFriend(Mode, 2, 2)); }

Routine Menus::GameCenterInviteFriend(int Mode, int MinPlayers, int MaxPlayers) {
    (void)MinPlayers;
    // Starts from an empty roster, so earlier entries do not count toward the new MaxPlayers.
    OnlinePlayers.clear();
    NextMode = Mode;
    GameCenterPlayersToMatch = MaxPlayers;
    co_return;
}

void Menus::StartGameCenterTimeoutCountdown() {
    StopCoroutine("GameCenterTimeoutCountdown");
    StartCoroutine("GameCenterTimeoutCountdown");
}

// Without a real-time service no match can time out.
Routine Menus::GameCenterTimeoutCountdown() { co_return; }

// ---- Pause and disconnects

void Menus::OnApplicationPause(bool pause) {
    // Resuming sends the message below as well, but does not start the disconnect.
    if (pause) StartCoroutine("MultiplayerYouDisconnectedMidMatch");
    gameObject()->SendMessage("ApplicationPaused", pause, false);
}

void Menus::OnApplicationFocus(bool) {}

// Pausing during a match counts as a loss and leaves it. After the match has ended, the player is
// sent back without a loss if rematches are allowed, and otherwise nothing happens.
Routine Menus::MultiplayerYouDisconnectedMidMatch() {
    if (!FoundOpponent) co_return;
    if (DebugMultiplayer) Log::Info("Game paused, causing you to disconnect");
    if (GameEnded) {
        if (!MultiplayerAllowRematch) co_return;
        Popup(Loc::L("YouDisconnected"), 1.0f);
    } else {
        Saver::Set("totalLosses", Saver::GetInt("totalLosses") + 1);
        Popup(Loc::L("YouDisconnected"), 1.0f);
        gameObject()->SendMessage("YouDisconnected", {}, false);
    }
    if (!IsSim) GameCenterDisconnect();
    if (Behaviour* game = GameScript.get()) game->StopAllCoroutines();
    StartCoroutine("LoadGame", 0);
}

void Menus::GameCenterPlayerDisconnected(const std::string& gcid) {
    if (DebugMultiplayer) Log::Info("GameCenterPlayerDisconnected with GCID: " + gcid);
    if (gcid == MyGCID) return;
    if (GameMode == 0 || IsSim || IsSinglePlayer) return;
    // Without a roster, losing the opponent ends the match. With one, just the missing player is
    // marked and no reload is started here.
    if (!NewMultiplayerSystem) {
        StartCoroutine("LoadGame", 0);
        Popup(Loc::L("OpponentDisconnected"), Loc::L("SoreLoser"));
        return;
    }
    for (auto& p : OnlinePlayers)
        if (p.GCID == gcid && !p.Disconnected) {
            p.Disconnected = true;
            gameObject()->SendMessage("MultiplayerPlayerDisconnected", gcid, false);
            return;
        }
}

void Menus::AsyncOpponentDisconnected() {
    // Covers the simulated matches that GameCenterPlayerDisconnected leaves out.
    if (GameMode != 0 && IsSim) {
        StartCoroutine("LoadGame", 0);
        Popup(Loc::L("OpponentDisconnected"), Loc::L("SoreLoser"));
    }
}
