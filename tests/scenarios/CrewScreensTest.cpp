// The crew screen against the stand-in server in strict mode: the crew check, the join list,
// the invite-code search, joining and founding a crew.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/net/HttpRequest.h"
#include "engine/platform/Device.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextLayout.h"
#include "engine/ui/Toggle.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/SafeArea.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "garage/Game.h"
#include "protocol/Wire.h"
#include "server/Server.h"
#include "tests/harness/GameHarness.h"
#include "tests/support/ScriptedServer.h"

using namespace engine;

#include "tests/scenarios/CrewFixture.h"

// Walks a first visit with no crew and an empty server: the hint comes first, then the crew check
// and the list request, and the empty list ends on the create tab. The second half shows that the
// check depends on elapsed time, not on how often the screen is opened.
TEST_F(CrewScenario, HintOnceNoCrewsOpensTheCreateTabAndTheCheckWaitsAMinute) {
    // Created before Boot, so the final loop over its entries covers startup as well as the crew
    // screen.
    LogCapture log;
    Boot();
    ASSERT_TRUE(game->Press("MainCrew"));
    EXPECT_TRUE(game->IsShown("CrewMenu"));
    EXPECT_FALSE(game->IsShown("MainMenu"));
    EXPECT_EQ(PopupText(), kHint);
    // The flag is already saved while the hint is still open, so the hint counts as seen without
    // waiting for its popup to be closed.
    EXPECT_TRUE(Saver::GetBoolean("CrewTut"));
    ClosePopup();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(PopupText(), "No available clans. Create your own!");
    EXPECT_TRUE(game->IsShown("CrewOutMenu"));
    EXPECT_TRUE(game->IsShown("CrewCreateMenu"));
    EXPECT_FALSE(game->IsShown("CrewJoinMenu"));
    EXPECT_FALSE(game->IsShown("CrewJoinRow"));
    EXPECT_EQ(Saver::GetInt("CrewID"), 0);
    // A player without a crew still receives a token from the check; only the crew number stays 0.
    EXPECT_FALSE(Saver::Get("Secret").empty());
    ClosePopup();

    // Back and in again within a minute: no hint and no second check.
    ASSERT_TRUE(game->Press("CrewBack"));
    EXPECT_TRUE(game->IsShown("MainMenu"));
    ASSERT_TRUE(game->Press("MainCrew"));
    game->StepSeconds(1);
    EXPECT_FALSE(game->IsShown("Popup"));
    EXPECT_TRUE(game->IsShown("CrewOutMenu"));
    // Still one request: reopening went straight to the out-of-crew panel on what the first check
    // had found.
    EXPECT_EQ(game->server()->RequestCount("CrewCheck.php"), 1);
    ASSERT_TRUE(game->Press("CrewBack"));
    // Sixty more seconds, on top of the one already stepped, carry the timer past the minute, so
    // the next opening has to send request number two.
    game->StepSeconds(60);
    ASSERT_TRUE(OpenCrewScreen());
    EXPECT_EQ(game->server()->RequestCount("CrewCheck.php"), 2);
    for (const LogEntry& e : log.entries()) EXPECT_NE(e.type, LogType::Error) << e.text;
}

// The hint belongs to English. In another language the seen flag must stay unset too, so the hint
// is not used up by a visit that did not show it.
TEST_F(CrewScenario, NoHintOutsideEnglish) {
    GameHarness::Options o = Strict();
    o.language = "French";
    Boot(o);
    ASSERT_TRUE(OpenCrewScreen());
    EXPECT_NE(PopupText(), kHint);
    EXPECT_FALSE(Saver::GetBoolean("CrewTut"));
}

