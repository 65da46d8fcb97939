// The game scene against the stand-in: what the launch's unlock check leaves behind, the server
// clock across a pause, and the request time limit under slow frames.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "engine/core/DateTime.h"
#include "engine/core/Engine.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "server/Server.h"
#include "services/Remotes.h"
#include "services/ServerTunables.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

namespace {

constexpr int64_t kServerSeconds = 1709654400;  // 2024-03-05 16:00:00 UTC

int64_t UnixSeconds(const DateTime& t) { return (t.Ticks() - DateTime::UnixEpochTicks) / TimeSpan::TicksPerSecond; }

Remotes* Remote() { return dynamic_cast<Remotes*>(Menus::Remote.get()); }

// A loopback port that takes connections and never answers them.
class SilentPort {
public:
    SilentPort() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof(addr);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd_, 16) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
    }
    ~SilentPort() {
        if (fd_ >= 0) close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace

TEST(ServerClock, LaunchRegistersSyncsTheClockAndAppliesEveryTunable) {
    GameHarness::Options options;
    options.serverClock = [] { return kServerSeconds; };
    // Every value differs from its default and lies in its range.
    for (const ServerTunable& t : ServerTunables) {
        const float value = t.Default == 0 ? t.Min + 1 : std::min(t.Default * 2, t.Max);
        options.serverTunables.push_back(text::FormatGeneral(value));
    }
    GameHarness game(options);
    ASSERT_TRUE(game.StepUntil([] { return Remotes::FinishedCheckUnlocksProcess; }, 10.0f));
    game.Step(2);

    const std::string code = Saver::Get("code");
    ASSERT_EQ(code.size(), 6u);
    for (char c : code) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << code;
    EXPECT_FALSE(Saver::Get("Secret").empty());

    ASSERT_TRUE(Remotes::ServerTimeSynced);
    ASSERT_NE(Remote(), nullptr);
    EXPECT_NEAR(static_cast<double>(UnixSeconds(Remote()->ServerTime())), static_cast<double>(kServerSeconds), 1.0);

    ASSERT_EQ(Menus::TunesList.size(), ServerTunables.size());
    for (size_t i = 0; i < ServerTunables.size(); ++i) {
        const std::string name(ServerTunables[i].Name);
        SCOPED_TRACE(name);
        EXPECT_EQ(Menus::TunesList[i], name);
        float sent = 0;
        ASSERT_TRUE(text::TryParseFloat(options.serverTunables[i], sent));
        EXPECT_FLOAT_EQ(Menus::Tune(name), sent);
        EXPECT_FLOAT_EQ(Saver::GetFloat(name), sent);
    }
    // A device that reports no screen density gets the game's own value.
    EXPECT_EQ(Settings::DPI, 163.0f);
}

TEST(ServerClock, APauseWhileFramesRunCountsOnce) {
    GameHarness::Options options;
    options.serverClock = [] { return kServerSeconds; };
    GameHarness game(options);
    ASSERT_TRUE(game.StepUntil([] { return Remotes::ServerTimeSynced; }, 10.0f));
    ASSERT_NE(Remote(), nullptr);
    const double clockAtSync = game.clock().RealtimeSeconds();

    // A minimised desktop window: the app is paused, yet frames go on for 30 s.
    Engine::RaiseApplicationPause(true);
    game.StepSeconds(30.0f, 0.1f);
    Engine::RaiseApplicationPause(false);
    game.Step(1);

    // The stand-in's clock stands still, so the server's time now is its time plus the wall
    // clock since the sync.
    const double serverNow = static_cast<double>(kServerSeconds) + (game.clock().RealtimeSeconds() - clockAtSync);
    EXPECT_NEAR(static_cast<double>(UnixSeconds(Remote()->ServerTime())), serverNow, 1.0);
    EXPECT_EQ(Remote()->SupplementalServerSeconds, 0);
}

TEST(ServerClock, SlowFramesGetTheFullSixteenSecondsOfFrameTime) {
    GameHarness game;
    SilentPort silent;
    ASSERT_GT(silent.port(), 0);
    Menus::ServerBaseURL = "http://127.0.0.1:" + std::to_string(silent.port()) + "/System/";
    ASSERT_NE(Menus::Menu, nullptr);

    bool failed = false, answered = false;
    Menus::Menu->StartCoroutine(Menus::CallScript(
        "Blockbout/Featured.php", [&](const std::vector<std::string>&) { answered = true; }, [&] { failed = true; }));
    // Frames of 0.25 s, a second of wall clock apart.
    float frameTime = 0;
    while (!failed && frameTime < 30) {
        game.clock().Advance(0.75);
        game.Step(1, 0.25f);
        frameTime += 0.25f;
    }
    EXPECT_TRUE(failed);
    EXPECT_FALSE(answered);
    EXPECT_GE(frameTime, Menus::RequestTimeLimit);
    EXPECT_LE(frameTime, Menus::RequestTimeLimit + 0.5f);
}
