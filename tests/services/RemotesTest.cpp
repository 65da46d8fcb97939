// The unlock check's replies, gifts and their bounds, and the server clock across pauses.
#include <cstdlib>

#include "ServicesFixture.h"

using namespace engine;

namespace {

constexpr int64_t kServerSeconds = 1767225600;  // 2026-01-01 00:00:00 UTC

// The division drops milliseconds, so comparisons with whole server seconds ignore fractions
// gained while frames run.
int64_t UnixSeconds(const DateTime& t) {
    return t.ToUnixMillis() / 1000;
}

class RemotesTest : public ServicesTest {
protected:
    // The default answer is added after the base setup has run. Its code, ZZZ999, differs from the
    // ABC123 used in the tables, which lets a test tell a follow-up reply from the first one.
    void SetUp() override {
        ServicesTest::SetUp();
        // What a follow-up check hears unless a test says otherwise.
        Answer(GamePath("checkUnlocks.php"), "1:ZZZ999:tok2");
    }
    void StartCheck() { runner->StartCoroutine(remote->CheckUnlocks()); }
    int Completions() { return probe->Count("CheckUnlocksCompleted"); }
    // Reads the newest completion, so at least one must have arrived; the tests check
    // Completions() first.
    bool LastCompletion() { return probe->Args("CheckUnlocksCompleted").back().AsBool(); }
};

// The defaults describe a reply that stores nothing, so a row names only what it changes.
// Designated initializers must follow the order of declaration, which matters when a field is
// added or moved.
struct ReplyCase {
    std::string reply;
    int completion;           // 1 true, 0 false, -1 none: a gift, and a new check follows
    bool registered = false;  // "code" = "ABC123" and "Secret" = "tok" stored
    // One friend gives 8, while 13 and 200 friends both give 100, the ceiling. Zero friends store
    // a real 0, which is why "not stored" needs its own value of -1.
    int popularity = -1;      // -1: not stored
    int friends = -1;
    int banned = -1;  // -1: not stored, else the flag
    // Expected amount under PDelivery0, with gold under PDelivery1. In a code 9 reply the list
    // starts with diamonds, so "4,6" means 4 and 6. In a code 10 reply the first entry is skipped:
    // "7,12" gives 12 diamonds and "0,0,30" gives 30 gold. A single amount is cut to 10000.
    int diamonds = 0;
    int gold = 0;
    bool clockSet = false;
    // Index of the first reply part the handler did not use itself: 3 after the registration, 4
    // when a fourth part was read, 6 when code 10 also read gifts and game data. It may equal the
    // number of parts, as for "1:ABC123:tok", where nothing is left over.
    int tuneOffset = -1;  // -1: no tunables reply kept
    std::string gameData = "";
};

// Must stay above kReplies, which copies this string while it is being initialized; objects in one
// source file are initialized in the order they are written.
const std::string T = std::to_string(kServerSeconds);

// A refused reply stores nothing, not even its code: "2:ABC123:tok:many" and a code 10 reply
// without game data leave no registration behind. The player's code must have six characters, so
// five or seven are refused. An unreadable time is milder, as "3:ABC123:tok:soon" still registers
// and only leaves the clock alone. Negative codes -69 and -70 set the clock without touching the
// ban flag. Gift replies with unusable amounts pay nothing but still lead to a new check.
const std::vector<ReplyCase> kReplies = {
    {.reply = "1:ABC123:tok", .completion = 1, .registered = true, .tuneOffset = 3},
    {.reply = "1:ABC123:tok:4:5", .completion = 1, .registered = true, .tuneOffset = 3},
    // Exactly three parts read as code 1 whatever the code: no part beyond them is read.
    {.reply = "3:ABC123:tok", .completion = 1, .registered = true, .tuneOffset = 3},
    {.reply = "2:ABC123:tok", .completion = 1, .registered = true, .tuneOffset = 3},
    {.reply = "10:ABC123:tok", .completion = 1, .registered = true, .tuneOffset = 3},
    {.reply = "3:ABC123:tok:" + T + ":0.5:2", .completion = 1, .registered = true, .clockSet = true, .tuneOffset = 4},
    {.reply = "-3:ABC123:tok:" + T, .completion = 1, .registered = true, .clockSet = true, .tuneOffset = 4},
    {.reply = "3:ABC123:tok:soon", .completion = 1, .registered = true, .tuneOffset = 4},
    {.reply = "3:ABC12:tok:" + T, .completion = 0},
    {.reply = "3:ABC1234:tok:" + T, .completion = 0},
    {.reply = "2:ABC123:tok:13",
     .completion = 1,
     .registered = true,
     .popularity = 100,
     .friends = 13,
     .tuneOffset = 4},
    {.reply = "2:ABC123:tok:1", .completion = 1, .registered = true, .popularity = 8, .friends = 1, .tuneOffset = 4},
    {.reply = "2:ABC123:tok:200",
     .completion = 1,
     .registered = true,
     .popularity = 100,
     .friends = 200,
     .tuneOffset = 4},
    {.reply = "2:ABC123:tok:0", .completion = 1, .registered = true, .popularity = 0, .friends = 0, .tuneOffset = 4},
    {.reply = "2:ABC123:tok:many", .completion = 0},
    {.reply = "10:ABC123:tok:" + T + ":0,0,30:data:1",
     .completion = 1,
     .registered = true,
     .gold = 30,
     .clockSet = true,
     .tuneOffset = 6,
     .gameData = "data"},
    {.reply = "10:ABC123:tok:" + T + ":7,12:gd",
     .completion = 1,
     .registered = true,
     .diamonds = 12,
     .clockSet = true,
     .tuneOffset = 6,
     .gameData = "gd"},
    {.reply = "10:ABC123:tok:" + T + ":0,99999999:gd",
     .completion = 1,
     .registered = true,
     .diamonds = 10000,
     .clockSet = true,
     .tuneOffset = 6,
     .gameData = "gd"},
    {.reply = "10:ABC123:tok:" + T + ":0", .completion = 0},
    {.reply = "69:ABC123:tok:" + T,
     .completion = 1,
     .registered = true,
     .banned = 1,
     .clockSet = true,
     .tuneOffset = 4},
    {.reply = "70:ABC123:tok:" + T,
     .completion = 1,
     .registered = true,
     .banned = 0,
     .clockSet = true,
     .tuneOffset = 4},
    {.reply = "-69:ABC123:tok:" + T, .completion = 1, .registered = true, .clockSet = true, .tuneOffset = 4},
    {.reply = "-70:ABC123:tok:" + T, .completion = 1, .registered = true, .clockSet = true, .tuneOffset = 4},
    {.reply = "70:ABC123:tok", .completion = 1, .registered = true, .tuneOffset = 3},
    {.reply = "70:ABC123", .completion = 0},
    {.reply = "69:ABC123", .completion = 0},
    {.reply = "6:5", .completion = -1, .diamonds = 5},
    {.reply = "7:5", .completion = -1, .gold = 5},
    {.reply = "9:5,0", .completion = -1, .diamonds = 5},
    {.reply = "9:4,6", .completion = -1, .diamonds = 4, .gold = 6},
    {.reply = "9:5", .completion = -1, .diamonds = 5},
    {.reply = "8:anything", .completion = -1},
    {.reply = "6:abc", .completion = -1},
    {.reply = "6:-5", .completion = -1},
    {.reply = "6:99999999", .completion = -1, .diamonds = 10000},
    {.reply = "-6:5", .completion = 0},
    {.reply = "5:ABC123:tok", .completion = 0},
    {.reply = "abc:ABC123:tok", .completion = 0},
    {.reply = "3 :ABC123:tok", .completion = 0},
    {.reply = "1", .completion = 0},
    {.reply = "", .completion = 0},
};

// The replies go straight into HandleUnlocks without a request; only the follow-up after a gift
// uses the server. All rows share one Remotes object, so whatever a row may have changed is reset
// first.
TEST_F(RemotesTest, ReplyTable) {
    for (const ReplyCase& c : kReplies) {
        SCOPED_TRACE(c.reply);
        Saver::myData.clear();
        probe->received.clear();
        // Stops a follow-up check that an earlier gift row may have left waiting, which could
        // otherwise complete during this row.
        remote->StopAllCoroutines();
        Remotes::TuneData.reset();
        Remotes::TuneOffset = 0;
        Remotes::FinishedCheckUnlocksProcess = false;
        // Without this reset the gift rows would add up towards the limit per run, and a later one
        // could be refused its follow-up check.
        Remotes::GiftChecksThisRun = 0;
        // Synced before, so a failure shows by unsyncing it.
        Remotes::ServerTimeSynced = true;
        // An old date, so a clock value left by an earlier row cannot pass for one set by this
        // reply.
        Remotes::LastServerTime = DateTime(2020, 1, 1);
        // The server's count keeps growing from row to row, so later checks compare with this
        // starting value.
        const int checksBefore = Arrived(GamePath("checkUnlocks.php"));

        remote->HandleUnlocks(Menus::ColonReply(c.reply));

        EXPECT_EQ(Saver::Get("code"), c.registered ? "ABC123" : "");
        EXPECT_EQ(Saver::Get("Secret"), c.registered ? "tok" : "");
        // The raw text is tested first because GetInt alone would not show the difference between
        // a stored 0 and a missing entry. The friends count and the ban flag are read in the same
        // way.
        EXPECT_EQ(Saver::Get("Popularity").empty() ? -1 : Saver::GetInt("Popularity"), c.popularity);
        EXPECT_EQ(Saver::Get("NumberOfFriendsWhoEnteredYourCode").empty()
                      ? -1
                      : Saver::GetInt("NumberOfFriendsWhoEnteredYourCode"),
                  c.friends);
        EXPECT_EQ(Saver::Get("Banned").empty() ? -1 : static_cast<int>(Saver::GetBoolean("Banned")), c.banned);
        EXPECT_EQ(Saver::GetInt("PDelivery0"), c.diamonds);
        EXPECT_EQ(Saver::GetInt("PDelivery1"), c.gold);
        EXPECT_EQ(probe->Count("RemoteServerSyncSucceeded"), c.clockSet ? 1 : 0);
        if (c.clockSet) {
            EXPECT_EQ(UnixSeconds(Remotes::LastServerTime), kServerSeconds);
        }
        EXPECT_EQ(Remotes::TuneData.has_value(), c.tuneOffset >= 0);
        if (c.tuneOffset >= 0) {
            EXPECT_EQ(Remotes::TuneOffset, c.tuneOffset);
        }
        EXPECT_EQ(probe->Count("PopularityRetrieved"), c.popularity >= 0 ? 1 : 0);
        auto gameData = probe->Args("RemoteGameData");
        EXPECT_EQ(gameData.size(), c.gameData.empty() ? 0u : 1u);
        if (!gameData.empty()) {
            EXPECT_EQ(gameData[0].AsString(), c.gameData);
        }

        if (c.completion >= 0) {
            EXPECT_TRUE(Remotes::FinishedCheckUnlocksProcess);
            // No frame has run since HandleUnlocks, so with the framework present the completion
            // is delivered within that call.
            ASSERT_EQ(Completions(), 1);
            EXPECT_EQ(LastCompletion(), c.completion == 1);
            EXPECT_EQ(probe->Count("ProcessRemotePrizes"), 1);
            // The prizes first, then the outcome, then (on failure) the clock's notice.
            std::vector<std::string> order;
            // The clock, popularity and game data notices are left out because they depend on the
            // reply; what remains has a fixed order that can be compared as a whole.
            for (auto& r : probe->received)
                if (r.name != "RemoteServerSyncSucceeded" && r.name != "PopularityRetrieved" &&
                    r.name != "RemoteGameData")
                    order.push_back(r.name);
            std::vector<std::string> expected = {"ProcessRemotePrizes", "CheckUnlocksCompleted"};
            if (c.completion == 0) expected.push_back("RemoteServerSyncFailed");
            EXPECT_EQ(order, expected);
            // A failed check leaves the clock unsynced; a good one keeps or sets it.
            EXPECT_EQ(Remotes::ServerTimeSynced, c.completion == 1);
            // Neither a success nor a failure may leave a follow-up check waiting, and the next
            // line confirms that none was sent.
            EXPECT_EQ(remote->RunningRoutines(), 0);
            EXPECT_EQ(Arrived(GamePath("checkUnlocks.php")), checksBefore);
        } else {
            // A gift completes nothing itself; the next check, a moment later, does.
            EXPECT_FALSE(Remotes::FinishedCheckUnlocksProcess);
            EXPECT_EQ(Completions(), 0);
            // The gift must already be saved when the next check is still to come; otherwise a
            // crash in between could lose it.
            EXPECT_TRUE(Saver::isOpen() && !Saver::needsSave());
            ASSERT_TRUE(WaitArrival(GamePath("checkUnlocks.php"), checksBefore + 1));
            ASSERT_TRUE(StepUntil([&] { return Completions() > 0; }));
            EXPECT_TRUE(LastCompletion());
            // This code comes from the default answer, so the second reply went through the normal
            // registration path.
            EXPECT_EQ(Saver::Get("code"), "ZZZ999");
        }
    }
}

TEST_F(RemotesTest, CheckSendsTheEscapedDeviceIdentifierAndCompletes) {
    Settings::DeviceID = "dév_1";
    Answer(GamePath("checkUnlocks.php"), "3:ABC123:tok:" + T);
    StartCheck();
    // The check has only been started, so the finished flag must still be down until the reply has
    // been handled.
    EXPECT_FALSE(Remotes::FinishedCheckUnlocksProcess);
    ASSERT_TRUE(StepUntil([&] { return Completions() > 0; }));
    EXPECT_TRUE(LastCompletion());
    EXPECT_TRUE(Remotes::FinishedCheckUnlocksProcess);
    EXPECT_TRUE(Remotes::ServerTimeSynced);
    auto got = Requests(GamePath("checkUnlocks.php"));
    ASSERT_EQ(got.size(), 1u);
    // The identifier is sent twice, as tag and as DeviceID, with the accented letter escaped as
    // its two UTF-8 bytes in both places.
    EXPECT_EQ(got[0].target, "/System/Blockbout/checkUnlocks.php?tag=d%c3%a9v_1&DeviceID=d%c3%a9v_1");
}

// An error status and a missing reply must end alike: one completion with false and a clock marked
// as unsynced. The flag is set to true before each case so that the change can be seen.
TEST_F(RemotesTest, FailedOrLateCheckCompletesWithFalse) {
    struct Case {
        std::string name;
        bool hold;
        int status;
    };
    for (const Case& c : {Case{"http error", false, 500}, Case{"no reply within the limit", true, 200}}) {
        SCOPED_TRACE(c.name);
        probe->received.clear();
        Remotes::ServerTimeSynced = true;
        Answer(GamePath("checkUnlocks.php"), "3:ABC123:tok:" + T, c.status);
        if (c.hold) Hold(GamePath("checkUnlocks.php"));
        // Both cases use the same script, so the arrival to wait for is counted from here.
        const int before = Arrived(GamePath("checkUnlocks.php"));
        StartCheck();
        ASSERT_TRUE(WaitArrival(GamePath("checkUnlocks.php"), before + 1));
        // 16.5 s of frames run the held request past its time limit before the completion is
        // awaited.
        if (c.hold) Frames(165, 0.1f);
        ASSERT_TRUE(StepUntil([&] { return Completions() > 0; }));
        EXPECT_FALSE(LastCompletion());
        EXPECT_FALSE(Remotes::ServerTimeSynced);
        EXPECT_EQ(probe->Count("RemoteServerSyncFailed"), 1);
        if (c.hold) {
            Release(GamePath("checkUnlocks.php"));
            Frames(20, 0.01f);
            EXPECT_EQ(Completions(), 1);  // the late reply changes nothing
            EXPECT_FALSE(Remotes::ServerTimeSynced);
        }
    }
}

TEST_F(RemotesTest, CompletionWaitsForTheFramework) {
    // Without a Menu there is nobody to notify. The finished flag is set at once all the same, but
    // both messages are kept back and arrive in order within one frame once Menu is set again.
    Menus::Menu = nullptr;
    remote->HandleUnlocks(Menus::ColonReply("1:ABC123:tok"));
    EXPECT_TRUE(Remotes::FinishedCheckUnlocksProcess);
    Frames(3);
    EXPECT_TRUE(probe->received.empty());
    Menus::Menu = menus;
    Frames(1);
    ASSERT_EQ(probe->received.size(), 2u);
    EXPECT_EQ(probe->received[0].name, "ProcessRemotePrizes");
    EXPECT_EQ(probe->received[1].name, "CheckUnlocksCompleted");
    EXPECT_TRUE(probe->received[1].arg.AsBool());
}

// A check that ends at once (no server address) finds a framework still starting up: the
// prizes wait until it hears them instead of going to no receiver.
TEST_F(RemotesTest, CompletionWaitsUntilTheFrameworkHearsIt) {
    engine::GameObject* starting = engine::GameObject::Create("FrameworkObject");
    // The object is made inactive before Menus is added, which gives a Menu pointer that is set
    // while nothing on its object receives the messages yet.
    starting->SetActive(false);
    Menus::Menu = starting->AddComponent<Menus>();
    remote->HandleUnlocks(Menus::ColonReply("1:ABC123:tok"));
    Frames(3);
    // The object is still inactive here, so what ends the wait is a component that can receive the
    // messages, not activation. They go to the object Menu points to, and the fixture's own probe
    // hears nothing.
    auto* late = starting->AddComponent<FrameworkProbe>();
    Frames(1);
    ASSERT_EQ(late->received.size(), 2u);
    EXPECT_EQ(late->received[0].name, "ProcessRemotePrizes");
    EXPECT_EQ(late->received[1].name, "CheckUnlocksCompleted");
    EXPECT_TRUE(probe->received.empty());
}

TEST_F(RemotesTest, GiftRechecksAreBoundedPerRun) {
    Answer(GamePath("checkUnlocks.php"), "9:1,1");  // a server that never runs out of gifts
    // The clock is synced beforehand so that the test can show that reaching the gift limit,
    // unlike a failed check, leaves it synced.
    remote->StoreServerTime(T);
    StartCheck();
    // Each follow-up waits about a second of frame time, so reaching the limit takes many frames
    // and the wait gets its own large allowance.
    ASSERT_TRUE(StepUntil([&] { return Completions() > 0; }, 1.0f / 30.0f, 6000));
    EXPECT_FALSE(LastCompletion());
    // Stopping is the client's choice, not a failed sync.
    EXPECT_TRUE(Remotes::ServerTimeSynced);
    // Every reply offers one of each currency, yet the totals equal the limit although one more
    // check is sent. The last reply finds the limit used up, so it completes with false and its
    // gift is not added.
    EXPECT_EQ(Saver::GetInt("PDelivery0"), Remotes::MaxGiftChecksPerRun);
    EXPECT_EQ(Saver::GetInt("PDelivery1"), Remotes::MaxGiftChecksPerRun);
    const int checks = Arrived(GamePath("checkUnlocks.php"));
    EXPECT_EQ(checks, Remotes::MaxGiftChecksPerRun + 1);
    // Five seconds are several times the delay between checks, enough for another follow-up to
    // show itself.
    Frames(50, 0.1f);
    EXPECT_EQ(Arrived(GamePath("checkUnlocks.php")), checks);
    EXPECT_EQ(remote->RunningRoutines(), 0);
}

TEST_F(RemotesTest, GiftRecheckWaitsAMoment) {
    remote->HandleUnlocks(Menus::ColonReply("6:5"));
    Frames(9, 0.1f);  // 0.9 s: not yet
    // Requests travel in real time, not frame time, so this short sleep lets one that was sent too
    // early reach the server before the count is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Arrived(GamePath("checkUnlocks.php")), 0);
    ASSERT_TRUE(WaitArrival(GamePath("checkUnlocks.php")));
    // Together with the 0.9 s above this bounds the delay: the follow-up goes out after 0.9 s and
    // before 1.5 s.
    EXPECT_LT(Time::unscaledTime, 1.5f);
}

TEST_F(RemotesTest, ClockIsUtcUntilSyncedThenFollowsTheServer) {
    // Moves local time five hours away from UTC; without an offset the check that the clock does
    // not use local time could not tell the two apart.
    clock->offsetMinutes = -300;
    EXPECT_EQ(remote->ServerTime(), DateTime::UtcNow());
    EXPECT_NE(remote->ServerTime(), DateTime::Now());
    EXPECT_TRUE(Remotes::UsesServerTime);

    remote->StoreServerTime(T);
    EXPECT_TRUE(Remotes::ServerTimeSynced);
    EXPECT_EQ(UnixSeconds(remote->ServerTime()), kServerSeconds);
    // 40 frames of 0.25 s are 10 s, and the server clock has to advance by the same amount without
    // another request.
    Frames(40, 0.25f);
    EXPECT_EQ(UnixSeconds(remote->ServerTime()), kServerSeconds + 10);

    // Time that is no time leaves the clock as it was.
    for (const char* bad : {"", "abc", "12 ", "+5", "99999999999999999999", "999999999999"}) {
        SCOPED_TRACE(bad);
        // The cases fail for different reasons: no digits, a trailing blank, a sign, a number too
        // large for 64 bits, and one that fits but lies tens of thousands of years ahead. In each
        // case the earlier time keeps running.
        remote->StoreServerTime(bad);
        EXPECT_TRUE(Remotes::ServerTimeSynced);
        EXPECT_EQ(UnixSeconds(remote->ServerTime()), kServerSeconds + 10);
    }
}

TEST_F(RemotesTest, PausesAddUpToOneResync) {
    // The resync reply is an hour ahead, so the new time cannot be mistaken for the old one plus
    // the pauses.
    Answer(GamePath("firstScript.php"), "1:" + std::to_string(kServerSeconds + 3600));
    remote->StoreServerTime(T);

    Engine::RaiseApplicationPause(true);
    clock->Advance(59);
    Engine::RaiseApplicationPause(false);
    // The pause is added to the server time because no frames run during it, and 59 s are still
    // too few to start a resync.
    EXPECT_EQ(remote->SupplementalServerSeconds, 59);
    EXPECT_EQ(remote->RunningRoutines(), 0);
    EXPECT_EQ(UnixSeconds(remote->ServerTime()), kServerSeconds + 59);
    // A second resume notice without a pause counts nothing more.
    Engine::RaiseApplicationPause(false);
    EXPECT_EQ(remote->SupplementalServerSeconds, 59);

    Engine::RaiseApplicationPause(true);
    // Neither pause is long enough alone, but 59 + 2 = 61 s is, so the pauses have to be summed
    // over several resumes.
    clock->Advance(2);
    Engine::RaiseApplicationPause(false);
    ASSERT_TRUE(WaitArrival(GamePath("firstScript.php")));
    // A long absence also starts a new unlock check besides asking for the time.
    ASSERT_TRUE(WaitArrival(GamePath("checkUnlocks.php")));
    ASSERT_TRUE(StepUntil([&] { return UnixSeconds(Remotes::LastServerTime) == kServerSeconds + 3600; }));
    // The new server time already includes the time spent paused, so keeping the sum would count
    // it twice.
    EXPECT_EQ(remote->SupplementalServerSeconds, 0);
    // This script takes the device identifier as the bare query, without a parameter name.
    EXPECT_EQ(Requests(GamePath("firstScript.php"))[0].target, "/System/Blockbout/firstScript.php?dev_42");

    Engine::RaiseApplicationPause(true);
    clock->Advance(5);
    Engine::RaiseApplicationPause(false);
    // The sum started again from zero, so a pause of 5 s stays below the limit and both request
    // counts remain at 1.
    Frames(30, 0.1f);
    EXPECT_EQ(Arrived(GamePath("firstScript.php")), 1);
    EXPECT_EQ(Arrived(GamePath("checkUnlocks.php")), 1);
}

// Even ten minutes count for nothing here, because no time has been stored and nobody has asked
// for the clock.
TEST_F(RemotesTest, PausesAreIgnoredUntilTheClockIsUsed) {
    Engine::RaiseApplicationPause(true);
    clock->Advance(600);
    Engine::RaiseApplicationPause(false);
    EXPECT_EQ(remote->SupplementalServerSeconds, 0);
}

TEST_F(RemotesTest, DevelopmentBuildResyncsAfterTenSeconds) {
    // In a development build a pause of 10 s is enough, whereas 59 s do not start a resync in the
    // standard case.
    Application::isDevelopmentBuild = true;
    Answer(GamePath("firstScript.php"), "1:" + T);
    remote->StoreServerTime(T);
    Engine::RaiseApplicationPause(true);
    clock->Advance(10);
    Engine::RaiseApplicationPause(false);
    EXPECT_TRUE(WaitArrival(GamePath("firstScript.php")));
}

// A good reply has exactly two parts and starts with 1; a third part or another first value counts
// as a failure. A time followed by a line break is different: the reply is accepted, its time is
// ignored and the clock stays synced with the old value.
TEST_F(RemotesTest, ResyncRepliesTable) {
    struct Case {
        std::string reply;
        int status;
        bool hold;
        bool synced;
        int64_t time;
    };
    const std::string later = std::to_string(kServerSeconds + 100);
    const std::vector<Case> cases = {
        {"1:" + later, 200, false, true, kServerSeconds + 100},
        {"1:" + later + ":4", 200, false, false, kServerSeconds},
        {"0:" + later, 200, false, false, kServerSeconds},
        {"1:" + later + "\n", 200, false, true, kServerSeconds},  // no time: ignored, clock as it was
        {"1:" + later, 500, false, false, kServerSeconds},
        {"1:" + later, 200, true, false, kServerSeconds},  // no reply within the limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply + " " + std::to_string(c.status) + (c.hold ? " held" : ""));
        // Gives each row the same synced starting point, so an expected time of kServerSeconds
        // means the clock was left alone.
        remote->StoreServerTime(T);
        probe->received.clear();
        Answer(GamePath("firstScript.php"), c.reply, c.status);
        if (c.hold) Hold(GamePath("firstScript.php"));
        const int before = static_cast<int>(Requests(GamePath("firstScript.php")).size());
        const int arrivedBefore = Arrived(GamePath("firstScript.php"));
        bool ended = false;
        // The pointers are passed as parameters because a coroutine copies its parameters into its
        // own frame. Captures would live in the temporary lambda object, which is gone after this
        // statement while the coroutine still runs.
        runner->StartCoroutine([](Remotes* r, bool* done) -> Routine {
            co_await r->ResyncServerTime();
            *done = true;
        }(remote, &ended));
        if (c.hold) {
            ASSERT_TRUE(WaitArrival(GamePath("firstScript.php"), arrivedBefore + 1));
            Frames(165, 0.1f);
        }
        ASSERT_TRUE(StepUntil([&] { return ended; }));
        EXPECT_EQ(Remotes::ServerTimeSynced, c.synced);
        EXPECT_EQ(probe->Count("RemoteServerSyncFailed"), c.synced ? 0 : 1);
        EXPECT_EQ(UnixSeconds(Remotes::LastServerTime), c.time);
        if (c.hold) {
            Release(GamePath("firstScript.php"));
            StepUntil([&] { return static_cast<int>(Requests(GamePath("firstScript.php")).size()) > before; });
            Frames(10, 0.01f);
            // The late reply carries a valid time, but the resync was already given up, so it must
            // not mark the clock as synced again.
            EXPECT_FALSE(Remotes::ServerTimeSynced);
        }
    }
}

TEST_F(RemotesTest, PendingGiftsSaturateAndStayInTheirCurrencies) {
    // 2147483000 + 10000 does not fit into a signed 32-bit integer, so the sum stops at 2147483647
    // instead of turning negative.
    Saver::SetInt("PDelivery1", 2147483000);
    Remotes::RemoteAddPrize(1, 10000);
    EXPECT_EQ(Saver::GetInt("PDelivery1"), 2147483647);
    LogCapture log;
    // Types above the paid ones are kept (never paid); a negative one is refused.
    Remotes::RemoteAddPrize(10, 5);
    Remotes::RemoteAddPrize(-1, 5);
    EXPECT_EQ(Saver::GetInt("PDelivery10"), 5);
    EXPECT_TRUE(Saver::Get("PDelivery-1").empty());
    // Only the negative type is logged; storing type 10 causes no warning.
    EXPECT_EQ(log.Count(LogType::Warning), 1);

    // A gift list stores its types up to the bound and ignores the rest with a log line.
    std::string many = "0";
    // After the skipped first entry the 50 ones stand for types 0 to 49, which goes past the
    // largest stored type.
    for (int i = 0; i < 50; ++i) many += ",1";
    remote->HandleUnlocks(Menus::ColonReply("10:ABC123:tok:" + T + ":" + many + ":gd"));
    EXPECT_EQ(Saver::GetInt("PDelivery9"), 1);
    // Type 10 already held 5 from the direct call above, so 6 shows that gifts are added to what
    // is waiting rather than replacing it.
    EXPECT_EQ(Saver::GetInt("PDelivery10"), 6);
    const std::string last = "PDelivery" + std::to_string(Remotes::MaxStoredGiftCurrency);
    EXPECT_EQ(Saver::GetInt(last), 1);
    EXPECT_TRUE(Saver::Get("PDelivery" + std::to_string(Remotes::MaxStoredGiftCurrency + 1)).empty());
    EXPECT_TRUE(Saver::Get("PDelivery49").empty());
    EXPECT_TRUE(log.Contains(LogType::Warning, "are ignored"));
}

}  // namespace
