// The online-match layer: match key and seed, number texts, the rematch hooks of the results
// screen, and the pause notice. Nothing in the game's own flow starts an online match.
#include <algorithm>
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

using namespace engine;

namespace {
constexpr const char* kKeyAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ23456789";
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
    if (RetainingRandomSeed) return;
    MyKey = RandomCharacter() + RandomCharacter() + RandomCharacter();
    if (RandomLimit <= 0) {
        // A limit that leaves no non-zero value would spin forever.
        Log::Error("RandomLimit must be positive; keeping the seed");
        return;
    }
    do {
        RandomSeed = Random::Range(-RandomLimit, RandomLimit);
    } while (RandomSeed == 0);
}

float Menus::RandomValue() {
    if (RandomLimit == 0) return 0;
    return static_cast<float>(std::abs(RandomSeed)) / static_cast<float>(RandomLimit);
}

Routine Menus::RetainRandomSeed() {
    RetainingRandomSeed = true;
    co_await WaitForSeconds(10);
    RetainingRandomSeed = false;
}

void Menus::GenRandomTable() {
    std::vector<int> table(2100);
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
    if (!NewUI || !GameOverSpeech || !GameOverRematch) return;
    GameOverSpeech->text = "...";
    GameOverRematch->SetInteractable(true);
}

void Menus::RematchWasPressed(const std::string& name) {
    if (name == "GameOverRematch") {
        if (WaitingForRematch || WaitForRematchCue) return;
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

// ---- Pause and disconnects

void Menus::OnApplicationPause(bool pause) {
    if (pause) StartCoroutine("MultiplayerYouDisconnectedMidMatch");
    gameObject()->SendMessage("ApplicationPaused", pause, false);
}

void Menus::OnApplicationFocus(bool) {}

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
    if (GameMode != 0 && IsSim) {
        StartCoroutine("LoadGame", 0);
        Popup(Loc::L("OpponentDisconnected"), Loc::L("SoreLoser"));
    }
}
