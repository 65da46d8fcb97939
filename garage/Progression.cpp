// The player's progression and purse: the XP curve and levels, the all-star cap that holds XP at
// the top of each stage group, prestige, the two currencies, weekly medals and career points,
// the build grid a level opens, and the Play screen that shows them.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "garage/Game.h"
#include "garage/InterfaceLookup.h"

using namespace engine;

namespace {

// Saturating float to int: the curve's tunable can make a level cost more than an int holds.
int32_t ToInt(float f) {
    // The negated test also catches NaN, which gives 0. Both ends are cut off before the cast,
    // because converting a float outside the int range is undefined.
    if (!(f > -2147483520.0f)) return f != f ? 0 : -2147483647 - 1;
    if (f >= 2147483520.0f) return 2147483520;
    return static_cast<int32_t>(f);
}

// The XP curve with its two inputs read once per query.
struct Curve {
    // Sets the width of the price bands: levels up to 10 times this value use the 350 rate, those
    // up to 20 times the 800 rate, later ones the 2000 rate.
    float levelsPerBodyUpgrade;
    // Scales the last band only.
    float lateScale;
    int maxLevel;

    // XP needed to get through level L. The base b grows by a half per level, so in the first band
    // level 1 costs 350, level 2 costs 525 and level 3 costs 700.
    int Cost(int L) const {
        const float b = static_cast<float>(L - 1) * 0.5f + 1.0f;
        const float l = static_cast<float>(L);
        float cost;
        if (l <= levelsPerBodyUpgrade * 10.0f)
            cost = b * 350.0f;
        else if (l <= levelsPerBodyUpgrade * 20.0f)
            cost = b * 800.0f;
        else
            cost = static_cast<float>(Mathf::RoundToInt(b * 2000.0f * lateScale));
        // A level always costs something, so the level walk always moves on.
        return std::max(1, ToInt(cost));
    }
    // XP needed to reach the start of level L, the sum of the costs of the levels before it: 350 +
    // 525 = 875 for level 3 in the first band. An L of maxLevel + 1 takes in the top level's own
    // cost, and a larger L adds nothing more. The sum is 64 bits wide because many saturated costs
    // would overflow an int.
    int64_t TotalAt(int L) const {
        int64_t sum = 0;
        for (int k = 1; k < std::min(L, maxLevel + 1); ++k) sum += Cost(k);
        return sum;
    }
    // Walks up until the running total exceeds x, so XP equal to a total already counts as the
    // next level: with a first cost of 350, 349 is level 1 and 350 is level 2. Negative x gives
    // the lowest level, and anything past the curve gives maxLevel.
    int LevelFor(int64_t x) const {
        int64_t sum = 0;
        for (int L = 1; L < maxLevel; ++L) {
            sum += Cost(L);
            if (sum > x) return L;
        }
        return maxLevel;
    }
};

// A MaxLevel below 1 is raised to 1, so the level walk has a valid level to return.
Curve CurveOf(const Game& g) {
    return Curve{g.LevelsPerBodyUpgrade, Game::TuneOrDefault("ScaleLateGameGrind"), std::max(1, g.MaxLevel)};
}

// Brings a 64-bit sum into the stored range, from 0 to PurseCeiling.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, Game::PurseCeiling)); }

void SetScaleX(const std::string& name, float x) {
    GameObject* go = Game::UIObject(name);
    if (!go) return;
    Vector3 s = go->transform()->localScale();
    s.x = x;
    go->transform()->SetLocalScale(s);
}

void ShowSprite(const std::string& name, const std::shared_ptr<Sprite>& sprite) {
    if (Image* image = ui::ImageOf(name)) image->sprite = sprite;
}

}  // namespace

// ---- The curve

int Game::ExperienceToCompleteLevel(int Lev) const { return CurveOf(*this).Cost(Lev); }

int Game::TotalExperienceAtLevel(int Lev) const { return Clamp32(CurveOf(*this).TotalAt(Lev)); }

int Game::TotalExperience() const {
    const Curve c = CurveOf(*this);
    // One past the top level, so the top level's own cost is included; AddXP uses this total as
    // its upper bound.
    return Clamp32(c.TotalAt(c.maxLevel + 1));
}

int Game::Level() const { return Level(Saver::GetInt("Experience")); }

int Game::Level(int Experience) const { return CurveOf(*this).LevelFor(Experience); }

float Game::LevelProgress() const { return LevelProgress(Saver::GetInt("Experience")); }

