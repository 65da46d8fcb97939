// The spine of a match: the clock and its crates, the ending, a car's retirement and the hint
// for a crippled car.
#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/ui/Text.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "garage/Game.h"
#include "garage/InterfaceLookup.h"

using namespace engine;

namespace {

const char* const kEndingHides[] = {"InGamePause", "InGameFlip",  "InGameNitro", "InGameLeft", "InGameRight",
                                    "InGameGo",    "InGameStop", "InGameTimer", "InGameStats"};

void SetTimerColor(const Color& c) {
    if (engine::Text* t = ui::TextOf("InGameTimer")) t->color = c;
}

}  // namespace

int Game::PlayersAlive() const {
    int n = 0;
    for (const auto& car : CData)
        if (car && !car->Dead && !car->Quit) ++n;
    return n;
}

Routine Game::RunMatch() {
    DestructionStartTime = Time::time;
    if (TestDrive) {
        // A test drive has no clock.
        Menus::Hid("InGameStats");
        ui::SetText("InGameTimer", "");
        co_return;
    }
    Menus::Sho("InGameStats");
    StartCoroutine(MatchTick());
    Menus::Sho("InGameTimer");
    SetTimerColor(Color::white());
    MatchTimeRemaining = static_cast<float>(MatchLength);
    float crateMark = MatchTimeRemaining;
    bool red = false;
    int shown = -1;
    // Runs on through the ending and the results: at 0 it starts the ending once more.
    while (true) {
        if (MatchTimeRemaining <= 0) {
            ui::SetText("InGameTimer", "0");
            StartCoroutine(GameOverBegin());
            co_return;
        }
        if (crateMark - MatchTimeRemaining > 25.0f / (static_cast<float>(ActivePlayersRemaining()) * 0.5f + 1)) {
            StartNamed("CreatePowerup");
            crateMark = MatchTimeRemaining;
        }
        const int whole = static_cast<int>(std::ceil(MatchTimeRemaining));
        if (whole != shown) {
            shown = whole;
            ui::SetText("InGameTimer", text::FormatInt(whole));
        }
        if (!red && MatchTimeRemaining < 10) {
            red = true;
            SetTimerColor(Color(1, 0, 0, 1));
        }
        MatchTimeRemaining -= Time::deltaTime;
        co_await NextFrame();
    }
}

Routine Game::MatchTick() {
    GameOverEllipsesCount = 1;
    while (true) {
        co_await WaitForSeconds(1);
        GameOverEllipsesCount = GameOverEllipsesCount % 5 + 1;
    }
}

Routine Game::GameOverBegin() {
    // A test drive pays nothing: it never reaches the results.
    if (TestDrive) co_return;
    for (const char* name : kEndingHides) Menus::Hid(name);
    // The pause menu could otherwise restart or leave a match that is being paid.
    Menus::Hid("PauseMenu");
    TimeExpired = MatchTimeRemaining <= 0;
    co_await WaitForSeconds(2);
    if (IsGameOver) co_return;
    if (!StartNamed("GameOver")) Log::Warning("The match has ended, but no results screen is installed (GameOver)");
}

Routine Game::CarQuit(int Index, std::string Reason, float SoonDelay) {
    (void)Reason;  // the caller's label; the retirement is the same for every reason
    if (Index < 0 || Index >= static_cast<int>(CData.size()) || !CData[static_cast<size_t>(Index)]) co_return;
    // Held by the routine: a restart may replace the record while the retirement waits.
    const ACreationPtr car = CData[static_cast<size_t>(Index)];
    if (car->Dead || car->Quit || car->Quitting || car->SoonToQuit) co_return;
    if (Index > 0) {
        car->SoonToQuit = true;
        const float soon = MatchRandom.Range(2.0f, 6.0f) + SoonDelay * MatchRandom.Range(2.0f, 12.0f);
        co_await WaitForSeconds(soon);
        car->Quitting = true;
        co_await WaitForSeconds(MatchRandom.Range(1.0f, 6.0f));
    }
    if (car->Dead) co_return;
    StartCoroutine(ItemFeed(Loc::L("QuitPastVerb", car->Name)));
    car->Quit = true;
    RefreshInGameRemaining();
    TakeDamage(Index, -1);
    car->FinishTime = Time::time;
    if (Index == 0) {
        StartCoroutine(DeathPart(0));
        StartCoroutine(GameOverBegin());
    }
    StartCoroutine(Ragdoll(Index));
}

Routine Game::CheckIncap() {
    co_await WaitForSeconds(1);
    if (CData.empty() || !CData[0] || CData[0]->Dead) co_return;
    if (Settings::Language != "English" || Saver::GetBoolean("IncapacitatedTut")) co_return;
    Saver::Set("IncapacitatedTut", true);
    Saver::Save();
    if (Menus* menus = Menu.get())
        menus->Popup("You can press the pause button and quit any time if your car becomes incapacitated.", 2.0f);
}
