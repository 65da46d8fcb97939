// The recorded opponent's controls replayed from its action log.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "framework/Menus.h"
#include "tests/arena/ArenaFixture.h"

using namespace engine;

TEST_F(ArenaTest, SimMatchReplaysTheRecordedControlsWithTheirWaits) {
    LogCapture log;
    Menus::MatchActionOpp = "w,d,0.5,,l,x,0.2,,s,d,0,,w,u,1,,bad,,r,x,1";
    g->OpponentA = g->OpponentD = true;
    g->StartCoroutine(g->SimMatch());
    EXPECT_TRUE(g->OpponentW) << "the first entry at once";
    EXPECT_FALSE(g->OpponentA);
    EXPECT_FALSE(g->OpponentD);
    EXPECT_EQ(g->OpponentDirection, 0);
    Steps(27);  // 0.54 s
    EXPECT_EQ(g->OpponentDirection, -1);
    EXPECT_FALSE(g->OpponentS);
    Steps(11);  // 0.76 s: "s" then "w" up, the "s" entry waits nothing
    EXPECT_TRUE(g->OpponentS);
    EXPECT_FALSE(g->OpponentW);
    Steps(51);  // 1.78 s
    EXPECT_EQ(g->OpponentDirection, 1) << "the malformed entry is skipped";
    EXPECT_TRUE(log.Contains(LogType::Warning, "\"bad\""));
    Menus::MatchActionOpp.clear();
}
