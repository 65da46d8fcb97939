// A member's crew screens: the my-crew page, leaving and kicking, the motto, the progress
// report, the chat and the two boards, against the stand-in and against scripted replies.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Text.h"
#include "engine/platform/Application.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "crews/Marquee.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "garage/Game.h"
#include "protocol/Wire.h"
#include "services/App.h"
#include "tests/scenarios/CrewFixture.h"

using namespace engine;

namespace {

// A record as the crew check carries it: members "id,name,weekly,career,level" joined by "^".
std::string Record(const std::vector<std::string>& members, int you, int admin, const std::string& motto = "Go") {
    std::string list;
    // The "^" is put before every member but the first, so one member gives no separator and an
    // empty list gives an empty field.
    for (size_t i = 0; i < members.size(); ++i) list += (i ? "^" : "") + members[i];
    // Both you and admin are positions in members as sent, before the game sorts them. The motto
    // goes in as it is, so a ";" in it would shift the fields behind it.
    return "77;Road%20Kings;" + std::to_string(you) + ";" + std::to_string(admin) + ";" + list +
           ";AB12CD34;0;12;RK1;" + motto + ";0;2026-12-01;3600;2";
}

// A missing field reads as "(none)" and not as an empty string. The progress report test depends
// on the difference: it expects CarData to be sent but empty for an unsaved slot.
std::string Field(const ScriptedServer::Request& r, const char* name) {
    auto it = r.params.find(name);
    return it == r.params.end() ? std::string("(none)") : it->second;
}

// Adds to the scripted server a way to show the crew page without the crew check. Tests that use
// Draw therefore start with no CrewCheck request counted and can take any that arrives as a result
// of their own action.
class CrewMine : public CrewCheckReplies {
protected:
    // The player's crew drawn from a record, without a request.
    void Draw(const std::string& record) {
        // Parsing comes first because InCrew draws from the YourCrew it fills. If the record is
        // refused, the assertion leaves only this helper and the panel stays undrawn.
        ASSERT_TRUE(g->ParseYourCrew(record));
        g->CrewMenu->SetActive(true);
        g->InCrew();
        game->Step(1);
    }
    bool KickShown(int i) const { return g->CrewKickButtons[static_cast<size_t>(i)]->gameObject()->activeSelf(); }
    const Text& Name(int i) const { return *g->CrewMineMembersNames[static_cast<size_t>(i)]; }
    int failed = 0, succeeded = 0;
    // Must run after Boot, since the handlers are registered on the current Menus::Menu. They hold
    // a pointer to the fixture, whose counters the tests then wait on.
    void CountReports() {
        Menus::Menu->OnMessage("CrewAdvanceFailed", [this] { ++failed; });
        Menus::Menu->OnMessage("CrewAdvanceSucceeded", [this] { ++succeeded; });
    }
};

}  // namespace

TEST_F(CrewMine, ThePanelShowsTheCrewItsRowsAndTheLeadersControls) {
    const std::string ann = "7,Ann,5,300,1", bob = "9,Bob,9,200,1", cat = "4,Cat,1,100,1";
    struct Case {
        const char* what;
        std::vector<std::string> members;
        int you, admin;
        bool kick, motto;
    };
    // The player leads when you equals admin. The motto button needs only that, while the kick
    // button also needs somebody else to kick. The last case points both at index 1, so a leader
    // who is not first in the record is covered.
    const Case cases[] = {
        {"leader alone", {ann}, 0, 0, false, true},
        {"leader of two", {ann, bob}, 0, 0, true, true},
        {"member of two", {ann, bob}, 1, 0, false, false},
        {"leader of three", {ann, bob, cat}, 1, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Draw(Record(c.members, c.you, c.admin));
        EXPECT_EQ(game->IsShown("CrewMineKickButton"), c.kick);
        EXPECT_EQ(game->IsShown("CrewMineMottoButton"), c.motto);
        // The expected texts grow with the crew: three members read "3/20" and "+3%".
        EXPECT_EQ(game->TextOf("CrewMineMembersValue"), std::to_string(c.members.size()) + "/20");
        EXPECT_EQ(game->TextOf("CrewMineProductionFormula"), "+" + std::to_string(c.members.size()) + "%");
    }

    // Three members: Bob (sent second) leads and is the player; sorted by career Ann, Bob, Cat.
    EXPECT_EQ(game->TextOf("CrewMineTag"), "RK1");
    EXPECT_EQ(game->TextOf("CrewMineName"), "Road Kings");
    // The record's date 2026-12-01 is shown with dots, and its "Road%20Kings" with a real blank.
    EXPECT_EQ(game->TextOf("CrewMineDescription"), "Founded 2026.12.01");
    EXPECT_EQ(game->TextOf("CrewMineInviteCodeValue"), "AB12CD34");
    // The totals are sums over the members: career 300 + 200 + 100 = 600 and weekly 5 + 9 + 1 =
    // 15.
    EXPECT_EQ(game->TextOf("CrewMineCareer"), "600");
    EXPECT_EQ(game->TextOf("CrewMineWeekly"), "15");
    EXPECT_EQ(Name(0).text, "Ann");
    EXPECT_EQ(Name(1).text, "[" + Loc::L("Lord") + "] Bob");
    // Bob is both the leader and the player here, so this check does not tell which of the two
    // turns a name red.
    EXPECT_EQ(Name(1).color.r, 1.0f);
    EXPECT_EQ(Name(1).color.g, 0.0f);
    EXPECT_NEAR(Name(0).color.r, 135.0f / 255.0f, 1e-6);
    EXPECT_TRUE(KickShown(0));
    EXPECT_FALSE(KickShown(1));  // never the leader
    EXPECT_TRUE(KickShown(2));
    EXPECT_EQ(g->CrewKickButtonTexts[2]->text, "Cat");
    // Rows without a member stay visible as placeholders at half opacity: index 3 reads "4." and
    // index 19 reads "20.".
    for (int i = 3; i < 20; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Name(i).text, std::to_string(i + 1) + ".");
        EXPECT_EQ(Name(i).color.a, 0.5f);
        EXPECT_EQ(g->CrewMineMemberRows[static_cast<size_t>(i)]->color.a, 0.5f);
        EXPECT_EQ(g->CrewMineMembersWeekly[static_cast<size_t>(i)]->text, "-");
        EXPECT_EQ(g->CrewMineMembersCareer[static_cast<size_t>(i)]->text, "-");
        EXPECT_FALSE(KickShown(i));
    }
    EXPECT_EQ(g->CrewMineMemberRows[0]->color.a, 1.0f);
    EXPECT_EQ(g->CrewMineMembersCareer[0]->text, "300");

    // Names from the server form no markup.
    Draw(Record({"7,%3csize%3d90%3eAnn,5,300,1"}, 0, 0));
    // "%3c" and "%3e" are the escaped angle brackets. Once decoded they would form a size tag that
    // the rich text label obeys, so the tag must be broken up before it is shown.
    EXPECT_EQ(Name(0).text.find("<size"), std::string::npos);
}

