// The in-match display on a bare controller: counter pops, the health bar's flash and trail, and
// the damage numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ArenaFixture.h"
#include "engine/core/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

using namespace engine;

// Checks the match display without a played match. CounterPopScale is a plain function and is
// called directly, while the bar flash and the damage numbers are routines on the controller g,
// moved on by Engine::StepFrames. The routines find their cars through the shared Game::CData, so
// the slots and the car's fields have to be filled before a routine starts. The tests then steer a
// running routine by changing Dead or Health, or by destroying its text, between steps.
TEST(MatchDisplay, CounterPopSwellsToOnePointSixAndBackInHalfASecond) {
    struct Case {
        float f, scale;
    };
    // The pop rises in a straight line to 1.6 at f 0.5 and falls back the same way: f 0.25 is
    // halfway up, 1 + 0.6 x 0.5 = 1.3. The f of 1.2 checks that a late call holds at 1 and does
    // not sink below it.
    for (const Case c : {Case{0, 1}, Case{0.25f, 1.3f}, Case{0.5f, 1.6f}, Case{0.75f, 1.3f}, Case{1, 1}, Case{1.2f, 1}})
        EXPECT_NEAR(Game::CounterPopScale(c.f), c.scale, 1e-5f) << "f " << c.f;
}

TEST_F(ArenaTest, OneHealthBarFlashPerCarUntilItIsDemolished) {
    Game::CData.assign(2, nullptr);
    Game::CData[1] = std::make_shared<Game::ACreation>();
    Game::ACreation& car = Car(1);
    GameObject* barObj = GameObject::Create("HealthBar1");
    auto* bar = barObj->AddComponent<Image>();
    car.HealthBar = bar;
    car.Health = 0;
    // Every hit at no health asks for a flash; only the first one runs.
    for (int hit = 0; hit < 5; ++hit) g->StartNamed("FlashRedHealthBar", 1);
    EXPECT_TRUE(car.HealthBarFlashing);
    Color seen = Color::white();
    // The lowest green over 0.2 s is kept because the colour swings; a single sample might catch
    // it near white.
    for (int frame = 0; frame < 10; ++frame) {
        Engine::StepFrames(1, 0.02f);
        if (static_cast<Color>(bar->color).g < seen.g) seen = bar->color;
    }
    EXPECT_LT(seen.g, 0.5f) << "it flashes red";
    // Dead ends the routine on pure red. The flag has to drop too, or the later StartNamed would
    // be turned away as already flashing.
    car.Dead = true;
    Engine::StepFrames(2, 0.02f);
    EXPECT_EQ(static_cast<Color>(bar->color), Color(1, 0, 0, 1));
    EXPECT_FALSE(car.HealthBarFlashing);

    // Health back: white again, and a later hit can flash anew.
    car.Dead = false;
    g->StartNamed("FlashRedHealthBar", 1);
    EXPECT_TRUE(car.HealthBarFlashing);
    // Health is still 0 when the flash starts, so it does begin; raising it in mid-flash is what
    // ends it on white.
    car.Health = 0.5f;
    Engine::StepFrames(2, 0.02f);
    EXPECT_EQ(static_cast<Color>(bar->color), Color::white());
    g->StartNamed("FlashRedHealthBar", 7);  // no such car: nothing
}

TEST_F(ArenaTest, DamageNumberReadsTheAmountOrABangAndGoesAfterTwoSeconds) {
    Game::CData.assign(2, nullptr);
    for (auto& c : Game::CData) c = std::make_shared<Game::ACreation>();
    UseDamageNumberTemplate();
    GameObject* hit = GameObject::Create("Block");
    hit->transform()->SetPosition({3, 100, 4});

    Car(1).Health = 0.4f;
    // The block's transform is given, so the zero vector, which is only the fallback place, goes
    // unused. The second call passes no transform and lands on (1, 2, 3).
    g->StartCoroutine(g->ShowDamageText(1, 12.5f, hit->transform(), Vector3::zero()));
    Car(0).Health = 0;
    g->StartCoroutine(g->ShowDamageText(0, 3, nullptr, Vector3(1, 2, 3)));
    ASSERT_TRUE(g->DamageTextHolder);
    Transform* holder = g->DamageTextHolder->transform();
    // No frame has been stepped yet: both texts have to exist as soon as StartCoroutine returns.
    ASSERT_EQ(holder->childCount(), 2);
    auto* first = holder->GetChild(0)->GetComponent<engine::Text>();
    auto* second = holder->GetChild(1)->GetComponent<engine::Text>();
    EXPECT_EQ(first->text, "12") << "half to even";
    EXPECT_EQ(second->text, "!") << "no health left";
    EXPECT_EQ(static_cast<Color>(second->color), Color(1, 0, 0, 1)) << "the player's own damage in red";
    Engine::StepFrames(10, 0.02f);
    // Ten frames of 0.02 s make 0.2 s. The text starts 0.3 over the block at y 100 and climbs 0.6
    // a second, which gives 100.42.
    EXPECT_NEAR(holder->GetChild(0)->position().y, 100.3f + 0.6f * 0.2f, 0.05f) << "rises above the block";
    EXPECT_NEAR(holder->GetChild(1)->position().x, 1, 1e-4f) << "the fallback place";
    // Destroyed from outside: the routine just ends.
    Destroy(holder->GetChild(1)->gameObject());
    // Another 2 s on top of the 0.2 s already run takes the remaining text past its two-second
    // life.
    Engine::StepFrames(100, 0.02f);
    EXPECT_EQ(holder->childCount(), 0) << "gone after 2 s";
}
