// The experience curve and the build grid the level opens. Single precision throughout, as the
// curve's values are defined.
#include <string>

#include "engine/core/Math.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "garage/Game.h"
#include "services/ServerTunables.h"

using namespace engine;

namespace {

// Read without a log line: the curve is walked level by level, many times a screen.
float LateGameGrind() {
    if (auto it = Menus::Tunes.find("ScaleLateGameGrind"); it != Menus::Tunes.end()) return it->second;
    const ServerTunable* t = FindServerTunable("ScaleLateGameGrind");
    return t ? t->Default : 1.0f;
}

}  // namespace

int Game::ExperienceToCompleteLevel(int Lev) const {
    const float L = static_cast<float>(Lev);
    const float b = (L - 1) * 0.5f + 1;
    float cost;
    if (L <= LevelsPerBodyUpgrade * 10)
        cost = b * 350;
    else if (L <= LevelsPerBodyUpgrade * 20)
        cost = b * 800;
    else
        cost = static_cast<float>(Mathf::RoundToInt(b * 2000 * LateGameGrind()));
    return static_cast<int>(cost);
}

int Game::TotalExperienceAtLevel(int Lev) const {
    int total = 0;
    for (int k = 1; k < Lev && k < MaxLevel + 1; ++k) total += ExperienceToCompleteLevel(k);
    return total;
}

int Game::Level() const { return Level(Saver::GetInt("Experience")); }

int Game::Level(int Experience) const {
    int sum = 0;
    for (int L = 1; L <= MaxLevel; ++L) {
        sum += ExperienceToCompleteLevel(L);
        if (sum > Experience) return L;
    }
    return MaxLevel;
}

int Game::HighestGrid(int Lev) const {
    Lev = Mathf::Clamp(Lev, 1, MaxLevel);
    int count = 0;
    for (int need : GridUnlockRequirements) {
        if (need > Lev) break;
        ++count;
    }
    return count - 1;
}
