// The generic GET and POST against the loopback fixture: replies, failures and the time limit.
#include <optional>

#include "ServicesFixture.h"

using namespace engine;

namespace {

class CallScriptTest : public ServicesTest {
protected:
    // Failures are counted rather than flagged, so a call that reports its failure twice is
    // noticed.
    struct Outcome {
        std::optional<Menus::ReplyParts> parts;
        int fails = 0;
        bool Ended() const { return parts.has_value() || fails > 0; }
    };

    // Both callbacks hold the shared outcome by value. The coroutine outlives this function and
    // may report many frames later, so a reference to a local would dangle.
    std::shared_ptr<Outcome> Call(const std::string& script) {
        auto out = std::make_shared<Outcome>();
        runner->StartCoroutine(Menus::CallScript(
            script, [out](const Menus::ReplyParts& p) { out->parts = p; }, [out] { ++out->fails; }));
        return out;
    }
};

TEST_F(CallScriptTest, ReplyIsSplitAndHandedOver) {
    struct Case {
        std::string body;
        Menus::ReplyParts parts;
    };
    // A closing colon yields an empty last part, and an empty body yields one empty part rather
    // than none. Both count as a successful reply.
    for (const Case& c : {Case{"1:abc:", {"1", "abc", ""}}, Case{"1", {"1"}}, Case{"", {""}}}) {
        SCOPED_TRACE(c.body);
        Answer(GamePath("x.php"), c.body);
        auto out = Call(Menus::GameScriptPath("x.php?q=1"));
        ASSERT_TRUE(StepUntil([&] { return out->Ended(); }));
        ASSERT_TRUE(out->parts);
        EXPECT_EQ(*out->parts, c.parts);
        EXPECT_EQ(out->fails, 0);
    }
    // The query string stays on the address, and the script sits in the folder named after the
    // product.
    EXPECT_EQ(Requests(GamePath("x.php")).back().target, "/System/Blockbout/x.php?q=1");
}

TEST_F(CallScriptTest, HttpErrorAndMissingAddressFail) {
    // The 500 reply carries a body, which must not reach the success callback. The script name is
    // passed without GameScriptPath, so it is looked up directly under /System/.
    Answer("/System/Boards.php", "not for you", 500);
    auto out = Call("Boards.php?game=Blockbout");
    ASSERT_TRUE(StepUntil([&] { return out->Ended(); }));
    EXPECT_FALSE(out->parts);
    EXPECT_EQ(out->fails, 1);

    // With no base address there is nothing to wait for, so the failure count is read right after
    // the call without stepping a frame.
    Menus::ServerBaseURL.clear();
    LogCapture log;
    auto none = Call("Boards.php");
    // It fails before any frame, with nothing sent.
    EXPECT_EQ(none->fails, 1);
    EXPECT_EQ(HttpRequest::InFlight(), 0);
    EXPECT_TRUE(log.Contains(LogType::Error, "ServerBaseURL"));
}

TEST_F(CallScriptTest, ReplyJustBeforeTheLimitCounts) {
    Answer(GamePath("slow.php"), "1:late");
    // The held reply leaves the request open on the server, so the test decides at which frame
    // time the answer arrives.
    Hold(GamePath("slow.php"));
    auto out = Call(Menus::GameScriptPath("slow.php"));
    ASSERT_TRUE(WaitArrival(GamePath("slow.php")));
    // Whole seconds of frame time up to 15.5 s, then tiny frames while the reply travels.
    Frames(static_cast<int>((15.5f - Time::unscaledTime) * 10), 0.1f);
    EXPECT_FALSE(out->Ended());
    Release(GamePath("slow.php"));
    // The reply needs real time to travel, and each frame spent waiting moves the game clock by
    // only 0.0001 s, so the wait itself does not use up the limit.
    ASSERT_TRUE(StepUntil([&] { return out->Ended(); }, 0.0001f));
    EXPECT_LT(Time::unscaledTime, Menus::RequestTimeLimit);
    ASSERT_TRUE(out->parts);
    EXPECT_EQ(*out->parts, (Menus::ReplyParts{"1", "late"}));
}

TEST_F(CallScriptTest, ReplyAfterTheLimitIsIgnored) {
    Answer(GamePath("slow.php"), "1:late");
    Hold(GamePath("slow.php"));
    auto out = Call(Menus::GameScriptPath("slow.php"));
    ASSERT_TRUE(WaitArrival(GamePath("slow.php")));
    // Time scale does not stretch the limit: it is counted in unscaled time.
    Time::timeScale = 0.1f;
    // 165 frames of 0.1 s are 16.5 s unscaled but only 1.65 s at this time scale, so a limit
    // measured in scaled time would not have ended the call yet.
    Frames(165, 0.1f);
    EXPECT_EQ(out->fails, 1);
    Release(GamePath("slow.php"));
    StepUntil([&] { return Requests(GamePath("slow.php")).size() == 1; });
    // These frames give the released reply a chance to be picked up, so the checks below would
    // catch a callback that comes after the failure.
    Frames(20, 0.01f);
    EXPECT_FALSE(out->parts);
    EXPECT_EQ(out->fails, 1);
}

// PostScript passes the body on as one string, colons and semicolons included, where CallScript
// would split it into parts.
TEST_F(CallScriptTest, PostSendsTheFormAndHandsTheBodyWhole) {
    Answer(GamePath("CrewCheck.php"), "1:rec;a;b:tok");
    std::optional<std::string> body;
    int fails = 0;
    HttpForm form;
    form.AddField("DeviceID", "dev_42");
    // The name is escaped before it goes into the form, and the server is expected to see that
    // escaped text, so the form must not remove or double this layer.
    form.AddField("PlayerName", Menus::NEscapeURL("A b+c"));
    runner->StartCoroutine(Menus::PostScript(
        Menus::GameScriptPath("CrewCheck.php"), form, [&](const std::string& b) { body = b; },
        [&](const std::string&) { ++fails; }));
    ASSERT_TRUE(StepUntil([&] { return body.has_value() || fails > 0; }));
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, "1:rec;a;b:tok");
    auto got = Requests(GamePath("CrewCheck.php"));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].params.find("PlayerName")->second, "A%20b%2bc");
}

