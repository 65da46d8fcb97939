// The results of a match: the ranked table kept current twice a second, the payouts of weekly
// medals, career points, diamonds and experience, the counters and reports, the level-up panel
// and the XP bar.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "garage/Game.h"
#include "garage/InterfaceLookup.h"
#include "services/Remotes.h"

using namespace engine;

namespace {

// Ranks the cars when a match ends, shows the table and pays the player. GameOver starts
// ProcessGameOverTimes, whose first refresh stores the player's rank in GameOverYourRank; the
// payouts after it depend on that rank, so the order must stay. The refresh then repeats on its
// own while GameOver goes through medals, career points, diamonds and challenges. Experience comes
// late: the level is read before and after it is added, and the difference drives the level-up
// rewards and the final bar animation.
template <class T>
void ResolveRows(std::vector<Ref<T>>& list, const std::string& prefix) {
    // Widgets are looked up by name only while the list is empty; later refreshes reuse the
    // references.
    if (!list.empty()) return;
    for (int i = 0;; ++i) {
        GameObject* go = Game::UIObject(prefix + std::to_string(i));
        T* c = go ? go->GetComponent<T>() : nullptr;
        // Rows are numbered from 0 without gaps: the first missing name, or one without the wanted
        // component, ends the list.
        if (!c) break;
        list.emplace_back(c);
    }
}

// Null for a row this list lacks, since the columns are resolved separately and may differ in
// length.
template <class T>
T* Row(const std::vector<Ref<T>>& list, size_t r) {
    return r < list.size() ? list[r].get() : nullptr;
}

void SetRowText(engine::Text* t, const std::string& value) {
    if (t) t->text = value;
}

std::string Plus(int v) { return "+" + text::FormatInt(v); }

// float -> int toward zero, saturating.
int Truncate(float f) { return f >= 0 ? Mathf::FloorToInt(f) : Mathf::CeilToInt(f); }

// Changes the stored value only. Writing it out is left to the caller's Saver::Save.
void AddToSaved(const std::string& key, int amount) {
    Saver::Set(key, static_cast<int32_t>(Game::PurseSum(Saver::GetInt(key), amount)));
}

}  // namespace

// Whoever lasted longer comes first: out at 80 s beats out at 45 s. A car still in play has an
// infinite finish time and so beats every wreck. Equal times, including two infinite ones, are
// decided by damage dealt.
int Game::GameOverSort(const ACreation& c1, const ACreation& c2) {
    if (c1.FinishTime != c2.FinishTime) return c1.FinishTime > c2.FinishTime ? -1 : 1;
    if (c1.StatDamageDealt > c2.StatDamageDealt) return -1;
    if (c1.StatDamageDealt < c2.StatDamageDealt) return 1;
    return 0;
}

// Sorts a copy, because the position in CData identifies a car and 0 is the player. Empty slots
// are dropped. The sort is stable, so cars equal in both time and damage keep their table order,
// which puts the player ahead in a full tie.
std::vector<Game::ACreationPtr> Game::GameOverOrder(const std::vector<ACreationPtr>& cars) {
    std::vector<ACreationPtr> list;
    for (const auto& car : cars)
        if (car) list.push_back(car);
    std::stable_sort(list.begin(), list.end(),
                     [](const ACreationPtr& a, const ACreationPtr& b) { return GameOverSort(*a, *b) < 0; });
    return list;
}

// Only English gets words, such as 1st Place or 4th place; other languages get the bare number.
std::string Game::GameOverPlaceTitle(int rank, const std::string& language) {
    if (language != "English") return text::FormatInt(rank);
    switch (rank) {
        case 1: return "1st Place";
        case 2: return "2nd Place";
        case 3: return "3rd Place";
        default: return text::FormatInt(rank) + "th place";
    }
}