TEST_F(CrewMine, InvitesCarryTheCodeAndTheGamesPage) {
    // No record is drawn in this test, so the saved value is where the buttons get the invite code
    // from.
    Saver::Set("CrewInviteCode", std::string("AB12CD34"));
    const std::string text = "Join my clan in " + App::Name + " with invite code AB12CD34. It's free! " + g->GamePageURL();
    // The text message puts the page after a blank on the same line, while the mail body below
    // gives the link a line of its own.
    EXPECT_EQ(Game::CrewInviteText(App::Name, "AB12CD34", g->GamePageURL()), text);
    EXPECT_EQ(Game::CrewInviteMailBody("Blockbout", "AB12CD34", "L"),
              "Join my clan in Blockbout with invite code AB12CD34. It's free!\nL");
    // The list of opened addresses is shared by the whole program. It is emptied first so that the
    // positions 0 to 3 below match the four buttons in the order they are pressed.
    Application::ClearOpenedURLs();
    for (const char* row : {"CrewMineInviteEmail", "CrewMineInviteText", "CrewMineInviteTweet", "CrewMineInviteShare"})
        g->CrewButton(row);
    const auto& urls = Application::OpenedURLs();
    ASSERT_EQ(urls.size(), 4u);
    // How much is compared differs by channel: the mail by its start, the text message whole, the
    // tweet by the escaped text it contains and the share link by the page address alone.
    EXPECT_EQ(urls[0].rfind("mailto:?subject=" + Menus::NEscapeURL("Join my clan in " + App::Name), 0), 0u) << urls[0];
    EXPECT_EQ(urls[1], "sms:?body=" + Menus::NEscapeURL(text));
    EXPECT_NE(urls[2].find(Menus::NEscapeURL(text)), std::string::npos) << urls[2];
    EXPECT_NE(urls[3].find(wire::PlainURLEscape(g->GamePageURL())), std::string::npos) << urls[3];
}

TEST_F(CrewMine, TheLeaveQuestionFollowsTheLanguage) {
    Draw(Record({"7,Ann,5,300,1"}, 0, 0));
    g->CrewButton("CrewMineLeave");
    // English has a full sentence of its own. Other languages build the question from the
    // translated word for "Leave" and a question mark.
    EXPECT_EQ(PopupText(), "Are you sure you want to leave your clan?");
    ClosePopup();
    Settings::Language = "German";
    // The texts are loaded again after the change of language, so that the next question is built
    // from the German ones.
    Loc::LoadResource();
    g->CrewButton("CrewMineLeave");
    EXPECT_EQ(PopupText(), Loc::L("Leave") + "?");
    // The literal is checked as well, because the comparison above would also pass if Loc::L
    // merely gave back its key.
    EXPECT_EQ(PopupText(), "Verlassen?");
}

TEST_F(CrewMine, ALeaveThatCannotConnectKeepsTheCrew) {
    Draw(Record({"7,Ann,5,300,1"}, 0, 0));
    scripted.Answer(ScriptedServer::GamePath("CrewLeave.php"), "", 500);
    g->CrewLeaveConfirm(true);
    ASSERT_TRUE(game->StepUntil([&] { return game->IsShown("Popup"); }));
    // Draw has saved the crew's id and tag. A leave without a usable reply must keep both and must
    // not start a new crew check.
    EXPECT_EQ(Saver::GetInt("CrewID"), 77);
    EXPECT_EQ(Saver::Get("CrewTag"), "RK1");
    EXPECT_EQ(scripted.Arrived(ScriptedServer::GamePath("CrewCheck.php")), 0);
}

