// The framework's own level curve, kept in the save store; computed in floating point so that
// levels below the maximum do not all cost the same.
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/core/GameObject.h"
#include "framework/Menus.h"
#include "framework/Saver.h"

namespace {
// In the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4. Limits are
// tested before the cast, since converting an out-of-range double is undefined.
int RoundHalfEven(double value) {
    if (!std::isfinite(value)) return 0;
    double r = std::nearbyint(value);
    if (r >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (r <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int>(r);
}

int ClampToInt(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int>(value);
}
}  // namespace

int Menus::Experience() { return Saver::GetInt(kExperienceKey); }

void Menus::SetExperience(int exp) { Saver::SetInt(kExperienceKey, static_cast<int32_t>(exp)); }

// Gives the cost of this one level, not a running total. With the power curve, level 1 costs 150
// and level 2 costs 439.
int Menus::ExperienceForCompletingLevel(int level) const {
    if (ExperienceFunction != 0)
        return level < 1 ? 0 : RoundHalfEven(150.0 * std::pow(static_cast<double>(level), 1.55));
    if (level == 1) return kFactor * 5;
    if (level == 99) return kFactor * 10000;
    if (kMaxLevel == 0) return 0;
    // Scales the level so that kMaxLevel maps to 10; there the formula gives 15000 - 9000 = 6000,
    // times kFactor.
    double b = static_cast<double>(level) / kMaxLevel * 10.0;
    return RoundHalfEven((150.0 * b * b - 9.0 * b * b * b) * kFactor);
}

// Adds up level costs until they exceed the experience. On the power curve 149 is still level 1,
// 150 is level 2 and 589 is level 3.
int Menus::Level() const {
    const int64_t exp = Experience();
    int64_t sum = 0;
    for (int level = 1; level <= kMaxLevel; ++level) {
        sum += ExperienceForCompletingLevel(level);
        if (exp < sum) return level;
    }
    return kMaxLevel;
}

int Menus::TotalExperienceAtLevel(int level) const {
    int64_t sum = 0;
    for (int below = 1; below < level; ++below) sum += ExperienceForCompletingLevel(below);
    return ClampToInt(sum);
}

float Menus::Progress() const {
    const int level = Level();
    if (level >= kMaxLevel) return 1;
    const int cost = ExperienceForCompletingLevel(level);
    if (cost <= 0) return 1;
    // With 300 experience on the power curve, level 2 is (300 - 150) / 439, about 0.34 done.
    return static_cast<float>(static_cast<double>(Experience() - TotalExperienceAtLevel(level)) / cost);
}

int Menus::AddExperience(int amount) {
    const int before = Level();
    const int total = ClampToInt(static_cast<int64_t>(Experience()) + amount);
    SetExperience(total);
    const int after = Level();
    // Gaining several levels at once sends one message, carrying the final level.
    if (after > before && gameObject()) gameObject()->SendMessage("GainedLevel", after, false);
    return total;
}