void Game::RefreshGameOverTable() {
    // Without a player's car nothing is drawn and GameOverYourRank keeps its former value.
    if (CData.empty() || !CData[0]) return;
    CData[0]->IsYou = true;
    const std::vector<ACreationPtr> sorted = GameOverOrder(CData);
    // The rank comes from the whole list: a table with fewer rows than cars still ranks the player.
    for (size_t r = 0; r < sorted.size(); ++r)
        if (sorted[r]->IsYou) GameOverYourRank = static_cast<int>(r) + 1;

    ResolveRows(GameOverResultsNames, "GameOverResultsName");
    ResolveRows(GameOverResultsValues0, "GameOverResultsPlace");
    ResolveRows(GameOverResultsValues1, "GameOverResultsDamage");
    ResolveRows(GameOverResultsAtkValues, "GameOverResultsAtkValue");
    ResolveRows(GameOverResultsAtkIcons, "GameOverResultsAtkIcon");
    // Between one and five dots: a count of 0 still gives one, and 9 gives five.
    const std::string dots(static_cast<size_t>(Mathf::Clamp(GameOverEllipsesCount, 1, 5)), '.');
    for (size_t r = 0; r < GameOverResultsNames.size(); ++r) {
        engine::Text* name = Row(GameOverResultsNames, r);
        engine::Text* place = Row(GameOverResultsValues0, r);
        engine::Text* damage = Row(GameOverResultsValues1, r);
        engine::Text* attack = Row(GameOverResultsAtkValues, r);
        Image* icon = Row(GameOverResultsAtkIcons, r);
        // Every row is blanked first, so nothing from the last refresh stays when a row changes
        // hands or has no car.
        for (engine::Text* t : {name, place, damage, attack}) SetRowText(t, "");
        if (icon) icon->gameObject()->SetActive(false);
        if (r >= sorted.size()) continue;
        const ACreation& car = *sorted[r];
        const bool inPlay = car.FinishTime == Mathf::Infinity;
        // The result of a car still fighting is open, so its row shows only dots until it is out
        // or time runs out.
        if (!TimeExpired && inPlay) {
            SetRowText(name, dots);
            continue;
        }
        std::string line;
        if (!car.ClanTag.empty()) line = "<color='#AFB9C3FF'>[" + car.ClanTag + "]</color> ";
        if (car.IsYou) line += "<color='green'>";
        line += car.Name;
        if (car.IsYou) line += "</color>";
        SetRowText(name, line);
        // Once time is up all survivors show place 1, and the wrecks keep their row number: with
        // three survivors the next car shows 4. The player's stored rank is still the row number.
        SetRowText(place, TimeExpired && inPlay ? "1" : text::FormatInt(static_cast<int64_t>(r) + 1));
        SetRowText(damage, text::FormatInt(Mathf::RoundToInt(car.StatDamageDealt)));
        // The table shows the attack the car was built with: a stored 5 that includes a boost of 2
        // reads 5 + 1 - 2 = 4. Boosts of other stats don't touch this figure.
        const int boost = car.ActivePowerup == 0 ? car.ActivePowerupBoost : 0;
        SetRowText(attack, text::FormatInt(static_cast<int64_t>(car.StatValues[StatAttack]) + 1 - boost));
        if (icon) icon->gameObject()->SetActive(true);
    }
}

Routine Game::ProcessGameOverTimes() {
    while (true) {
        // Must come before the wait, because GameOver reads the rank straight after starting this
        // routine.
        RefreshGameOverTable();
        co_await WaitForSeconds(0.5f);
        if (YouDisconnected) co_return;
    }
}