TEST_F(CrewScenario, FoundingSavesTheCrewAndOpensTheInCrewPanel) {
    Boot();
    // Marks the hint as seen, so that the first popup comes from the crew list and not from the
    // hint. The later scenarios that use the real server do the same.
    Saver::Set("CrewTut", true);
    ASSERT_TRUE(OpenCrewScreen());
    ClosePopup();  // no crews yet: the create tab
    ASSERT_TRUE(game->IsShown("CrewCreateMenu"));
    EXPECT_FALSE(Interactable("CrewCreateButton"));
    EXPECT_FALSE(Interactable("CrewCreateTag"));
    // Two corrections at once: the double blank shrinks to one and the exclamation mark is
    // dropped. The accepted name is what opens the tag field, which was locked just above.
    Type("CrewCreateName", "Road  Kings!");
    EXPECT_EQ(FieldText("CrewCreateName"), "Road Kings");
    EXPECT_TRUE(Interactable("CrewCreateTag"));
    Type("CrewCreateTag", "rk1");
    EXPECT_EQ(FieldText("CrewCreateTag"), "RK1");
    // The tag is also drawn on the icon preview, so the preview has to follow the corrected text
    // and not the typed lower case.
    EXPECT_EQ(game->TextOf("CrewCreateIconTag"), "RK1");
    EXPECT_TRUE(Interactable("CrewCreateButton"));
    Type("CrewCreateMotto", "Go fast");
    ASSERT_TRUE(game->Press("CrewCreateIcon"));
    EXPECT_TRUE(game->IsShown("CrewChooseIconMenu"));
    // A copied icon button calls with its own number and closes the chooser.
    ASSERT_TRUE(game->Press("CrewChooseIconButton12"));
    EXPECT_FALSE(game->IsShown("CrewChooseIconMenu"));
    EXPECT_EQ(g->CrewCreateIconIndex, 12);

    ASSERT_TRUE(game->Press("CrewCreateButton"));
    // The reply takes some frames to arrive, so the test steps until the panel appears instead of
    // assuming a fixed delay.
    ASSERT_TRUE(game->StepUntil([&] { return game->IsShown("CrewInMenu"); }));
    EXPECT_FALSE(game->IsShown("CrewOutMenu"));
    EXPECT_TRUE(game->IsShown("CrewMineMenu"));
    // The number is given by the server, so only its sign is checked; 0 is the value for a player
    // without a crew.
    EXPECT_GT(Saver::GetInt("CrewID"), 0);
    EXPECT_EQ(Saver::Get("CrewName"), "Road Kings");
    EXPECT_EQ(Saver::Get("CrewTag"), "RK1");
    EXPECT_EQ(Saver::GetInt("CrewIcon"), 12);
    EXPECT_EQ(Saver::GetInt("CrewMembers"), 1);
    EXPECT_EQ(Saver::Get("CrewInviteCode").size(), 8u);
    // The motto and the admin flag are read from the crew in memory, whereas the fields above are
    // read from the saved keys. Founding has to fill both.
    EXPECT_EQ(g->YourCrew.Motto, "Go fast");
    EXPECT_TRUE(g->YourCrew.IsAdmin);
    EXPECT_EQ(game->server()->RequestCount("CrewCreate.php"), 1);
}

TEST_F(CrewScenario, AnotherDevicesPublicCrewIsJoinedFromRowZero) {
    Boot();
    Saver::Set("CrewTut", true);
    // The motto is written like a rich-text size tag on purpose; the glyph check further down
    // depends on it.
    const std::vector<std::string> crew = Found("other_1", "Iron Wheels", "IW1", false, "<size=300>x");
    // The record's pieces are read by index afterwards, so a short record must stop the test here.
    ASSERT_GE(crew.size(), 14u);
    ASSERT_TRUE(OpenCrewScreen());
    ASSERT_TRUE(game->IsShown("CrewJoinMenu"));
    EXPECT_TRUE(g->JoinCrewRows[0]->activeSelf());
    // One crew fills one row. Rows without an entry must be switched off, or a player could tap a
    // leftover.
    for (size_t i = 1; i < g->JoinCrewRows.size(); ++i) EXPECT_FALSE(g->JoinCrewRows[i]->activeSelf()) << i;
    EXPECT_EQ(g->JoinCrewNames[0]->text, "Iron Wheels");
    EXPECT_EQ(g->JoinCrewMembers[0]->text, "1/20");
    EXPECT_EQ(g->JoinCrewTags[0]->text, "IW1");

    // The motto's tag-like text stays text at the row's own size.
    game->Step(2);
    Text* top = g->JoinCrewTops[0].get();
    EXPECT_NE(top->text.find("size=300"), std::string::npos);
    const TextLayout& layout = top->layout();
    // Without this the glyph loop would pass on an empty layout and prove nothing.
    ASSERT_FALSE(layout.glyphs.empty());
    // If the motto were parsed as markup, its glyphs would carry size 300 and not the font size of
    // the row.
    for (const LaidGlyph& glyph : layout.glyphs) EXPECT_EQ(glyph.face.size, top->fontSize);

    TapJoinRow(0);
    ASSERT_TRUE(game->StepUntil([&] { return game->IsShown("CrewInMenu"); }));
    EXPECT_EQ(Saver::GetInt("CrewID"), text::ParseIntOr(crew[0], -1));
    // The founder and the player who just joined make two, so the crew read after joining already
    // counts the newcomer.
    EXPECT_EQ(g->YourCrew.Members.size(), 2u);
    EXPECT_FALSE(g->YourCrew.IsAdmin);
    EXPECT_EQ(g->YourCrew.AdminName, "Lord other_1");
}