TEST_F(CallScriptTest, PostRunsOutOfTimeToo) {
    Answer(GamePath("Matchmaking.php"), "x");
    Hold(GamePath("Matchmaking.php"));
    std::optional<std::string> error;
    bool replied = false;
    HttpForm form;
    form.AddField("DeviceID", "dev_42");
    runner->StartCoroutine(Menus::PostScript(
        Menus::GameScriptPath("Matchmaking.php"), form, [&](const std::string&) { replied = true; },
        [&](const std::string& e) { error = e; }));
    ASSERT_TRUE(WaitArrival(GamePath("Matchmaking.php")));
    // 16.5 s of frames pass the limit, as for a GET. The reply released afterwards must not call
    // the success callback on top of the error.
    Frames(165, 0.1f);
    ASSERT_TRUE(error);
    Release(GamePath("Matchmaking.php"));
    Frames(20, 0.01f);
    EXPECT_FALSE(replied);
}

TEST_F(CallScriptTest, StoppedWithItsComponentItCallsNeither) {
    Answer(GamePath("slow.php"), "1");
    Hold(GamePath("slow.php"));
    auto out = Call(Menus::GameScriptPath("slow.php"));
    ASSERT_TRUE(WaitArrival(GamePath("slow.php")));
    runner->StopAllCoroutines();
    Release(GamePath("slow.php"));
    // 20 s of frames go past the time limit, so this rules out both the released reply and a late
    // timeout failure.
    Frames(200, 0.1f);
    EXPECT_FALSE(out->Ended());
}

}  // namespace
