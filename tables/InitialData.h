#pragma once
// The compiled-in texts of the built-in tables (tables/InitialData.cpp, written by
// tools/tables_gen). Initial copies them into its tables on first use.
#include <array>
#include <cstddef>

namespace initial_data {

constexpr std::array<int, 6> kBossGroupSizes{39, 49, 52, 30, 29, 17};
constexpr std::array<int, 6> kMinionGroupSizes{166, 157, 157, 127, 98, 38};
constexpr std::size_t kChapterCount = 53;
constexpr std::size_t kBossCount = 216;
constexpr std::size_t kMinionCount = 743;

extern const char* const kPlayerNames;
extern const char* const kMonsterData;
extern const char* const kChapterNames[kChapterCount];
extern const char* const kBossNames[kBossCount];
extern const char* const kMinionNames[kMinionCount];

}  // namespace initial_data