// Guards the index that each copied row hands to its button. If the copies kept the number of row
// 0, the tap would still join a crew, just the wrong one, so the test compares crew numbers and
// not only panels.
TEST_F(CrewScenario, ACopiedRowJoinsItsOwnEntry) {
    Boot();
    Saver::Set("CrewTut", true);
    for (int i = 0; i < 5; ++i) Found("other_" + std::to_string(i), "Crew Number " + std::to_string(i), "C" + std::to_string(i) + "X", false);
    ASSERT_TRUE(OpenCrewScreen());
    ASSERT_TRUE(g->ListedCrews);
    ASSERT_EQ(g->ListedCrews->size(), 5u);
    // Read from the list on screen, so the expectation does not depend on the order in which the
    // server returns the five crews.
    const int third = (*g->ListedCrews)[3].ID;
    TapJoinRow(3);
    ASSERT_TRUE(game->StepUntil([&] { return game->IsShown("CrewInMenu"); }));
    EXPECT_EQ(game->server()->RequestCount("CrewJoin.php"), 1);
    EXPECT_EQ(Saver::GetInt("CrewID"), third);
}

TEST_F(CrewScenario, InviteCodesFindPrivateCrewsAndUnknownCodesBringTheListBack) {
    Boot();
    Saver::Set("CrewTut", true);
    Found("other_pub", "Open Road", "OPN", false);
    const std::vector<std::string> hidden = Found("other_priv", "Secret Garage", "SGR", true);
    ASSERT_GE(hidden.size(), 14u);
    ASSERT_TRUE(OpenCrewScreen());
    // The private crew exists by now too, yet the first row is the public one; the private one has
    // to be reached by its code.
    ASSERT_EQ(g->JoinCrewNames[0]->text, "Open Road");
    EXPECT_FALSE(Interactable("CrewJoinSearchButton"));

    // The code field keeps letters and digits; eight of them unlock the search.
    Type("CrewJoinSearchInput", "zz-zz12");
    // Dropping the hyphen leaves six characters, two short of a full code. Search therefore stays
    // locked while cancel is already open, since the field has text in it.
    EXPECT_EQ(FieldText("CrewJoinSearchInput"), "zzzz12");
    EXPECT_FALSE(Interactable("CrewJoinSearchButton"));
    EXPECT_TRUE(Interactable("CrewJoinSearchCancel"));
    Type("CrewJoinSearchInput", "zzzz1234");
    EXPECT_TRUE(Interactable("CrewJoinSearchButton"));
    ASSERT_TRUE(game->Press("CrewJoinSearchButton"));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(PopupText(), Loc::L("NoCode"));
    // Makes sure the lookup gave a real text: if it returned its own key, the comparison above
    // would pass without any translation.
    EXPECT_NE(PopupText(), "NoCode");
    ClosePopup();
    EXPECT_TRUE(game->IsShown("CrewOutMenu"));
    // The failed search must leave the public list in the rows, with the search flag off, so the
    // player can go on choosing.
    EXPECT_EQ(g->JoinCrewNames[0]->text, "Open Road");
    EXPECT_FALSE(g->ViewingSearchResults);

    std::string lower = hidden[5];
    // The code is sent in lower case to show that the search ignores case. The cast to unsigned
    // char is needed because tolower is undefined for negative values other than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Type("CrewJoinSearchInput", lower);
    ASSERT_TRUE(game->Press("CrewJoinSearchButton"));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(g->ViewingSearchResults);
    EXPECT_EQ(g->JoinCrewNames[0]->text, "Secret Garage");
    // Row 1 is off because the search result replaces the public list and is not added to it.
    EXPECT_FALSE(g->JoinCrewRows[1]->activeSelf());
    // Joined with the searched code.
    TapJoinRow(0);
    ASSERT_TRUE(game->StepUntil([&] { return game->IsShown("CrewInMenu"); }));
    EXPECT_EQ(Saver::Get("CrewName"), "Secret Garage");
}