// Runs through the payouts in one go and waits only in the bar animation at the end, so the sums
// are settled before the first animated frame passes.
Routine Game::GameOver() {
    if (CData.empty() || !CData[0]) {
        Log::Error("Results: no player's car in the car table");
        co_return;
    }
    const ACreationPtr you = CData[0];

    // 1-2. Sound and screens.
    if (GongSource) GongSource->Play();
    if (!Menus::MuteMusic && BattleMusic) {
        BattleMusic->volume = 0.8f;
        BattleMusic->Play();
    }
    IsGameOver = true;
    GameOverExitPressed = false;
    Saver::Set("IncompleteMatch", false);
    OfferedGameOverVideo = false;
    Menus::Sho("GameOverMenu");
    Menus::Sho("TickerMenu");
    Menus::Hid("InGameMenu");
    Menus::Hid("GameOverMedalInfo");
    Menus::Hid("GameOverBonusMenu");
    Menus::Sho("GameOverContinue");

    // 3. The table's first refresh sets the rank.
    const int PreviousXP = Saver::GetInt("Experience");
    // Experience and level are noted before anything is paid; the level-up panel and the bar need
    // them as the starting point.
    const int L0 = Level();
    WonLastGame = false;
    // Stopped first so that two refresh loops never run side by side.
    StopCoroutine("ProcessGameOverTimes");
    StartCoroutine("ProcessGameOverTimes");
    const int rank = GameOverYourRank;
    const int k = you->StatKills;

    // 4.
    if (AllStarMatch) {
        AddToSaved("BeatAllStar", 1);
        Saver::Save();
    }

    // 5. Weekly medals.
    const float bonus =
        CharacterBonus() + static_cast<float>(CrewMembers) * static_cast<float>(CrewBonusPercentage) * 0.01f;
    // The bonus is a fraction: a character bonus of 0.1 plus 5 crew members at 2 percent each
    // makes 0.2, shown as +20%.
    ui::SetText("GameOverBonusValue", "+" + text::FormatInt(Mathf::RoundToInt(bonus * 100)) + "%");
    // With 7 kills and a bonus of 0.2 this is 7 + 1 = 8, as 1.4 rounds to 1.
    int weekly = k + Mathf::RoundToInt(bonus * static_cast<float>(k));
    // The prestige extra needs at least one kill and a match not quit, and is capped.
    if (!YouQuit && k >= 1) weekly += Mathf::Clamp(Saver::GetInt("Prestige"), 0, MaxPrestigeSkullBonus);
    // Weekly medals need a crew. Without one the sum is zeroed before it is stored, shown and
    // added, and a notice appears instead.
    if (Saver::GetInt("CrewID") == 0) {
        Menus::Sho("GameOverMedalInfo");
        weekly = 0;
    }
    GameOverWeeklyEarned = weekly;
    ui::SetText("GameOverPayoutWeeklyValue", text::FormatInt(weekly));
    AddWeekly(weekly);

    // 6. Career points.
    GameOverCareerEarned = Mathf::Clamp(4 - rank, 0, 999);
    if (rank == 1) AddToSaved("FirstPlaces", 1);
    const std::string title = GameOverPlaceTitle(rank, Settings::Language);
    ui::SetText("GameOverPayoutCareerTitle", title);
    ui::SetText("GameOverPayoutCareerValue", text::FormatInt(GameOverCareerEarned));
    // The sum is 4 minus the rank: 3, 2 and 1 points for the first three places and nothing from
    // fourth on.
    AddCareer(GameOverCareerEarned);

    // 7. Diamonds: 7 a minute from the start of the clock.
    const float minutes = (Time::time - DestructionStartTime) / 60;
    // Whole diamonds are counted before the tuning factor: 3.5 minutes give 24.5, floored to 24,
    // and a factor of 1.5 makes 36.
    GameOverCurrency1Earned = Truncate(Mathf::Floor(minutes * 7) * TuneOrDefault("TuneDiamondPayout"));
    ui::SetText("GameOverPayoutCurrency1Value", text::FormatInt(GameOverCurrency1Earned));
    AddCurrency(Curr::Diamonds, GameOverCurrency1Earned);

    // 8. Experience, paid below.
    GameOverXPEarned = AllStarMatch ? 1 : Mathf::RoundToInt(you->StatDamageDealt);
    // One point per point of damage, rounded, so 312.4 gives 312; an all-star match pays a flat 1.
    ui::SetText("GameOverPayoutXPValue", text::FormatInt(GameOverXPEarned));

    // 9-11. Achievements and challenges.
    if (rank == 1) Achievement("winamatch", 100);
    Menus::Hid("GameOverChallenge");
    // Null when the remote is missing or of another type. The challenge and the hourly reward are
    // then withheld, since both store the server's time.
    Remotes* remote = Menus::Remote ? dynamic_cast<Remotes*>(Menus::Remote.get()) : nullptr;
    bool challengeWon = false;
    if (rank <= 3) {
        WonLastGame = true;
        Score("top3", 1);
        AddToSaved("StatTop3", 1);
        // Paid once until the completed mark is cleared. It takes a top-three place, at least one
        // kill and a car that meets the criteria, and the server clock must be synced because its
        // time is saved below.
        if (!Saver::GetBoolean("CompletedChallenge") && k >= 1 && ChallengeCriteriaMet(&you->BlockDictionary) &&
            Remotes::ServerTimeSynced && remote && !TutorialActive && !AllStarMatch) {
            challengeWon = true;
            AddCurrency(Curr::Diamonds, 25);
            Menus::Sho("GameOverChallenge");
            Saver::Set("CompletedChallenge", true);
            Saver::Set("LastChallenge", remote->ServerTime());
            GenerateChallenge();
        }
    }
    Menus::Hid("GameOverHourly");
    if (!Saver::GetBoolean("CompletedHourly") && rank <= 5 && Remotes::ServerTimeSynced && remote &&
        !TutorialActive && !AllStarMatch) {
        Menus::Sho("GameOverHourly");
        Saver::Set("CompletedHourly", true);
        Saver::Set("LastHourly", remote->ServerTime());
        AddCurrency(Curr::Diamonds, 50);
    }

    // 12.
    Saver::Save();
    Score("demolitions", k);
    ui::SetText("GameOverResult", title);
    if (TimeExpired || (!you->Dead && !you->Quit)) {
        AddToSaved("Finishes", 1);
        Achievement("survivor", 100);
        // Exact comparison: only completely full health counts.
        if (you->Health == 1) Achievement("flawless", 100);
    }

    // 13. The bonus video doubles the payout.
    Menus* menus = Menu.get();
    // With a video ready, about four matches in five get the offer. The continue button is hidden
    // while it stands.
    if (menus && menus->CachedVideo() && Random::Range(0.0f, 1.0f) > 0.2f && !TutorialActive && !YouQuit) {
        OfferedGameOverVideo = true;
        Menus::Sho("GameOverBonusMenu");
        Menus::Hid("GameOverContinue");
        ui::SetText("GameOverPayoutBonusCurrency1", Plus(GameOverCurrency1Earned));
        ui::SetText("GameOverPayoutBonusWeekly", Plus(GameOverWeeklyEarned));
        ui::SetText("GameOverPayoutBonusCareer", Plus(GameOverCareerEarned));
    }

    // 14. The car goes with the crew report once per grid tier.
    GameOverReportCar = false;
    if (!challengeWon && rank <= 4 && !AllStarMatch) {
        // Still the level from before this match's experience, which is added further down; a
        // level gained now counts from the next match.
        const int g = HighestGrid(Level());
        if (g >= 0 && g < static_cast<int>(GridUnlockRequirements.size()) &&
            g >= Saver::GetInt("NeedToReportCarForGrid") &&
            Level() >= GridUnlockRequirements[static_cast<size_t>(g)] + 3) {
            // The saved number is the lowest tier not yet reported: after a report for tier 2 it
            // becomes 3, so tier 2 is not reported again.
            Saver::Set("NeedToReportCarForGrid", g + 1);
            Saver::Save();
            GameOverReportCar = true;
        }
    }

    // 15-17. Experience and the level-up panel.
    AddXP(GameOverXPEarned);
    const int CurrentXP = Saver::GetInt("Experience");
    // Cleared each time, because both sums are added below even when no level was gained.
    LevelUpWeeklyRewards = 0;
    LevelUpCareerRewards = 0;
    const int L1 = Level();
    if (L1 < L0) {
        // A lowered cap can take XP away: no level-up for that, and no gold.
        Log::Warning("Results: the level went down from " + std::to_string(L0) + " to " + std::to_string(L1));
    } else if (L1 > L0) {
        const int n = L1 - L0;
        // Goes through every level crossed, so a jump from 5 to 7 pays for 6 and 7: 10 weekly
        // medals, the career points of both levels and 2 gold.
        for (int l = L0 + 1; l <= L1; ++l) {
            LevelUpWeeklyRewards += 5;
            LevelUpCareerRewards += LevelUpCareerRewardsForLevel(l);
        }
        Menus::Sho("LevelUpMenu");
        ui::SetInteractable("LevelUpMenuButton", false);
        StartCoroutine(EnableLevelUpMenuExit());
        if (LevelUpCareerRewards >= 1) {
            Menus::Sho("LevelUpCareerBox");
            ui::SetText("LevelUpCareerValue", Plus(LevelUpCareerRewards));
        } else {
            Menus::Hid("LevelUpCareerBox");
        }
        if (Saver::GetInt("CrewID") == 0) {
            // Must precede both the label and AddWeekly, so that a player without a crew is
            // neither shown nor paid medals.
            LevelUpWeeklyRewards = 0;
            Menus::Sho("LevelUpWeeklyInfo");
        } else {
            Menus::Hid("LevelUpWeeklyInfo");
        }
        ui::SetText("LevelUpWeeklyValue", text::FormatInt(LevelUpWeeklyRewards));
        ui::SetText("LevelUpValue", text::FormatInt(L1));
        AddCurrency(Curr::Gold, n);
    }
    AddWeekly(LevelUpWeeklyRewards);
    AddCareer(LevelUpCareerRewards);

    // 18. The XP bar fills over 2 s.
    for (float f = 0;;) {
        f = Mathf::Clamp01(f);
        // Halfway from 100 to 300 experience this shows 200. The level is worked out again from
        // the shown value, so the bar starts over whenever it passes a level.
        const int shown = Mathf::RoundToInt(static_cast<float>(PreviousXP) +
                                            f * static_cast<float>(CurrentXP - PreviousXP));
        const int level = Level(shown);
        ui::SetScaleX("GameOverProgressBar", LevelProgress(shown));
        ui::SetText("GameOverProgressValue", text::FormatInt(static_cast<int64_t>(shown) - TotalExperienceAtLevel(level)) +
                                                 "/" + text::FormatInt(ExperienceToCompleteLevel(level)) + " XP");
        ui::SetText("GameOverLevelPrevious", text::FormatInt(level));
        Image* box = ui::ImageOf("GameOverLevelNextBox");
        // At the top level there is no next one, so the box shows the next prestige instead.
        if (level < MaxLevel) {
            if (box) box->sprite = LevelBoxSprite;
            ui::SetText("GameOverLevelNext", text::FormatInt(level + 1));
        } else {
            if (box) box->sprite = PrestigeBoxSprite;
            ui::SetText("GameOverLevelNext", text::FormatInt(static_cast<int64_t>(Saver::GetInt("Prestige")) + 1));
        }
        // Leaves only after drawing with f at exactly 1, so the bar ends on the true total.
        if (f >= 1) break;
        co_await NextFrame();
        f += 0.5f * Time::deltaTime;
    }
}