float Game::LevelProgress(int Experience) const {
    const Curve c = CurveOf(*this);
    const int L = c.LevelFor(Experience);
    // Compared as whole numbers, so a completed top level reads exactly 1 without relying on float
    // rounding.
    if (L == c.maxLevel && Experience == c.TotalAt(c.maxLevel + 1)) return 1.0f;
    const float done = static_cast<float>(Experience - c.TotalAt(L)) / static_cast<float>(c.Cost(L));
    // A damaged store may hold XP outside the curve; the bar stays within its frame.
    return Mathf::Clamp01(done);
}

// Counts the numbered labels from 0 up to the first gap. The result is at least 1, which the
// divisions and remainders by it depend on.
int Game::StageLevels() {
    int n = 0;
    while (UIObject("PlayStageLevelNumber" + std::to_string(n))) ++n;
    // Without the Play screen the groups of the opponents' level bands hold.
    return n > 0 ? n : 10;
}

// ---- The all-star cap

int Game::AllStarXPCap() const {
    const Curve c = CurveOf(*this);
    const int L = c.LevelFor(Saver::GetInt("Experience"));
    // The last two levels are exempt from the cap.
    if (L + 1 == c.maxLevel || L == c.maxLevel) return NoAllStarCap;
    // The cap is one XP short of leaving the current stage group. With groups of 10 and no
    // all-star beaten, a is 10 and the cap is TotalAt(11) - 1, so level 11 stays out of reach; one
    // win moves it to the end of level 20.
    const int64_t a = (static_cast<int64_t>(Saver::GetInt("BeatAllStar")) + 1) * StageLevels();
    if (a < 1) return -1;
    if (a > c.maxLevel) return NoAllStarCap;
    return Clamp32(c.TotalAt(static_cast<int>(a) + 1) - 1);
}

// Exact equality is enough, because AddXP cuts the stored XP down to the cap itself.
bool Game::AtAllStarCap() const { return Saver::GetInt("Experience") == AllStarXPCap(); }

// The cap applies to the stored total and not just to the gain, so XP already above it drops to it
// even when Amount is 0. The sum is made in 64 bits and cannot overflow.
void Game::AddXP(int Amount) {
    const int64_t total = TotalExperience();
    const int64_t v = std::clamp<int64_t>(static_cast<int64_t>(Saver::GetInt("Experience")) + Amount, 0, total);
    // A damaged all-star count gives a cap below 0: XP never goes under 0 for it.
    const int64_t capped = std::max<int64_t>(0, std::min<int64_t>(v, AllStarXPCap()));
    Saver::Set("Experience", static_cast<int32_t>(capped));
    Saver::Save();
}

// ---- The purse

int32_t Game::PurseSum(int64_t current, int64_t Amount) {
    // The sum is formed in 64 bits and then passes through a float, which holds whole numbers
    // exactly up to 16777216; larger balances are stored as the nearest float.
    const float f = static_cast<float>(Clamp32(current + Amount));
    return static_cast<int32_t>(f);
}

int Game::GetCurrency(Curr Type) const {
    switch (Type) {
        // Gold lives under "Currency2" and diamonds under "Currency". AddCurrency uses the same
        // pairing, and the two must stay in step or the balances change places.
        case Curr::Gold: return Saver::GetInt("Currency2");
        case Curr::Diamonds: return Saver::GetInt("Currency");
    }
    return 0;
}

// A negative Amount spends. The balance stops at 0 without reporting a shortfall, so a caller has
// to check the price first.
void Game::AddCurrency(Curr Type, int Amount) {
    if (Type == Curr::Gold || Type == Curr::Diamonds) {
        const bool gold = Type == Curr::Gold;
        const int32_t v = PurseSum(GetCurrency(Type), Amount);
        Saver::Set(gold ? "Currency2" : "Currency", v);
        ui::SetText(gold ? "TickerCurrency2" : "TickerCurrency", text::FormatInt(v));
    }
    Saver::Save();
}

// Stores and shows the new count but, unlike AddCurrency, does not call Saver::Save itself;
// AddCareer does the same.
void Game::AddWeekly(int Amount) {
    const int32_t v = PurseSum(Saver::GetInt("WeeklyRewards"), Amount);
    Saver::Set("WeeklyRewards", v);
    ui::SetText("TickerWeekly", text::FormatInt(v));
}

void Game::AddCareer(int Amount) {
    const int32_t v = PurseSum(Saver::GetInt("CareerRewards"), Amount);
    Saver::Set("CareerRewards", v);
    ui::SetText("TickerCareer", text::FormatInt(v));
}

// The reward falls on the last level of each stage group: with groups of 10, levels 10 and 20 earn
// 5 and level 11 earns 0.
int Game::LevelUpCareerRewardsForLevel(int Lev) const { return Lev % StageLevels() == 0 ? 5 : 0; }