TEST_F(CrewScenario, AFullCrewRefusesAndTheListStaysUsable) {
    Boot();
    Saver::Set("CrewTut", true);
    const std::vector<std::string> crew = Found("lead", "Packed House", "PKD", true);
    ASSERT_GE(crew.size(), 14u);
    // Nineteen joins plus the founder fill the crew to 20. rfind with position 0 tests whether the
    // reply starts with "1:", the mark of success, so a failed join stops the setup at once.
    for (int i = 1; i < 20; ++i) ASSERT_EQ(Join("m" + std::to_string(i), crew[0], crew[5]).rfind("1:", 0), 0u);
    ASSERT_TRUE(OpenCrewScreen());
    ClosePopup();  // no public crew with room
    // With no public crew to list, the screen opened on the create tab, so the join tab must be
    // chosen before the search field can be used.
    ASSERT_TRUE(game->Press("CrewOutTab0"));
    Type("CrewJoinSearchInput", crew[5]);
    ASSERT_TRUE(game->Press("CrewJoinSearchButton"));
    ASSERT_TRUE(Settle());
    // A full crew is still found by its code; the refusal comes only when the player tries to
    // join.
    EXPECT_EQ(g->JoinCrewMembers[0]->text, "20/20");
    TapJoinRow(0);
    ASSERT_TRUE(game->StepUntil([&] { return game->IsShown("Popup"); }));
    EXPECT_EQ(PopupText(), "This clan is full");
    // The wheel must go and the panel must come back after a refusal, or the player would be stuck
    // on a loading screen.
    EXPECT_FALSE(game->IsShown("CrewLoadingWheel"));
    EXPECT_TRUE(game->IsShown("CrewOutMenu"));
    EXPECT_EQ(Saver::GetInt("CrewID"), 0);
}


// Each reply gets its own error code, and none may touch the saved crew. The token follows a
// separate rule: "0:" and "00:" replies still store theirs, while the other cases leave the old
// one.
TEST_F(CrewCheckReplies, UnreadableRepliesShowTheirCodeAndLockTheCheckForFiveSeconds) {
    struct Case {
        std::string reply;
        std::string code;
        std::string secret;  // "" when the token stays as it was
    };
    std::string badIcon = kRecord;
    // Swaps the four characters ";12;" for ";1x;", keeping the field count, so only the number
    // parsing can refuse the record. If the record had no such field, replace would throw and the
    // test would fail loudly.
    badIcon.replace(badIcon.find(";12;"), 4, ";1x;");
    const Case cases[] = {
        {"<html>oops</html>", "01", ""},
        {"0:tokA", "A1", "tokA"},
        {"00:tokB", "A2", "tokB"},
        {"2:tokC", "1", ""},
        {"1:" + kRecord, "1", ""},            // no token: the record is not taken as one
        {"1:" + badIcon + ":tokD", "1", ""},  // a non-integer field refuses the whole record
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // Known values are written again for each case, so a change made by one reply cannot hide
        // in the next. The explicit std::string keeps the literal from converting to bool.
        Saver::Set("Secret", std::string("kept"));
        Saver::Set("CrewID", 5);
        Saver::Set("CrewTag", std::string("OLD"));
        Check(c.reply);
        EXPECT_EQ(PopupText(), FormatPopup(c.code));
        EXPECT_FALSE(game->IsShown("CrewOutMenu"));
        EXPECT_FALSE(game->IsShown("CrewInMenu"));
        EXPECT_EQ(Saver::Get("Secret"), c.secret.empty() ? "kept" : c.secret);
        EXPECT_EQ(Saver::GetInt("CrewID"), 5);
        EXPECT_EQ(Saver::Get("CrewTag"), "OLD");
        // The check is allowed once this timer reaches 60, so setting it to 55 leaves five seconds
        // to wait. The two board timers are set back in the same way.
        EXPECT_EQ(g->TimeSinceLastCrewButton, 55);
        EXPECT_EQ(g->LastConquestBoardUpdate, 55);
        EXPECT_EQ(g->LastCareerBoardUpdate, 55);
        ClosePopup();
        // Five seconds later the check may go again.
        game->StepSeconds(5.5f);
    }
}

// Here the request itself fails with status 500, so the popup carries no reply code, but the timer
// is set to 55 just as for an unreadable reply.
TEST_F(CrewCheckReplies, ALostConnectionShowsTheConnectionPopupAndRetriesAfterFiveSeconds) {
    scripted.Answer(ScriptedServer::GamePath("CrewCheck.php"), "", 500);
    ASSERT_TRUE(game->Press("MainCrew"));
    ASSERT_TRUE(game->StepUntil([&] { return game->IsShown("Popup"); }));
    EXPECT_EQ(PopupText(), "Error. " + Loc::L("TryLater") + ".");
    EXPECT_EQ(g->TimeSinceLastCrewButton, 55);
    ClosePopup();
    // The baseline is taken after the failure, so the comparisons below count only new requests,
    // however many the failed attempt took.
    const int sent = scripted.Arrived(ScriptedServer::GamePath("CrewCheck.php"));
    ASSERT_TRUE(game->Press("CrewBack"));
    ASSERT_TRUE(game->Press("MainCrew"));
    // The timer stands near 56 here, still short of 60, so this second opening must not send
    // anything.
    game->StepSeconds(1);
    EXPECT_EQ(scripted.Arrived(ScriptedServer::GamePath("CrewCheck.php")), sent);
    ASSERT_TRUE(game->Press("CrewBack"));
    // One second and then four and a half bring the timer from 55 to about 60.5, just past the
    // limit.
    game->StepSeconds(4.5f);
    ASSERT_TRUE(game->Press("MainCrew"));
    ASSERT_TRUE(game->StepUntil([&] { return scripted.Arrived(ScriptedServer::GamePath("CrewCheck.php")) > sent; }));
}