TEST_F(CrewMine, KickRefusalsAndUnreadableRepliesHideTheList) {
    Draw(Record({"7,Ann,5,300,1", "9,Bob,9,200,1"}, 0, 0));
    struct Case {
        std::string reply, popup;
    };
    // The first two replies are refusals with a text of their own. The third is neither a success
    // nor a known refusal, so it ends in the general error with its number in brackets.
    const Case cases[] = {
        {"-1", "You are not the lord of this clan."},
        {"-2", "Could not find player with that name in your clan."},
        {"6", FormatPopup("6")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        scripted.Answer(ScriptedServer::GamePath("CrewKick.php"), c.reply);
        g->CrewButton("CrewMineKick");
        EXPECT_TRUE(game->IsShown("CrewKickMenu"));
        game->Step(2);  // the list is laid out by the next pass
        // The count is taken just before the press, so the later check for one more shows that a
        // press sends a single request in each round.
        const int before = scripted.Arrived(ScriptedServer::GamePath("CrewKick.php"));
        ASSERT_TRUE(game->Press("KickButton1"));
        ASSERT_TRUE(game->StepUntil([&] { return game->IsShown("Popup"); }));
        EXPECT_EQ(PopupText(), c.popup);
        EXPECT_FALSE(game->IsShown("CrewKickMenu"));
        EXPECT_EQ(scripted.Arrived(ScriptedServer::GamePath("CrewKick.php")), before + 1);
        ClosePopup();
        // The in-crew panel is shown again by hand, so the next round starts from the same screen
        // as the first.
        g->CrewInMenu->SetActive(true);
    }
    const auto kicks = scripted.Requests(ScriptedServer::GamePath("CrewKick.php"));
    ASSERT_FALSE(kicks.empty());
    // KickButton1 belongs to row 1, which is Bob after sorting by career. The request carries his
    // id 9 and not the row number, and the signature is made over the same id.
    EXPECT_EQ(Field(kicks[0], "KickNum"), "9");
    EXPECT_EQ(Field(kicks[0], "CrewID"), "77");
    EXPECT_EQ(Field(kicks[0], "scra"), wire::CrewKickSignature(Settings::DeviceID, "77", 9));
    // None of the three replies was a success, so the local member list must be unchanged.
    EXPECT_EQ(g->YourCrew.Members.size(), 2u);

    // A button of a member who is gone sends nothing.
    const int sent = scripted.Arrived(ScriptedServer::GamePath("CrewKick.php"));
    // The crew has two members, so 5 lies past the end of the list and -1 before it. Both must be
    // dropped before a request is built.
    g->CrewKickButtonEvent(5);
    g->CrewKickButtonEvent(-1);
    game->Step(3);
    EXPECT_EQ(scripted.Arrived(ScriptedServer::GamePath("CrewKick.php")), sent);
}

TEST_F(CrewMine, TheMarqueeCentresShortLinesAndRunsLongOnesApart) {
    RectTransform* a = g->CrewMineMessageRect.get();
    RectTransform* b = g->CrewMineMessageRect2.get();
    ASSERT_TRUE(a && b);
    const float L = 620;
    struct Case {
        float width;
        bool scrolls;
    };
    // Exactly 70 narrower scrolls; 71 narrower stands centred with the copy parked.
    for (const Case c : {Case{L - 70, true}, Case{L - 71, false}, Case{L + 300, true}}) {
        SCOPED_TRACE(c.width);
        CustomExtensions::sizeDeltaX(a, c.width);
        CustomExtensions::sizeDeltaX(b, c.width);
        // The return value tells whether the line runs. With an area of 620 and a gap of 70 the
        // limit is a width of 550: 550 runs and 549 stands still.
        EXPECT_EQ(crews::MarqueePlace(a, b, L, 70), c.scrolls);
        if (c.scrolls) {
            // A running line starts at 100 with its copy one width and one gap behind: a width of
            // 550 puts the copy at 100 + 550 + 70 = 720.
            EXPECT_EQ(a->anchoredPosition().x, 100);
            EXPECT_EQ(b->anchoredPosition().x, 100 + c.width + 70);
        } else {
            // A standing line is centred: 310 - 274.5 = 35.5 for a width of 549. The second copy
            // goes to 9999, far outside the area, so that the text is not seen twice.
            EXPECT_EQ(a->anchoredPosition().x, L * 0.5f - c.width * 0.5f);
            EXPECT_EQ(b->anchoredPosition().x, 9999);
        }
    }
    // Running: each copy that starts over lands 70 behind the other, never left of the edge.
    const float w = L + 300;
    // The loop above ended with this width, but placing the pair again fixes the starting point of
    // the run explicitly.
    crews::MarqueePlace(a, b, L, 70);
    int restarts = 0;
    for (int step = 0; step < 4000; ++step) {
        const float ax = a->anchoredPosition().x, bx = b->anchoredPosition().x;
        crews::MarqueeMove(a, b, L, 70, 1.3f);
        // A running copy moves left, so an x that has grown means that it has just started over.
        if (a->anchoredPosition().x > ax) {
            ++restarts;
            EXPECT_GE(a->anchoredPosition().x, L);
            // The line is 920 wide here. With b at 70, a lands at 70 + 920 + 70 = 1060. The edge
            // at 620 decides only when b is left of -370, where following b would make the text
            // appear inside the area.
            EXPECT_FLOAT_EQ(a->anchoredPosition().x, std::max(L, b->anchoredPosition().x + w + 70));
        }
        if (b->anchoredPosition().x > bx) {
            ++restarts;
            EXPECT_GE(b->anchoredPosition().x, L);
            EXPECT_FLOAT_EQ(b->anchoredPosition().x, std::max(L, a->anchoredPosition().x + w + 70));
        }
    }
    // The checks in the loop run only when a copy restarts. Without this minimum a line that never
    // came round would pass them all.
    EXPECT_GE(restarts, 3);
}

TEST_F(CrewMine, TheMottoLineScrollsWhenLongAndTheFormKeepsWhatTheServerRefused) {
    Draw(Record({"7,Ann,5,300,1"}, 0, 0, ""));
    // With no motto the line is the leader's name alone, without the dash and the quotation marks.
    EXPECT_EQ(g->CrewMineMessage->text, "[" + Loc::L("Lord") + "] Ann");
    const std::string motto80(80, 'm');
    Draw(Record({"7,Ann,5,300,1"}, 0, 0, motto80));
    // The second copy is read here, which shows that both labels get the same text. They have to,
    // since they follow each other across the area.
    EXPECT_EQ(g->CrewMineMessage2->text, "[" + Loc::L("Lord") + "] Ann - \"" + motto80 + "\"");
    // The frames let the layout measure the new text, because the width and the position read next
    // depend on it.
    game->Step(2);
    // The line is wider than its area: it runs.
    const float x0 = g->CrewMineMessageRect->anchoredPosition().x;
    EXPECT_GT(g->CrewMineMessageRect->sizeDelta().x, 600);
    game->Step(10);
    EXPECT_LT(g->CrewMineMessageRect->anchoredPosition().x, x0);

    // The form opens with the crew's motto whole and sends it whole.
    g->CrewButton("CrewMineMotto");
    EXPECT_TRUE(game->IsShown("CrewMottoMenu"));
    EXPECT_EQ(g->CrewMottoSubmitBox->text(), motto80);
    // The first submit is refused. The form closes all the same, and the crew on this device must
    // keep its old motto and its open status, because the new values count only once the server
    // has taken them.
    scripted.Answer(ScriptedServer::GamePath("CrewMottoP.php"), "-1");
    g->CrewMottoSubmitBox->SetText("New words");
    g->CrewMottoPrivacy->SetIsOn(true);
    ASSERT_TRUE(game->Press("CrewMottoSubmit"));
    ASSERT_TRUE(game->StepUntil([&] { return game->IsShown("Popup"); }));
    EXPECT_EQ(PopupText(), Loc::L("Error") + ". " + Loc::L("TryLater") + ".");
    EXPECT_FALSE(game->IsShown("CrewMottoMenu"));
    EXPECT_EQ(g->YourCrew.Motto, motto80);
    EXPECT_FALSE(g->YourCrew.IsPrivate);
    ClosePopup();

    scripted.Answer(ScriptedServer::GamePath("CrewMottoP.php"), "1");
    g->CrewButton("CrewMineMotto");
    g->CrewMottoSubmitBox->SetText("New words");
    g->CrewMottoPrivacy->SetIsOn(true);
    ASSERT_TRUE(game->Press("CrewMottoSubmit"));
    ASSERT_TRUE(game->StepUntil([&] { return !game->IsShown("CrewMottoMenu"); }));
    EXPECT_FALSE(game->IsShown("Popup"));
    // On success the game updates its own copy and redraws the line straight away. Nothing here
    // opens the crew screen again to fetch the record.
    EXPECT_EQ(g->YourCrew.Motto, "New words");
    EXPECT_TRUE(g->YourCrew.IsPrivate);
    EXPECT_EQ(g->CrewMineMessage->text, "[" + Loc::L("Lord") + "] Ann - \"New words\"");
    const auto posts = scripted.Requests(ScriptedServer::GamePath("CrewMottoP.php"));
    ASSERT_EQ(posts.size(), 2u);
    // The refused submit is posts[0], so the accepted one is index 1. The motto is sent with its
    // blank escaped, and the signature is made over that escaped text, so signing the typed words
    // would give a different value.
    EXPECT_EQ(Field(posts[1], "CrewMotto"), "New%20words");
    EXPECT_EQ(Field(posts[1], "CrewPrivacy"), "1");
    EXPECT_EQ(Field(posts[1], "scra"), wire::CrewMottoSignature(Settings::DeviceID, "New%20words", "1"));

    // The close button hides the form.
    g->CrewButton("CrewMineMotto");
    ASSERT_TRUE(game->Press("CrewMottoClose"));
    EXPECT_FALSE(game->IsShown("CrewMottoMenu"));
}

TEST_F(CrewMine, TheReportSendsTheGainsOnceAndStoresTheToken) {
    CountReports();
    const std::string path = ScriptedServer::GamePath("CrewAdvance.php");
    scripted.Answer(path, "1:tokOK");
    // Slot 0 gets a car and slot 3 none, which the cases below use. The token is set to a value
    // that no reply gives, so a later change is visible.
    Saver::Set("SlotData0", std::string("0,0,0"));
    Saver::Set("Secret", std::string("tok0"));

    // No gains and no car: nothing is sent, the counters are 0.
    g->GameOverWeeklyEarned = 0;
    g->GameOverReportCar = false;
    g->AddGameOverClanRewards();
    game->Step(5);
    EXPECT_EQ(scripted.Arrived(path), 0);

    struct Case {
        const char* what;
        int weekly, levelWeekly, career, levelCareer;
        bool car;
        int slot;
        std::string progress, progress2, carData;
    };
    // Progress is the weekly sum and Progress2 the career sum: 3 + 2 = 5 and 10 + 5 = 15. Without
    // a car CarData is the word "NO". With one it is the text saved in the selected slot, which is
    // empty for slot 3.
    const Case cases[] = {
        {"gains", 3, 2, 10, 5, false, 0, "5", "15", "NO"},
        {"car only", 0, 0, 0, 0, true, 0, "0", "0", "0,0,0"},
        {"car of an empty slot", 0, 0, 0, 0, true, 3, "0", "0", ""},
    };
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g->GameOverWeeklyEarned = c.weekly;
        g->LevelUpWeeklyRewards = c.levelWeekly;
        g->GameOverCareerEarned = c.career;
        g->LevelUpCareerRewards = c.levelCareer;
        g->GameOverReportCar = c.car;
        g->SelectedSaveSlot = c.slot;
        g->AddGameOverClanRewards();
        // The gains are cleared as soon as the report is handed over, before any reply, so a
        // second call cannot send them again. This is also why each case sets every counter anew.
        EXPECT_EQ(g->GameOverWeeklyEarned + g->LevelUpWeeklyRewards + g->GameOverCareerEarned + g->LevelUpCareerRewards,
                  0);
        ASSERT_TRUE(game->StepUntil([&] { return succeeded == sent + 1; }));
        ++sent;
        const auto r = scripted.Requests(path).back();
        EXPECT_EQ(Field(r, "Progress"), c.progress);
        EXPECT_EQ(Field(r, "Progress2"), c.progress2);
        EXPECT_EQ(Field(r, "CarData"), c.carData);
        EXPECT_EQ(Field(r, "BuildTable"), "0");
        EXPECT_EQ(Field(r, "PlayerName"), Menus::NEscapeURL(Menus::PlayerName));
        // The signature is rebuilt with the token found in the request. The stored one may not
        // serve, since the reply can already have replaced it.
        EXPECT_EQ(Field(r, "scra"), wire::CrewAdvanceSignature(Settings::DeviceID, c.carData, "0", "0",
                                                               Menus::NEscapeURL(Menus::PlayerName),
                                                               std::stoi(c.progress), std::stoi(c.progress2),
                                                               Field(r, "Secret")));
    }
    EXPECT_EQ(Saver::Get("Secret"), "tokOK");
    EXPECT_EQ(failed, 0);

    // "1" alone fails and keeps the token; "-1:tok" fails and stores it.
    for (const auto& [reply, token] : {std::pair<std::string, std::string>{"1", "tokOK"}, {"-1:tokNew", "tokNew"}}) {
        SCOPED_TRACE(reply);
        scripted.Answer(path, reply);
        const int before = failed;
        g->CrewReport(1, 1, false);
        ASSERT_TRUE(game->StepUntil([&] { return failed == before + 1; }));
        // The order of the two replies matters: the first must leave the tokOK of the earlier
        // reports in place, and the second then replaces it even though its report failed.
        EXPECT_EQ(Saver::Get("Secret"), token);
    }

    // Leaving the results switches to the menus at once: the report still gets its reply.
    scripted.Answer(path, "1:tokLate");
    scripted.Hold(path);
    // Any gain will do here: without one, and without a car, no report would be sent and there
    // would be no reply to hold.
    g->GameOverCareerEarned = 4;
    g->CrewButton("GameOverContinue");
    Menus::Menu->StartCoroutine(Menus::Menu->LoadGame(0));
    // The reply is held during this second, so it can only arrive after the switch to the menus
    // has begun. The new token then proves that the waiting report outlived it.
    game->StepSeconds(1);
    scripted.Release(path);
    ASSERT_TRUE(game->StepUntil([&] { return Saver::Get("Secret") == "tokLate"; }));
}