// ---- Prestige and the build grid

void Game::Prestige() {
    // Only the top level offers it; anything else would wipe a car and the stats for nothing.
    if (Level() != MaxLevel) {
        Log::Warning("Prestige refused below level " + std::to_string(MaxLevel));
        return;
    }
    // Empties one saved car per slot button.
    for (size_t i = 0; i < SlotsButtons.size(); ++i) Saver::Set("SlotData" + std::to_string(i), "");
    for (int t = 0; t < static_cast<int>(CraftTypes.size()); ++t) {
        const CraftType& type = CraftTypes[static_cast<size_t>(t)];
        const Groups g = type.UnlockGroup;
        // Only paid pieces with a stat category in these four groups are locked again; free pieces
        // and all other groups keep their state.
        if (g != Groups::Body && g != Groups::Engine && g != Groups::Wheels && g != Groups::Nitro) continue;
        for (int p = 0; p < static_cast<int>(type.Pieces.size()); ++p) {
            const CraftPiece& piece = type.Pieces[static_cast<size_t>(p)];
            if (piece.Cost != 0 && piece.StatCategory != StatNone) Saver::Set(PieceUnlockKey(t, p), false);
        }
    }
    Achievement("doaprestige", 100);
    // The count stops at 5, but a further prestige still performs the whole reset.
    Saver::Set("Prestige", Mathf::Clamp(Saver::GetInt("Prestige") + 1, 0, 5));
    Saver::Set("Experience", 0);
    Saver::Set("NeedToReportCarForGrid", 0);
    Saver::Set("BeatAllStar", 0);
    Saver::Save();
}

// Returns an index, not a count: with requirements 1, 5 and 10, level 7 opens two grids and gives
// 1. The list must be in ascending order, because the loop stops at the first requirement above
// the level.
int Game::HighestGrid(int Lev) const {
    Lev = Mathf::Clamp(Lev, 1, std::max(1, MaxLevel));
    int open = 0;
    for (int req : GridUnlockRequirements) {
        if (req > Lev) break;
        ++open;
    }
    return std::max(0, open - 1);
}

// ---- Reports to boards and achievements

void Game::Achievement(const std::string& id, float progress) {
    // Without a Menus instance the report is dropped silently.
    if (Menus* menus = Menus::Menu) menus->Achievement(id, progress);
}

void Game::Score(const std::string& board, int value) {
    if (Menus* menus = Menus::Menu) menus->Score(board, value);
}

// ---- The Play screen

int Game::WorldRank(int top3, float tuneWorldRank) {
    const int t = std::max(0, top3);  // a damaged count reads as none
    float r;
    // The rank improves in three bands as top-three finishes add up: a steep power curve up to 9,
    // then a line from about 29897 at 10 down to about 172 at 299, then a slow line from 70 at 300
    // that is held at 1 from 684 on.
    if (t <= 9) {
        r = std::pow(static_cast<float>(24 - t), 4.735f);
    } else if (t <= 299) {
        r = static_cast<float>(t - 9) * -102.854f + 30000.0f;
        r = r < 1 ? 1 : std::min(r, 1e10f);
    } else {
        r = static_cast<float>(t - 300) * -0.18f + 70.0f;
        r = r < 1 ? 1 : std::min(r, 99999.0f);
    }
    // The rank is cut to a whole number before the tunable scales it, then rounded.
    return Mathf::RoundToInt(static_cast<float>(ToInt(r)) * tuneWorldRank);
}