// Reads a member's reply and then a "-1" reply in the same session, so the second one has real
// crew data to clear away.
TEST_F(CrewCheckReplies, MembersAndCrewlessPlayersAreStoredAsTheReplySays) {
    Check("1:" + kRecord + ":tokM");
    EXPECT_TRUE(game->IsShown("CrewInMenu"));
    EXPECT_EQ(Saver::Get("Secret"), "tokM");
    EXPECT_EQ(Saver::GetInt("CrewID"), 77);
    EXPECT_EQ(Saver::Get("CrewTag"), "RK1");
    EXPECT_EQ(Saver::GetInt("WeeklyRewards"), 9);
    EXPECT_EQ(Saver::GetInt("CareerRewards"), 100);
    EXPECT_EQ(Saver::GetInt("CrewLeague"), 2);
    EXPECT_EQ(game->TextOf("TickerWeekly"), "9");
    EXPECT_EQ(g->ConquestSecondsRemaining, 3600);

    // Removed from the crew elsewhere: the crew keys go, the car loses its tag.
    g->TimeSinceLastCrewButton = 60;
    ASSERT_TRUE(game->Press("CrewBack"));
    // "-1" means no crew, yet its token is stored like a member's. The saved crew keys fall back
    // to 0 or empty text.
    Check("-1:tokN");
    EXPECT_EQ(Saver::Get("Secret"), "tokN");
    EXPECT_EQ(Saver::GetInt("CrewID"), 0);
    EXPECT_EQ(Saver::GetInt("CrewMembers"), 0);
    EXPECT_EQ(Saver::Get("CrewTag"), "");
    EXPECT_EQ(g->CrewMembers, 2);  // the last crew read stays in memory
    ASSERT_TRUE(game->StepUntil([&] { return game->IsShown("CrewCreateMenu"); }));
}

TEST_F(CrewCheckReplies, JoinListsSearchesAndTheirErrors) {
    // A join row can be pressed before any list arrived: nothing is sent.
    g->JoinCrewButton(0);
    // Two frames give a wrongly sent request time to arrive before the count is checked.
    game->Step(2);
    EXPECT_EQ(scripted.Arrived(ScriptedServer::GamePath("CrewJoin.php")), 0);

    // Slots are split by "~" and the middle one is just "0". Rows keep the slot's position, so Ann
    // is row 0, Bob is row 2 and row 1 stays empty; closing the gap would make a tap join the
    // wrong crew.
    scripted.Answer(ScriptedServer::GamePath("CrewUnfilled.php"),
                    "Ann;Alpha;3;1;AAA;;11;0;5,50~0~Bob;Beta;4;2;BBB;M;12;0;6,60");
    Check("-1:tok");
    ASSERT_TRUE(game->IsShown("CrewJoinMenu"));
    EXPECT_TRUE(g->JoinCrewRows[0]->activeSelf());
    EXPECT_FALSE(g->JoinCrewRows[1]->activeSelf());  // an empty slot shows no row
    EXPECT_TRUE(g->JoinCrewRows[2]->activeSelf());
    EXPECT_FALSE(g->JoinCrewRows[3]->activeSelf());
    // Ann's motto is empty, so the header ends after her name with no trailing separator.
    EXPECT_EQ(g->JoinCrewTops[0]->text, "(AAA) " + Loc::L("Lord") + " Ann");
    // Row 1 is hidden, but its handler can still be called directly; it must find the empty slot
    // and send nothing.
    g->JoinCrewButton(1);
    game->Step(2);
    EXPECT_EQ(scripted.Arrived(ScriptedServer::GamePath("CrewJoin.php")), 0);

    // An empty search reply is not "no such code".
    scripted.Answer(ScriptedServer::GamePath("CrewSearch.php"), "");
    Type("CrewJoinSearchInput", "ABCD1234");
    ASSERT_TRUE(game->Press("CrewJoinSearchButton"));
    ASSERT_TRUE(game->StepUntil([&] { return game->IsShown("Popup"); }));
    EXPECT_EQ(PopupText(), FormatPopup("2"));
    ClosePopup();

    // Joining answers "-1" and an unreadable reply with their codes.
    g->TimeSinceLastCrewButton = 60;
    ASSERT_TRUE(game->Press("CrewBack"));
    Check("-1:tok");
    // The first element spells out its pair type so that the others can be plain braces. "1" and
    // "1:short" both claim success without a readable crew, so they share code 4.
    for (const auto& [reply, code] : {std::pair<std::string, std::string>{"-1", "3"}, {"1", "4"}, {"1:short", "4"}}) {
        scripted.Answer(ScriptedServer::GamePath("CrewJoin.php"), reply);
        ASSERT_TRUE(game->IsShown("CrewOutMenu")) << reply;
        TapJoinRow(2);
        ASSERT_TRUE(game->StepUntil([&] { return game->IsShown("Popup"); })) << reply;
        EXPECT_EQ(PopupText(), FormatPopup(code));
        ClosePopup();
        game->StepSeconds(5.5f);
        ASSERT_TRUE(game->Press("CrewBack"));
        // Each pass ends with a fresh check, which brings the join list back for the next tap on
        // row 2.
        Check("-1:tok");
    }
    const auto joins = scripted.Requests(ScriptedServer::GamePath("CrewJoin.php"));
    // Exactly three, one for each reply in the loop; the presses on the unlisted and the empty row
    // added none.
    ASSERT_EQ(joins.size(), 3u);
    // The listed crew's identifier and the search field's text as the code.
    auto field = [&](const char* name) {
        auto it = joins[0].params.find(name);
        // A parameter that was not sent reads as "(none)", which keeps it apart from one sent
        // empty. The InviteCode check needs that difference.
        return it == joins[0].params.end() ? std::string("(none)") : it->second;
    };
    EXPECT_EQ(field("CrewID"), "12");
    EXPECT_EQ(field("InviteCode"), "");  // the join list emptied the search field
    EXPECT_EQ(field("HearthName"), "gkxx");
    EXPECT_EQ(field("PlayerName"), Menus::NEscapeURL(Menus::PlayerName));
    // Checks that DeviceID is the first field of the body, not merely that it is present.
    EXPECT_EQ(joins[0].body.rfind("DeviceID=", 0), 0u);
}

