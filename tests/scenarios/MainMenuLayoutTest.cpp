// The main menu's controls lie inside the screen's safe area on a 16:9 and a 20:9 phone.
#include <gtest/gtest.h>

#include "engine/platform/Device.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "framework/Menus.h"
#include "framework/SafeArea.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

TEST(MainMenuLayout, ButtonsStayInsideTheSafeAreaAtBothScreenShapes) {
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{2400, 1080}}) {
        GameHarness::Options options;
        options.width = w;
        options.height = h;
        GameHarness game(options);
        Menus::Sho("MainMenu");
        game.Step(2);
        GameObject* menu = game.Find("MainMenu");
        ASSERT_NE(menu, nullptr);
        Canvas::UpdateRootRects();
        Rect safe = SafeArea::GetSafeArea();
        auto buttons = menu->GetComponentsInChildren<Button>();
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
    }
}