TEST_F(CrewMine, ChatFetchesOnFirstOpeningAndThenOnItsTimer) {
    Draw(Record({"7,Ann,5,300,1"}, 0, 0));
    const std::string get = ScriptedServer::GamePath("GetMessages.php");
    // The reply's parts are split by ":": a status, the id of the newest message, the lines and
    // the next token. Lines are split by ";" and hold a player and a text separated by a comma.
    scripted.Answer(get, "1:12:Ann,Hi%20there;Bob,a,b;Bob,yo:tok1");
    ASSERT_TRUE(game->Press("CrewInTab1"));
    EXPECT_TRUE(game->IsShown("CrewChatMenu"));
    ASSERT_TRUE(game->StepUntil([&] { return g->CrewChatLastMessageID == 12; }));
    auto gets = scripted.Requests(get);
    ASSERT_EQ(gets.size(), 1u);
    // Nothing has been received yet, so the first fetch asks from message 0. The id 12 from its
    // reply becomes the starting point of the next one.
    EXPECT_EQ(Field(gets[0], "LastMID"), "0");
    EXPECT_EQ(Field(gets[0], "CrewID"), "77");
    EXPECT_EQ(Saver::Get("Secret"), "tok1");
    // The three-part entry is skipped; "%20" reads as a blank.
    ASSERT_EQ(g->CrewChatMessages->size(), 2u);
    EXPECT_EQ((*g->CrewChatMessageObjects)[0]->text,
              "<color=#959595>Ann</color>  <color=#464646>Hi there</color>");

    // Reopening fetches nothing at once; the timer does 20 s on.
    ASSERT_TRUE(game->Press("CrewInTab0"));
    scripted.Answer(get, "1:13:Cat,%3cb%3eloud:tok2");
    ASSERT_TRUE(game->Press("CrewInTab1"));
    game->StepSeconds(2);
    EXPECT_EQ(scripted.Arrived(get), 1);
    // Two seconds have passed since the page was opened again, and the limit of 25 is longer than
    // the timer's 20, so the second fetch must fall within this wait.
    ASSERT_TRUE(game->StepUntil([&] { return scripted.Arrived(get) == 2; }, 25));
    ASSERT_TRUE(game->StepUntil([&] { return g->CrewChatMessages->size() == 3; }));
    EXPECT_EQ(Field(scripted.Requests(get)[1], "LastMID"), "12");
    // The escaped text decodes to a bold tag, which must not reach the label as markup. A chat
    // line comes from another player, just as a member's name does.
    EXPECT_EQ((*g->CrewChatMessageObjects)[2]->text.find("<b>"), std::string::npos);

    // An overloaded chat stops the timer.
    scripted.Answer(get, "XXX");
    ASSERT_TRUE(game->StepUntil([&] { return game->IsShown("Popup"); }, 25));
    EXPECT_EQ(PopupText(), "Chat is currently overloaded. Please try again in an hour. Thank you!");
    ClosePopup();
    const int fetched = scripted.Arrived(get);
    // A timer still running would fire within 25 seconds, so an unchanged count means that it has
    // stopped.
    game->StepSeconds(25);
    EXPECT_EQ(scripted.Arrived(get), fetched);
}