// Each correction has to be stable: the kept text is fed through the same check again and must
// come out the same, with its blanks and letter case intact.
TEST_F(CrewScenario, NameTagAndCodeChecksCorrectTheFieldsAndASecondRunChangesNothing) {
    Boot();
    g->ChangeNotInCrewCategory(1);
    struct Case {
        const char* field;
        const char* typed;
        const char* kept;
        bool approved;
    };
    // Length is judged after the correction. "a   b" shrinks to the three characters "a b" and is
    // refused as a name, while "ab   cd" keeps five and passes. A trailing blank counts, so "abc "
    // reaches four. Tags are raised to capitals and need three characters, so "x-y" fails as "XY";
    // codes need eight.
    const Case cases[] = {
        {"CrewCreateName", "abc", "abc", false},
        {"CrewCreateName", "abc ", "abc ", true},
        {"CrewCreateName", "a   b", "a b", false},  // three pasted blanks
        {"CrewCreateName", "ab   cd", "ab cd", true},
        {"CrewCreateName", "Road-Kings!", "RoadKings", true},
        {"CrewCreateName", " ", "", false},
        {"CrewCreateName", "  ", "", false},
        {"CrewCreateName", "Zoë Crew", "Zo Crew", true},
        {"CrewCreateTag", "rk1", "RK1", true},
        {"CrewCreateTag", "a 1", "A 1", true},
        {"CrewCreateTag", "ab", "AB", false},
        {"CrewCreateTag", "a  ", "A ", false},
        {"CrewCreateTag", "x-y", "XY", false},
        {"CrewJoinSearchInput", "abc-1234", "abc1234", false},
        {"CrewJoinSearchInput", "aBc12345", "aBc12345", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " '" + c.typed + "'");
        Type(c.field, "Road Kings");  // a good name first, so that the tag field is open
        Type(c.field, c.typed);
        EXPECT_EQ(FieldText(c.field), c.kept);
        const std::string field = c.field;
        // Names and tags have their own approval flags; for the code, the state of the search
        // button serves as the answer.
        const bool approved = field == "CrewCreateName" ? g->CrewNameApproved
                              : field == "CrewCreateTag" ? g->CrewTagApproved
                                                         : Interactable("CrewJoinSearchButton");
        EXPECT_EQ(approved, c.approved);
        // The check run again on its own output changes nothing.
        g->InputFieldChanged(c.field);
        EXPECT_EQ(FieldText(c.field), c.kept);
    }
}

