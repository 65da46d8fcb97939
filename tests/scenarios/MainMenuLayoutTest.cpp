// The main menu's controls lie inside the screen's safe area, and its hero picture clear of them,
// at every shape from a 4:3 tablet to a 21:9 phone.
#include <gtest/gtest.h>

#include <vector>

#include "engine/platform/Device.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "framework/Menus.h"
#include "framework/SafeArea.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

// Lays out the main menu in a new harness for each screen size and checks rectangles only, without
// drawing. The menu's buttons are first held to the safe area and a minimum width. The same
// buttons, joined by the level box, are then compared pair by pair with the two hero pictures,
// which may not overlap them.
TEST(MainMenuLayout, ButtonsStayInsideTheSafeAreaAndTheHeroClearOfThemAtEveryShape) {
    for (auto [w, h] : {std::pair{1024, 768}, std::pair{2048, 1536}, std::pair{1920, 1080}, std::pair{2400, 1080},
                        std::pair{2520, 1080}}) {
        GameHarness::Options options;
        options.width = w;
        options.height = h;
        GameHarness game(options);
        Menus::Sho("MainMenu");
        game.Step(2);
        GameObject* menu = game.Find("MainMenu");
        ASSERT_NE(menu, nullptr);
        // Screen rectangles depend on the root canvas size, so the roots are refreshed before
        // anything is measured.
        Canvas::UpdateRootRects();
        Rect safe = SafeArea::GetSafeArea();
        auto buttons = menu->GetComponentsInChildren<Button>();
        // Without a minimum count, an empty list would let the loop below pass without checking
        // anything.
        ASSERT_GE(buttons.size(), 4u) << w;
        for (Button* b : buttons) {
            auto* rect = dynamic_cast<RectTransform*>(b->transform());
            ASSERT_NE(rect, nullptr);
            Rect r = rect->GetScreenRect();
            EXPECT_GE(r.xMin(), safe.xMin() - 0.5f) << b->name() << " at " << w;
            EXPECT_LE(r.xMax(), safe.xMax() + 0.5f) << b->name() << " at " << w;
            EXPECT_GE(r.yMin(), safe.yMin() - 0.5f) << b->name() << " at " << w;
            EXPECT_LE(r.yMax(), safe.yMax() + 0.5f) << b->name() << " at " << w;
            EXPECT_GT(r.width, 40) << b->name();  // big enough to hit with a finger
        }
        std::vector<GameObject*> controls;
        for (Button* b : buttons) controls.push_back(b->gameObject());
        // The level box is added by name to the list gathered from buttons; a failed lookup is
        // caught by the null check in the loop below.
        controls.push_back(game.Find("MainLevelBox"));
        for (const char* picture : {"MainHeroCar", "MainHeroGlow"}) {
            GameObject* hero = game.Find(picture);
            ASSERT_NE(hero, nullptr) << picture;
            Rect p = dynamic_cast<RectTransform*>(hero->transform())->GetScreenRect();
            // The limit scales with the screen: above 216 pixels at height 1080, above 153.6 at
            // 768.
            EXPECT_GT(p.height, h / 5.0f) << picture << " at " << w;  // still a picture, not a speck
            for (GameObject* c : controls) {
                ASSERT_NE(c, nullptr);
                Rect r = dynamic_cast<RectTransform*>(c->transform())->GetScreenRect();
                // Two rectangles are apart when one ends before the other starts on either axis,
                // give or take half a pixel. A picture ending at x 500 clears a control starting
                // at 499.6, since 500 <= 500.1, but not one starting at 499 unless another side
                // separates them.
                bool apart = p.xMax() <= r.xMin() + 0.5f || r.xMax() <= p.xMin() + 0.5f || p.yMax() <= r.yMin() + 0.5f ||
                             r.yMax() <= p.yMin() + 0.5f;
                EXPECT_TRUE(apart) << picture << " over " << c->name << " at " << w << "x" << h;
            }
        }
    }
}
