// The results order and the place titles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "garage/Game.h"

using namespace engine;

namespace {

// The one-letter name doubles as the label that Names joins, so a whole order can be compared as a
// short string.
Game::ACreationPtr Car(const std::string& name, float finish, float damage) {
    auto c = std::make_shared<Game::ACreation>();
    c->Name = name;
    c->FinishTime = finish;
    c->StatDamageDealt = damage;
    return c;
}

std::string Names(const std::vector<Game::ACreationPtr>& list) {
    std::string s;
    for (const auto& c : list) s += c->Name;
    return s;
}

}  // namespace

TEST(ResultsOrder, CarsInPlayFirstThenLaterFinishesThenDamage) {
    // An infinite finish time marks a car still in play, so it sorts as later than any real
    // finish.
    const float inf = Mathf::Infinity;
    const auto a = Car("a", 10, 50), b = Car("b", inf, 5), c = Car("c", 20, 0), d = Car("d", inf, 9);
    // A negative result puts the first argument first.
    EXPECT_LT(Game::GameOverSort(*b, *a), 0) << "a car in play before a finished one";
    EXPECT_LT(Game::GameOverSort(*c, *a), 0) << "the later finish first";
    EXPECT_LT(Game::GameOverSort(*d, *b), 0) << "equal finish: more damage first";
    EXPECT_GT(Game::GameOverSort(*a, *c), 0);
    // d and b are in play, with damage 9 over 5; then finish 20 comes before 10, although a dealt
    // the most damage. A null left in the list would crash Names.
    EXPECT_EQ(Names(Game::GameOverOrder({a, b, nullptr, c, d})), "dbca") << "an empty slot is left out";
}

TEST(ResultsOrder, EqualCarsCompareEqualAndKeepSlotOrder) {
    const auto x = Car("x", 12, 7), y = Car("y", 12, 7), z = Car("z", 12, 7);
    EXPECT_EQ(Game::GameOverSort(*x, *y), 0);
    EXPECT_EQ(Game::GameOverSort(*y, *x), 0);
    // Both input orders are tried, since a tie broken by name would pass the first alone.
    EXPECT_EQ(Names(Game::GameOverOrder({x, y, z})), "xyz");
    EXPECT_EQ(Names(Game::GameOverOrder({z, y, x})), "zyx");
}

TEST(ResultsOrder, PlaceTitles) {
    const std::pair<int, const char*> english[] = {
        {1, "1st Place"}, {2, "2nd Place"}, {3, "3rd Place"}, {4, "4th place"}, {5, "5th place"}, {8, "8th place"}};
    for (const auto& [rank, title] : english) EXPECT_EQ(Game::GameOverPlaceTitle(rank, "English"), title);
    // Outside English the title is the bare number.
    EXPECT_EQ(Game::GameOverPlaceTitle(1, "German"), "1");
    EXPECT_EQ(Game::GameOverPlaceTitle(7, "Japanese"), "7");
}