// The fields open in order, name, then tag, then the rest, and a name that turns invalid closes
// everything after it. Opening the tab again clears only part of the form, so the test also pins
// down what survives.
TEST_F(CrewScenario, TheCreateFormUnlocksStepByStepAndResetsWhenItsTabOpens) {
    Boot();
    ShowOutPanel();
    g->ChangeNotInCrewCategory(1);
    EXPECT_FALSE(Interactable("CrewCreateTag"));
    EXPECT_FALSE(game->IsShown("CrewCreateNameError"));
    EXPECT_EQ(g->CrewCreateIconIndex, 46);
    Type("CrewCreateName", "Road");
    EXPECT_TRUE(Interactable("CrewCreateTag"));
    EXPECT_FALSE(Interactable("CrewCreateMotto"));
    Type("CrewCreateTag", "RK1");
    for (const char* c : {"CrewCreatePrivacy", "CrewCreateIcon", "CrewCreateMotto", "CrewCreateButton"})
        EXPECT_TRUE(Interactable(c)) << c;
    // A shorter name closes the rest but keeps the tag and its acceptance.
    Type("CrewCreateName", "Roa");
    for (const char* c : {"CrewCreateTag", "CrewCreatePrivacy", "CrewCreateIcon", "CrewCreateMotto", "CrewCreateButton"})
        EXPECT_FALSE(Interactable(c)) << c;
    // Keeping the tag's approval is what lets the button open again as soon as the name is
    // repaired, without typing the tag a second time.
    EXPECT_TRUE(g->CrewTagApproved);
    EXPECT_EQ(FieldText("CrewCreateTag"), "RK1");
    Type("CrewCreateName", "Road");
    EXPECT_TRUE(Interactable("CrewCreateButton"));

    Type("CrewCreateMotto", "Go");
    game->Find("CrewCreatePrivacy")->GetComponent<Toggle>()->SetIsOn(true);
    g->CrewChooseIconSelect(12);
    g->CrewChooseIconSelect(500);  // clamped to the last icon
    // 59 is the highest index, so 500 ends there and cannot point past the icons.
    EXPECT_EQ(g->CrewCreateIconIndex, 59);
    // Leaving for the join tab and coming back triggers the reset: name, tag and icon return to
    // their starting values, while the motto and the privacy switch keep theirs.
    g->ChangeNotInCrewCategory(0);
    g->ChangeNotInCrewCategory(1);
    EXPECT_EQ(FieldText("CrewCreateName"), "");
    EXPECT_EQ(FieldText("CrewCreateTag"), "");
    EXPECT_FALSE(game->IsShown("CrewCreateNameError"));
    EXPECT_FALSE(game->IsShown("CrewCreateTagError"));
    EXPECT_EQ(g->CrewCreateIconIndex, 46);
    EXPECT_EQ(FieldText("CrewCreateMotto"), "Go");
    EXPECT_TRUE(game->Find("CrewCreatePrivacy")->GetComponent<Toggle>()->isOn());
    EXPECT_FALSE(Interactable("CrewCreateButton"));

    // The chooser's close button hides it; tabs without an index do nothing.
    g->CrewChooseIconMenu->SetActive(true);
    game->Step(1);
    ASSERT_TRUE(game->Press("CrewChooseIconClose"));
    EXPECT_FALSE(game->IsShown("CrewChooseIconMenu"));
    // The name has no digit at its end, so no tab can be read from it and the current category
    // must stay 1.
    g->CrewButton("CrewOutTab");
    EXPECT_EQ(g->CrewOutCategory, 1);
}

// Each row has two copies of its header. A short one shows a single centred copy; a long one runs
// both, the second following the first, so the scrolling text has no long gap.
TEST_F(CrewScenario, ShortHeadersStandCentredAndLongOnesScroll) {
    Boot();
    // The list is built by hand and passed straight to the row code, so the header lengths are
    // fixed by the test and not by a server reply.
    auto list = std::make_shared<std::vector<Game::Crew>>(2);
    (*list)[0].Tag = "AB1";
    (*list)[0].AdminName = "Ann";
    (*list)[1].Tag = "CD2";
    (*list)[1].AdminName = "Bob";
    (*list)[1].Motto = std::string(120, 'w');
    ShowOutPanel();
    g->ListJoinableCrews(list, false);
    game->Step(3);
    auto x = [](const Ref<Text>& t) { return dynamic_cast<RectTransform*>(t->transform())->anchoredPosition().x; };
    auto w = [](const Ref<Text>& t) { return dynamic_cast<RectTransform*>(t->transform())->sizeDelta().x; };
    const float lane = 620;
    EXPECT_GT(w(g->JoinCrewTops[0]), 0);
    // Centred means half the lane minus half the text: a header 200 wide would stand at 310 - 100
    // = 210.
    EXPECT_FLOAT_EQ(x(g->JoinCrewTops[0]), lane * 0.5f - w(g->JoinCrewTops[0]) * 0.5f);
    // The second copy is parked at 9999, far outside the lane, since a header that fits does not
    // need it.
    EXPECT_FLOAT_EQ(x(g->JoinCrewTops2[0]), 9999);
    EXPECT_GT(w(g->JoinCrewTops[1]), lane);
    const float a = x(g->JoinCrewTops[1]);
    EXPECT_LT(a, 100);
    // The second copy starts 60 units after the end of the first: for a header 1500 wide, the two
    // positions differ by 1560.
    EXPECT_FLOAT_EQ(x(g->JoinCrewTops2[1]) - a, w(g->JoinCrewTops[1]) + 60);
    game->StepSeconds(1);
    // A long header must have moved more than 40 units left within a second; the short one is then
    // checked to be exactly where it was.
    EXPECT_LT(x(g->JoinCrewTops[1]), a - 40);
    EXPECT_FLOAT_EQ(x(g->JoinCrewTops[0]), lane * 0.5f - w(g->JoinCrewTops[0]) * 0.5f);
}

