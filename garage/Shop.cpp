// The free parts of the shop: the daily prize with its countdown and five-rung ladder, the two
// one-time social rows, and the results' rewarded-video bonus.
#include <algorithm>
#include <limits>
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/DateTime.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "garage/Game.h"
#include "garage/InterfaceLookup.h"
#include "services/Remotes.h"

using namespace engine;

namespace {

// ShowShop and ClaimPrize both take the smaller of this and ShopPrizes.size(), so a shorter prize
// table shortens the ladder.
constexpr int kRungs = 5;

// Null when no Remote is set or it is of another type; ClaimPrize then goes by ServerTimeSynced
// alone.
Remotes* Clock() { return Menus::Remote ? dynamic_cast<Remotes*>(Menus::Remote.get()) : nullptr; }

std::string TwoDigits(int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Widens to 64 bits before multiplying, since signed overflow is undefined: 1,500,000,000 would
// double to 3,000,000,000 and comes back as 2,147,483,647.
int32_t Doubled(int v) {
    return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(v) * 2, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

void Game::ShowShop() {
    Menus::Sho("ShopMenu");
    if (Saver::GetBoolean("SharedFacebook")) Menus::Hid("ShopFacebook");
    if (Saver::GetBoolean("SharedTwitter")) Menus::Hid("ShopTwitter");
    const int streak = Saver::GetInt("ConsecutiveLogins");
    std::string lines;
    for (int i = 0; i < kRungs && i < static_cast<int>(ShopPrizes.size()); ++i) {
        if (i > 0) lines += "\n";
        const std::string icon = "ShopPrizeIcon" + std::to_string(i);
        if (i < streak) {
            lines += "+" + text::FormatInt(ShopPrizes[static_cast<size_t>(i)]);
            Menus::Sho(icon);
        } else {
            lines += "+??";
            Menus::Hid(icon);
        }
    }
    ui::SetText("ShopPrizePayouts", lines);
}

// Not a plain getter: a claim dated in the future is overwritten in the save, and the 0 returned
// then means a full wait for both the counter and ClaimPrize.
int64_t Game::SecondsSinceLastPrize() {
    const DateTime now = ServerNow();
    const int64_t seconds = (now - Saver::GetDate("LastPrize")).Ticks() / TimeSpan::TicksPerSecond;
    if (seconds >= 0) return seconds;
    // A claim dated ahead of the clock (a clock set back) would hold the prize for longer than a
    // day: the wait starts again from now.
    Log::Warning("The last daily prize is dated after the game clock; the wait restarts now");
    Saver::Set("LastPrize", now);
    return 0;
}

// 3725 seconds gives 1 hour, 62 - 60 = 2 minutes and 5 seconds, so "1:02:05". Hours are not
// padded.
std::string Game::PrizeCountdownText(int64_t secondsLeft) {
    secondsLeft = std::max<int64_t>(0, secondsLeft);
    const int64_t hours = secondsLeft / 3600;
    const int64_t minutes = secondsLeft / 60 - hours * 60;
    return std::to_string(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(secondsLeft % 60);
}

Routine Game::PrizeCounter() {
    while (true) {
        co_await WaitForSeconds(1);
        const int64_t a = SecondsSinceLastPrize();
        // Strictly greater, the same boundary ClaimPrize tests, so the button does not open at a
        // moment when the claim would be refused.
        if (a > TimeBetweenPrizes) {
            ui::SetInteractable("ShopPrize", true);
            ui::SetText("ShopPrizeText", Loc::L("CLAIM"));
        } else {
            ui::SetInteractable("ShopPrize", false);
            ui::SetText("ShopPrizeText", PrizeCountdownText(TimeBetweenPrizes - a));
        }
    }
}

void Game::RestartPrizeCounter() {
    // The old loop is stopped first so that two of them do not write the same button and label.
    StopCoroutine("PrizeCounter");
    StartCoroutine("PrizeCounter");
}

void Game::ClaimPrize() {
    Menus* menus = Menu.get();
    // Time away is counted on the device clock until the resync answers: a clock moved forward
    // in the background must not pay early.
    Remotes* clock = Clock();
    if (!Remotes::ServerTimeSynced || (clock && clock->ResyncPending())) {
        if (menus) menus->Popup(Loc::L("Server Error"));
        return;
    }
    // The button reflects a check up to a second old, so the wait is measured again here.
    const int64_t since = SecondsSinceLastPrize();
    if (since <= TimeBetweenPrizes) {
        Log::Warning("Daily prize claimed " + std::to_string(since) + " s after the last one; nothing paid");
        return;
    }
    // Stamped before anything is paid, so a second call finds almost no time elapsed and stops
    // above. The streak test below still uses the earlier value in since.
    Saver::Set("LastPrize", ServerNow());
    ui::SetInteractable("ShopPrize", false);

    const int rungs = std::min(kRungs, static_cast<int>(ShopPrizes.size()));
    // Streaks past the ladder repeat the top rung: with five rungs, index 7 is clamped to 4.
    auto prize = [this, rungs](int rung) { return ShopPrizes[static_cast<size_t>(Mathf::Clamp(rung, 0, rungs - 1))]; };
    if (!Saver::GetBoolean("ClaimedPrizePreviously")) {
        Saver::Set("ClaimedPrizePreviously", true);
        Saver::Set("ConsecutiveLogins", 1);
        AddCurrency(Curr::Diamonds, prize(0));
        // Tutorial step 49 hid the shop's back button, so this claim itself leads the player out
        // and on to step 50.
        if (TutorialState == 49) {
            Menus::Hid("ShopMenu");
            ReturnToMain();
            StartCoroutine(Tutorial(50));
        } else {
            ShowShop();
        }
    } else {
        // A return within two waits keeps the streak; a later one starts it over.
        if (since <= 2 * static_cast<int64_t>(TimeBetweenPrizes)) {
            // The streak before this claim is also the index of the rung to pay: a saved 1 pays
            // prize(1) and becomes 2. The upper limit keeps k + 1 from overflowing.
            const int k = Mathf::Clamp(Saver::GetInt("ConsecutiveLogins"), 0, std::numeric_limits<int32_t>::max() - 1);
            Saver::Set("ConsecutiveLogins", k + 1);
            AddCurrency(Curr::Diamonds, prize(k));
        } else {
            Saver::Set("ConsecutiveLogins", 1);
            AddCurrency(Curr::Diamonds, prize(0));
        }
        if (menus) menus->Popup(Loc::L("PR_Claimed") + Loc::L("PR_ComeBack"));
        ShowShop();
    }
    RestartPrizeCounter();
    if (menus) menus->PlaySound(CoinAudio.get());
}

// The bonus menu gives way to the continue button whether or not the video was completed, so an
// abandoned video cannot hold up the results.
void Game::FinishedRewardedVideo(bool DidComplete) {
    GameObject* bonus = UIObject("GameOverBonusMenu");
    // Pays once per results, and only for the bonus the results offer.
    if (DidComplete && bonus && bonus->activeInHierarchy() && !GameOverBonusPaid) {
        GameOverBonusPaid = true;
        AddCurrency(Curr::Diamonds, GameOverCurrency1Earned);
        Score("totalDiamonds", GameOverCurrency1Earned);
        AddWeekly(GameOverWeeklyEarned);
        AddCareer(GameOverCareerEarned);
        // Doubled only after the amounts were added: 30 earned adds another 30, and the field then
        // reads 60. Doubling first would add 60.
        GameOverWeeklyEarned = Doubled(GameOverWeeklyEarned);
        GameOverCareerEarned = Doubled(GameOverCareerEarned);
        Saver::Save();
    }
    Menus::Hid("GameOverBonusMenu");
    Menus::Sho("GameOverContinue");
}
