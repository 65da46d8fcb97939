/*
 * Checks which crew icon a car gets for its tag and icon number, first with an empty icon list and
 * then with ten icons loaded.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ArenaFixture.h"
#include "engine/render/Sprite.h"

using namespace engine;

TEST_F(ArenaTest, CrewIconsAreClampedToTheListAndATaglessCarShowsNone) {
    auto none = std::make_shared<Sprite>();
    g->CrewIconNone = none;
    Game::ACreation car;
    car.ClanTag = "AS1";
    car.ClanIcon = 3;
    EXPECT_EQ(g->CrewIconFor(car), none) << "no icons loaded";
    for (int i = 0; i < 10; ++i) g->CrewIcons.push_back(std::make_shared<Sprite>());
    struct Case {
        const char* tag;
        int icon;
        int expected;  // -1: the no-crew icon
    };
    // Ten icons give indexes 0 to 9, so -7 becomes 0 and 999 becomes 9. The largest int guards
    // against overflow, and an empty tag wins over a valid icon number.
    const Case cases[] = {{"AS1", 3, 3}, {"AS1", -7, 0}, {"AS1", 999, 9}, {"AS1", 2147483647, 9}, {"", 3, -1}};
    for (const Case& c : cases) {
        car.ClanTag = c.tag;
        car.ClanIcon = c.icon;
        EXPECT_EQ(g->CrewIconFor(car), c.expected < 0 ? none : g->CrewIcons[static_cast<size_t>(c.expected)])
            << "tag '" << c.tag << "' icon " << c.icon;
    }
}