// Runs the same rows on a 16:9 screen and on a wider one with side insets, because rows that fit
// the first may run under the edges of the second.
TEST_F(CrewScenario, JoinRowsStayInTheSafeAreaAndTheirHeadersInTheirMasks) {
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{2400, 1080}}) {
        SCOPED_TRACE(w);
        GameHarness::Options o = Strict();
        o.width = w;
        o.height = h;
        Boot(o);
        // Cuts 100 pixels from each side of the wide screen, leaving x from 100 to 2300 for the
        // rows.
        if (w > 2000) Device::SetSafeArea(Rect(100, 0, static_cast<float>(w - 200), static_cast<float>(h)));
        auto list = std::make_shared<std::vector<Game::Crew>>(6);
        for (Game::Crew& c : *list) {
            c.Tag = "TAG";
            c.AdminName = "Leader";
            c.Motto = std::string(90, 'm');
        }
        ShowOutPanel();
        g->ListJoinableCrews(list, false);
        game->Step(3);
        // Refreshes the canvas rectangles first, so the screen positions read below match the size
        // and safe area set for this pass.
        Canvas::UpdateRootRects();
        const Rect safe = SafeArea::GetSafeArea();
        for (size_t i = 0; i < g->JoinCrewRows.size(); ++i) {
            const Rect r = dynamic_cast<RectTransform*>(g->JoinCrewRows[i]->transform())->GetScreenRect();
            // Half a pixel of tolerance absorbs rounding from canvas scaling.
            EXPECT_GE(r.xMin(), safe.xMin() - 0.5f) << i;
            EXPECT_LE(r.xMax(), safe.xMax() + 0.5f) << i;
            EXPECT_GE(r.yMin(), safe.yMin() - 0.5f) << i;
            EXPECT_LE(r.yMax(), safe.yMax() + 0.5f) << i;
            // The header is wider than its mask, and the mask lies inside the row.
            const Rect mask = dynamic_cast<RectTransform*>(
                                  g->JoinCrewRows[i]->transform()->Find("PurchaseCenter/MessageMask"))
                                  ->GetScreenRect();
            EXPECT_GE(mask.xMin(), r.xMin()) << i;
            EXPECT_LE(mask.xMax(), r.xMax()) << i;
            const Rect header = dynamic_cast<RectTransform*>(g->JoinCrewTops[i]->transform())->GetScreenRect();
            // Proves that the 90-letter motto really overflows; with a header that fits, the mask
            // checks would say nothing about clipping.
            EXPECT_GT(header.width, mask.width) << i;
        }
    }
}

TEST_F(CrewCheckReplies, AFullCrewCompletesTheFullClanAchievement) {
    // Builds a crew record in which only the member list changes: entries are joined by "^" and
    // numbered from 1, so record(2) holds "1,P,1,1,1^2,P,1,1,1".
    auto record = [](int members) {
        std::string list;
        for (int i = 0; i < members; ++i) list += (i ? "^" : "") + std::to_string(i + 1) + ",P,1,1,1";
        return "77;Full;0;0;" + list + ";AB12CD34;0;1;FUL;;0;2026-12-01;60;0";
    };
    Check("1:" + record(19) + ":tok");
    EXPECT_EQ(g->CrewMembers, 19);
    // Nineteen is one below the limit, so this catches an achievement given too early.
    EXPECT_FALSE(Saver::GetBoolean("fullClanLocalReported"));
    // Skips the minute's wait, otherwise the second check would not be sent and the count would
    // stay at 19.
    g->TimeSinceLastCrewButton = 60;
    Check("1:" + record(20) + ":tok");
    EXPECT_EQ(g->CrewMembers, 20);
    EXPECT_TRUE(Saver::GetBoolean("fullClanLocalReported"));
    EXPECT_EQ(Saver::GetFloat("fullClan"), 100.0f);
}
