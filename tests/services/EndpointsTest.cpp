// The endpoint index: one row per script the client calls, and the addresses built from it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "framework/Menus.h"
#include "services/App.h"
#include "services/ServerEndpoints.h"

namespace {

// Only addresses are built here and nothing is sent. The base addresses and the system name are
// static members, so the test sets its own values and puts them back at the end.
TEST(EndpointsTest, EveryScriptOnceWithItsAddress) {
    const std::string savedName = App::SystemName;
    Menus::ServerBaseURL = "https://game.example/System/";
    Menus::AdServiceBaseURL = "https://ads.example/";
    App::SystemName = "Blockbout";

    std::set<std::string_view> names;
    int crew = 0;
    for (const ServerEndpoint& e : ServerEndpoints) {
        SCOPED_TRACE(std::string(e.Script));
        EXPECT_TRUE(names.insert(e.Script).second);
        // The pointers are compared, so the lookup has to return the row inside the table. That
        // needs the loop variable to be a reference; a copy would have another address.
        EXPECT_EQ(FindServerEndpoint(e.Script), &e);
        EXPECT_GT(e.TimeLimit, 0);
        // The comparison adds 1 or 0 for each row. Two message scripts belong to the crew group
        // although their names lack the prefix.
        crew += e.Script.starts_with("Crew") || e.Script == "GetMessages.php" || e.Script == "SendMessage.php";
    }
    EXPECT_EQ(crew, 12);
    EXPECT_EQ(FindServerEndpoint("nothing.php"), nullptr);

    struct Case {
        std::string_view script;
        std::string url;
    };
    // The cases cover the three address forms: inside the product's folder, directly under the
    // server's base, and under the ad service's base.
    for (const Case& c : {Case{"checkUnlocks.php", "https://game.example/System/Blockbout/checkUnlocks.php"},
                          Case{"CrewAdvance.php", "https://game.example/System/Blockbout/CrewAdvance.php"},
                          Case{"Soards.php", "https://game.example/System/Soards.php"},
                          Case{"Boards.php", "https://game.example/System/Boards.php"},
                          Case{"getconfig/pubvendors", "https://ads.example/getconfig/pubvendors"}}) {
        SCOPED_TRACE(std::string(c.script));
        const ServerEndpoint* e = FindServerEndpoint(c.script);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(ServerEndpointURL(*e), c.url);
    }
    EXPECT_EQ(FindServerEndpoint("getconfig/pubvendors")->TimeLimit, 10);

    // The other edition has no system name: its scripts sit in an empty folder.
    App::SystemName = "";
    // The empty folder name leaves two slashes in a row, and this exact form is what the builder
    // returns.
    EXPECT_EQ(ServerEndpointURL(*FindServerEndpoint("firstScript.php")),
              "https://game.example/System//firstScript.php");

    App::SystemName = savedName;
    Menus::ServerBaseURL.clear();
    Menus::AdServiceBaseURL.clear();
}

}  // namespace