void Game::ShowPlay() {
    Menus::Sho("PlayMenu");
    const int level = Level();
    const int N = StageLevels();

    const int w = CurrentWorld();
    const int worlds = static_cast<int>(PlayWorldSprites.size());
    ui::SetText("PlayStageCurrentTitle", Loc::L("World" + std::to_string(w)));
    if (w >= 0 && w < worlds) ShowSprite("PlayStageCurrentImage", PlayWorldSprites[static_cast<size_t>(w)]);
    if (w + 1 < worlds) {
        Menus::Sho("PlayStageNextImage");
        ShowSprite("PlayStageNextImage", PlayWorldSprites[static_cast<size_t>(w + 1)]);
    } else {
        Menus::Hid("PlayStageNextImage");
    }
    // CurrentWorld may lie outside the sprite list, so the previous picture is checked against
    // both ends.
    if (w >= 1 && w - 1 < worlds) {
        Menus::Sho("PlayStagePreviousImage");
        ShowSprite("PlayStagePreviousImage", PlayWorldSprites[static_cast<size_t>(w - 1)]);
    } else {
        Menus::Hid("PlayStagePreviousImage");
    }

    // Levels count from 1, hence the - 1. With N = 10, level 13 gives place 2 in a stage starting
    // at 10: the boxes read 11 to 20 and the third is lit.
    const int inStage = (level - 1) % N;
    const int stageStart = (level - 1) / N * N;
    for (int i = 0;; ++i) {
        GameObject* box = UIObject("PlayStageLevelBox" + std::to_string(i));
        if (!box) break;
        if (CanvasGroup* g = box->GetComponent<CanvasGroup>()) g->alpha = i == inStage ? 1.0f : 0.3f;
        ui::SetText("PlayStageLevelNumber" + std::to_string(i), text::FormatInt(stageStart + i + 1));
    }

    // Starts from the regular layout on each call, so an all-star panel left from an earlier visit
    // disappears once the cap is lifted.
    Menus::Hid("PlayAllStar");
    Menus::Sho("PlayRegular");
    const bool english = Settings::Language == "English";
    if (level == MaxLevel) {
        ShowSprite("PlayProgressNextBox", PrestigeBoxSprite);
        ui::SetText("PlayStageProgressNextLevel", text::FormatInt(Saver::GetInt("Prestige") + 1));
        Menus::Sho("PlayPrestige");
        if (Saver::GetInt("Prestige") >= MaxPrestigeSkullBonus) ui::SetText("PlayPrestigeEarnValue", "");
    } else {
        ShowSprite("PlayProgressNextBox", LevelBoxSprite);
        Menus::Hid("PlayPrestige");
        ui::SetText("PlayStageProgressNextLevel", text::FormatInt(level + 1));
        if (AtAllStarCap()) {
            // The hint appears once; its flag is saved right away so that a restart does not bring
            // it back.
            if (english && !Saver::GetBoolean("AllStarTut")) {
                if (Menus* m = Menu.get()) m->Popup("Compete in an all star match with a maxed out car!");
                Saver::Set("AllStarTut", true);
                Saver::Save();
            }
            Menus::Sho("PlayAllStar");
            Menus::Hid("PlayRegular");
            ui::SetText("PlayAllStarRequirement", english ? "\xE2\x80\xA2 Place Top 3" : "\xE2\x80\xA2 " + Loc::L("Top 3"));
        }
    }

    SetScaleX("PlayStageProgressBar", LevelProgress());
    const int xp = Saver::GetInt("Experience");
    // Shows the XP gained within this level against the level's cost, not the overall total.
    ui::SetText("PlayStageProgressValue", text::FormatInt(xp - TotalExperienceAtLevel(level)) + "/" +
                                              text::FormatInt(ExperienceToCompleteLevel(level)) + " XP");

    ui::SetText("PlayStatWins", text::FormatInt(Saver::GetInt("FirstPlaces")));
    ui::SetText("PlayStatKills", text::FormatInt(Saver::GetInt("demolitions")));
    ui::SetText("PlayStatTop3", text::FormatInt(Saver::GetInt("StatTop3")));
    ui::SetText("PlayStatFinishes", text::FormatInt(Saver::GetInt("Finishes")));
    ui::SetText("PlayStatRank", text::FormatInt(WorldRank(Saver::GetInt("StatTop3"), TuneOrDefault("TuneWorldRank"))));

    Menus::Hid("PlayUpgrade");
    GameObject* prestige = UIObject("PlayPrestige");
    // The branch above has just set PlayPrestige by level, so the upgrade hint is left out while
    // prestige is on offer.
    if (!(prestige && prestige->activeSelf())) {
        const int diamonds = GetCurrency(Curr::Diamonds);
        bool affordable = false;
        // One locked body piece within the diamond balance is enough; the flag in the loop
        // condition ends the outer loop as well.
        for (int t = 0; t < static_cast<int>(CraftTypes.size()) && !affordable; ++t) {
            const CraftType& type = CraftTypes[static_cast<size_t>(t)];
            if (type.UnlockGroup != Groups::Body) continue;
            for (int p = 0; p < static_cast<int>(type.Pieces.size()); ++p) {
                const int cost = type.Pieces[static_cast<size_t>(p)].Cost;
                if (!PieceUnlocked(t, p) && cost <= diamonds) {
                    affordable = true;
                    break;
                }
            }
        }
        if (affordable) Menus::Sho("PlayUpgrade");
    }
}

Routine Game::EnableLevelUpMenuExit() {
    // The button works only after a second, provided that it was made non-interactable when the
    // menu opened.
    co_await WaitForSeconds(1);
    ui::SetInteractable("LevelUpMenuButton", true);
}