TEST_F(CrewMine, SendingRefusedKeepsTheInputAndOverlappingRepliesAddEachLineOnce) {
    Draw(Record({"7,Ann,5,300,1"}, 0, 0));
    const std::string get = ScriptedServer::GamePath("GetMessages.php");
    const std::string send = ScriptedServer::GamePath("SendMessage.php");
    scripted.Answer(get, "1:5:Ann,one:tok1");
    ASSERT_TRUE(game->Press("CrewInTab1"));
    ASSERT_TRUE(game->StepUntil([&] { return g->CrewChatLastMessageID == 5; }));

    // The send button ignores "" and " "; two blanks go.
    for (const char* typed : {"", " "}) {
        g->CrewChatInput->SetText(typed);
        g->CrewButton("CrewChatSend");
    }
    game->Step(3);
    EXPECT_EQ(scripted.Arrived(send), 0);

    // A refusal can carry a token too, and it is stored. The typed text stays in the box so that
    // the player can send it again without retyping.
    scripted.Answer(send, "-1:tokR");
    g->CrewChatInput->SetText("hello");
    g->CrewButton("CrewChatSend");
    ASSERT_TRUE(game->StepUntil([&] { return game->IsShown("Popup"); }));
    EXPECT_EQ(PopupText(), Loc::L("Error") + " 481");
    EXPECT_EQ(g->CrewChatInput->text(), "hello");
    EXPECT_EQ(Saver::Get("Secret"), "tokR");
    ClosePopup();

    // A fetch and a send wait together; both replies carry line 6.
    g->LastCrewChatUpdate = 9999;
    scripted.Answer(get, "1:6:Bob,two:tok1");
    // The two replies overlap: both were asked for after message 5, the fetch brings "two" as
    // message 6, and the send brings "two" again together with "hello" as message 7.
    scripted.Answer(send, "1:7:Bob,two;Ann,hello:tok1");
    scripted.Hold(get);
    scripted.Hold(send);
    g->StartCoroutine(g->CheckChat());
    g->CrewButton("CrewChatSend");
    ASSERT_TRUE(game->StepUntil([&] { return scripted.Arrived(get) == 2 && scripted.Arrived(send) == 2; }));
    // The fetch is let through first, so the last id has moved from 5 to 6 by the time the send's
    // reply comes in.
    scripted.Release(get);
    ASSERT_TRUE(game->StepUntil([&] { return g->CrewChatLastMessageID == 6; }));
    scripted.Release(send);
    // The message counts as sent and the box is emptied, although the lines of that reply are
    // passed over. Adding them would show "two" twice.
    ASSERT_TRUE(game->StepUntil([&] { return g->CrewChatInput->text().empty(); }));
    EXPECT_EQ(*g->CrewChatMessages, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(g->CrewChatLastMessageID, 6);  // the next fetch brings "hello"

    // The newest 500 lines stay; rows are reused.
    std::string many;
    for (int i = 0; i < 600; ++i) many += (i ? ";" : "") + std::string("Ann,l") + std::to_string(i);
    // Two lines are already held, so 602 compete for 500 places. The ones kept are l100 to l599.
    g->CrewShowMessages(many);
    ASSERT_EQ(g->CrewChatMessages->size(), 500u);
    EXPECT_EQ(g->CrewChatMessages->back(), "l599");
    EXPECT_EQ(g->CrewChatMessageObjects->size(), 500u);
    // Past the cap the rows of dropped lines move to the bottom: the column reads oldest to
    // newest, row i is line i, and no row is made.
    g->CrewShowMessages("Bob,n0;Bob,n1;Bob,n2");
    ASSERT_EQ(g->CrewChatMessageObjects->size(), 500u);
    // Three new lines push out l100, l101 and l102, which leaves l103 as the oldest.
    EXPECT_EQ(g->CrewChatMessages->front(), "l103");
    std::vector<std::string> column;
    Transform* lines = g->CrewChatMessageObject->transform()->parent();
    for (int k = 0; k < lines->childCount(); ++k) {
        GameObject* row = lines->GetChild(k)->gameObject();
        // The parent also holds rows that are not shown. They are skipped, so that column lists
        // just what the player reads from top to bottom.
        if (row->activeSelf()) column.push_back(row->GetComponent<Text>()->text);
    }
    ASSERT_EQ(column.size(), 500u);
    for (size_t i = 0; i < column.size(); ++i) {
        // The order on screen and the order of the row list are checked separately. Moving a row
        // in one but not in the other would put later messages into the wrong row.
        ASSERT_EQ(column[i], Game::CrewChatRowText((*g->CrewChatPlayers)[i], (*g->CrewChatMessages)[i])) << i;
        ASSERT_EQ((*g->CrewChatMessageObjects)[i]->text, column[i]) << i;
    }
    EXPECT_EQ(column.back(), Game::CrewChatRowText("Bob", "n2"));
}

TEST_F(CrewMine, LeavingClearsTheCrewChecksAtOnceAndStopsTheChatTimer) {
    // Against the stand-in: the player's own crew, founded by this device.
    scripted.Stop();
    GameHarness::Options o = Strict();
    // Boot ends the game made by SetUp and points g at the new one. The tutorial flag is saved
    // again afterwards, because the old game's state is gone.
    Boot(o);
    Saver::Set("CrewTut", true);
    // The crew is founded under this device's own id, so the crew check finds the player as a
    // member without a join.
    Found(Settings::DeviceID, "Leavers", "LVR", false, "", "Boss");
    ASSERT_TRUE(OpenCrewScreen());
    ASSERT_TRUE(game->IsShown("CrewMineMenu"));
    ASSERT_TRUE(game->Press("CrewInTab1"));
    ASSERT_TRUE(game->StepUntil([&] { return game->server()->RequestCount("GetMessages.php") == 1; }));
    game->StepSeconds(1);
    // Left from the chat page, whose refresh timer runs.
    g->CrewButton("CrewMineLeave");
    ASSERT_TRUE(game->Press(Menus::Menu->PopupButton1->gameObject()->name));  // "Yes"
    // Opening the screen made the first crew check, so the second one is the check that follows
    // the leave.
    ASSERT_TRUE(game->StepUntil([&] { return game->server()->RequestCount("CrewCheck.php") == 2; }));
    EXPECT_EQ(Saver::GetInt("CrewID"), 0);
    EXPECT_EQ(Saver::Get("CrewTag"), "");
    EXPECT_EQ(Saver::GetInt("WeeklyRewards"), 0);
    EXPECT_EQ(Saver::Get("CrewName"), "Leavers");  // kept
    // The chat is dropped together with the crew, so lines of the old crew cannot show up in a
    // later one.
    EXPECT_FALSE(g->CrewChatMessages);
    ASSERT_TRUE(game->StepUntil([&] { return game->IsShown("CrewOutMenu"); }));
    ClosePopup();
    // The wait is longer than the chat's 20 second timer. If it had survived the leave, a second
    // fetch would be counted.
    game->StepSeconds(25);
    EXPECT_EQ(game->server()->RequestCount("GetMessages.php"), 1);
    EXPECT_FALSE(game->IsShown("CrewInMenu"));
}

TEST_F(CrewMine, KickingAMemberRedrawsThePanel) {
    scripted.Stop();
    Boot(Strict());
    Saver::Set("CrewTut", true);
    const std::vector<std::string> crew = Found(Settings::DeviceID, "Kickers", "KCK", false, "", "Boss");
    ASSERT_GE(crew.size(), 1u);
    // crew[0] is the new crew's id, which the other device needs to join. The size is checked
    // first because a failed founding would give an empty record.
    ASSERT_EQ(Join("member_1", crew[0]).rfind("1:", 0), 0u);
    ASSERT_TRUE(OpenCrewScreen());
    ASSERT_EQ(g->YourCrew.Members.size(), 2u);
    EXPECT_TRUE(game->IsShown("CrewMineKickButton"));
    ASSERT_TRUE(game->Press("CrewMineKick"));
    game->Step(2);
    // The rows are sorted, so the founder is not certain to be in row 0. With two members the
    // other one is simply the index that is not the player's.
    const int member = g->YourCrew.IndexYou == 0 ? 1 : 0;
    ASSERT_TRUE(game->Press("KickButton" + std::to_string(member)));
    ASSERT_TRUE(game->StepUntil([&] { return g->YourCrew.Members.size() == 1; }));
    EXPECT_FALSE(game->IsShown("CrewKickMenu"));
    EXPECT_FALSE(game->IsShown("CrewMineKickButton"));
    EXPECT_EQ(game->TextOf("CrewMineMembersValue"), "1/20");
}

namespace {

// Crews are split by "~" and their fields by ";". The last field holds the weekly and the career
// value, so Alpha shows 50 on the weekly board and would show 500 on the career board.
const std::string kTop =
    "A1;Alpha;3;1;AAA;;11;0;50,500~B1;Beta;4;2;BBB;;12;0;40,400~C1;Gamma;4;2;CCC;;13;0;30,300";

}  // namespace

TEST_F(CrewMine, BoardsAskOnceAMinuteAndFillTheirRows) {
    Draw(Record({"7,Ann,5,300,1"}, 0, 0));
    const std::string path = ScriptedServer::GamePath("CrewBoards.php");
    // Top three; the player's crew ranks 5 between Delta (4) and Eps (6).
    scripted.Answer(path, kTop + "`Y1;Road;1;5;RK1;;77;0;9,90~D1;Delta;1;6;DDD;;14;0;10,100~E1;Eps;1;7;EEE;;15;0;8,80`5``");
    // Held, so the wheel is seen before the reply can arrive.
    scripted.Hold(path);
    ASSERT_TRUE(game->Press("CrewInTab2"));
    EXPECT_TRUE(game->IsShown("CrewLoadingWheel"));
    scripted.Release(path);
    ASSERT_TRUE(game->StepUntil([&] { return game->IsShown("CrewBoardsMenu"); }));
    auto asks = scripted.Requests(path);
    ASSERT_EQ(asks.size(), 1u);
    // The whole body is compared, which fixes the order of the fields too. The weekly board asks
    // for 10 entries and the career board further down for 15.
    EXPECT_EQ(asks[0].body, "DeviceID=" + Settings::DeviceID + "&IsCareer=0&Num=10");
    auto row = [&](int i) { return g->CrewBoardsRows[static_cast<size_t>(i)]->activeSelf(); };
    auto number = [&](int i) { return g->CrewBoardsNumbers[static_cast<size_t>(i)]->text; };
    auto name = [&](int i) { return g->CrewBoardsNames[static_cast<size_t>(i)]->text; };
    EXPECT_TRUE(row(0));
    EXPECT_EQ(number(0), "1");
    EXPECT_EQ(name(2), "Gamma");
    EXPECT_EQ(g->CrewBoardsValues[0]->text, "50");
    // Rows 0 to 14 belong to the top list and rows 15 to 17 to the player's surroundings. With
    // three top crews, 3 to 14 must be hidden.
    for (int i = 3; i < 15; ++i) {
        EXPECT_FALSE(row(i)) << i;
    }
    // The reply lists the player's crew first, then the one above and the one below, while the
    // screen puts the player in the middle. Rank 5 gives the numbers 4, 5 and 6.
    EXPECT_EQ(name(15), "Delta");
    EXPECT_EQ(number(15), "4");
    EXPECT_EQ(name(16), "Road");
    EXPECT_EQ(number(16), "5");
    EXPECT_EQ(name(17), "Eps");
    EXPECT_EQ(number(17), "6");
    EXPECT_TRUE(game->IsShown("CrewBoardsConquestEnds"));
    EXPECT_TRUE(game->IsShown("CrewBoardsRewardHeader0"));
    EXPECT_EQ(g->CrewBoardsWeeklyPrizeAmounts[0]->text, "4000");
    EXPECT_EQ(g->CrewBoardsWeeklyPrizeAmounts2[3]->text, "25");
    EXPECT_EQ(g->CrewBoardsValueIcons[0]->sprite, g->CrewIconWeekly);

    // Within 59 ticks the held board shows again without a request.
    game->StepSeconds(50);
    ASSERT_TRUE(game->Press("CrewInTab0"));
    ASSERT_TRUE(game->Press("CrewInTab2"));
    EXPECT_TRUE(game->IsShown("CrewBoardsMenu"));
    EXPECT_EQ(scripted.Arrived(path), 1);

    // The career board: rank 1 with no crew above; a two-entry neighbourhood; 16 top entries.
    std::string top16;
    for (int i = 0; i < 16; ++i)
        top16 += (i ? "~" : "") + std::string("L;Crew") + std::to_string(i) + ";1;1;T" + std::to_string(i) + ";;" +
                 std::to_string(100 + i) + ";0;1," + std::to_string(1000 - i);
    scripted.Answer(path, top16 + "`Y1;Road;1;5;RK1;;77;0;9,990~0`1``");
    ASSERT_TRUE(game->Press("CrewInTab3"));
    ASSERT_TRUE(game->StepUntil([&] { return game->IsShown("CrewBoardsMenu"); }));
    EXPECT_EQ(Field(scripted.Requests(path).back(), "Num"), "15");
    EXPECT_EQ(name(14), "Crew14");
    // Entry i has a career value of 1000 - i, so the last of the 15 rows shows 986. The sixteenth
    // entry has no row and is left out.
    EXPECT_EQ(g->CrewBoardsValues[14]->text, "986");
    EXPECT_FALSE(row(15));  // no crew above the first
    EXPECT_EQ(name(16), "Road");
    EXPECT_EQ(number(16), "1");
    // The reply holds no entry for a crew below the player, so this row must be hidden and not
    // keep Eps from the weekly board.
    EXPECT_FALSE(row(17));
    EXPECT_FALSE(game->IsShown("CrewBoardsConquestEnds"));
    EXPECT_FALSE(game->IsShown("CrewBoardsRewardHeader0"));

    // A bad reply: error 7, and five ticks later either board asks again.
    g->LastCareerBoardUpdate = 60;
    scripted.Answer(path, "nope");
    ASSERT_TRUE(game->Press("CrewInTab0"));
    ASSERT_TRUE(game->Press("CrewInTab3"));
    ASSERT_TRUE(game->StepUntil([&] { return game->IsShown("Popup"); }));
    EXPECT_EQ(PopupText(), FormatPopup("7"));
    ClosePopup();
    // The reply arrives in real time, so one tick may fall between it and the closed popup.
    EXPECT_GE(g->LastConquestBoardUpdate, 55);
    EXPECT_LE(g->LastConquestBoardUpdate, 56);
    game->StepSeconds(5.5f);
    const int before = scripted.Arrived(path);
    g->CrewInMenu->SetActive(true);
    scripted.Answer(path, kTop + "`Y1;Road;1;5;RK1;;77;0;9,90~0~0`3``");
    ASSERT_TRUE(game->Press("CrewInTab2"));
    ASSERT_TRUE(game->StepUntil([&] { return scripted.Arrived(path) == before + 1; }));

    // A late reply goes to its own board and does not cover the page now open.
    ASSERT_TRUE(game->StepUntil([&] { return game->IsShown("CrewBoardsMenu"); }));
    g->LastCareerBoardUpdate = 60;
    scripted.Hold(path);
    ASSERT_TRUE(game->Press("CrewInTab3"));
    ASSERT_TRUE(game->StepUntil([&] { return scripted.Arrived(path) == before + 2; }));
    g->CrewInMenu->SetActive(true);
    // The player turns to the crew page while the request is still held, so the reply has to be
    // stored without switching the screen.
    g->ChangeInCrewCategory(0);
    // The answer is set before the release, so the waiting request gets rank 9. The weekly board
    // keeps its 3, which shows that the reply went to the board that had asked.
    scripted.Answer(path, kTop + "`Y1;Road;1;5;RK1;;77;0;9,90~0~0`9``");
    scripted.Release(path);
    ASSERT_TRUE(game->StepUntil([&] { return g->LastCareerRank == 9; }));
    EXPECT_TRUE(game->IsShown("CrewMineMenu"));
    EXPECT_FALSE(game->IsShown("CrewBoardsMenu"));
    EXPECT_EQ(g->LastConquestRank, 3);
}

TEST(CrewBoardsText, CountdownUnitsAndPrizes) {
    struct Case {
        int seconds, size;
        std::string text;
    };
    // 93784 seconds are 86400 + 7200 + 180 + 4, so one of each day, two hours, three minutes and
    // four seconds. The units are set at 70 percent of the size: 30 gives 21, and 25 gives 17.5,
    // rounded to 18. A negative time reads like zero.
    const Case cases[] = {
        {93784, 30, "1<size=21>d</size> 2<size=21>h</size> 3<size=21>m</size> 4<size=21>s</size> "},
        {93784, 25, "1<size=18>d</size> 2<size=18>h</size> 3<size=18>m</size> 4<size=18>s</size> "},
        {0, 30, "0<size=21>d</size> 0<size=21>h</size> 0<size=21>m</size> 0<size=21>s</size> "},
        {-5, 30, "0<size=21>d</size> 0<size=21>h</size> 0<size=21>m</size> 0<size=21>s</size> "},
    };
    for (const Case& c : cases) EXPECT_EQ(Game::ConquestCountdownText(c.seconds, c.size), c.text) << c.seconds;
}

TEST_F(CrewMine, TheCountdownNeverGoesBelowZeroAndPrizesRoundHalfToEven) {
    g->ConquestSecondsRemaining = 2;
    // Four seconds run against the two that remain, so the countdown has to stop at 0 rather than
    // go on to -2.
    game->StepSeconds(4);
    EXPECT_EQ(g->ConquestSecondsRemaining, 0);
    EXPECT_EQ(g->CrewBoardsConquestEnds->text.substr(0, 1), "0");
    Menus::Tunes["TuneConquestDiamonds1"] = 12.5f;
    Menus::Tunes["TuneConquestDiamonds2"] = 13.5f;
    g->BoardToShow = 0;
    // An empty list is enough here, because the prizes are filled in without any crew to show.
    g->ShowBoards(std::make_shared<std::vector<Game::Crew>>(), 0);
    // 12.5 goes to 12 and 13.5 to 14, each to the even neighbour. Rounding halves up would also
    // give 14 but turn the first into 13.
    EXPECT_EQ(g->CrewBoardsWeeklyPrizeAmounts[0]->text, "12");
    EXPECT_EQ(g->CrewBoardsWeeklyPrizeAmounts[1]->text, "14");
}
