// The desktop player run as a player runs it: its own process, its command line, its output.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct PlayerRun {
    int status = -1;     // exit status, -1 when it did not exit normally
    std::string output;  // standard output and error together
    long peakKB = 0;     // the process's peak resident memory
};

// Forks, sends the child's output and errors into one pipe and executes the player there, while
// the parent reads the pipe to its end and then reaps the child. No shell is involved, so each
// argument arrives exactly as given, even an empty one. A failed pipe or fork returns the
// defaults, status -1.
PlayerRun Player(const std::vector<std::string>& args) {
    PlayerRun run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        // These pointers refer to the characters of player and copy, so both strings must outlive
        // the execv call, and the list has to end with a null pointer.
        std::vector<char*> argv;
        std::string player = BLOCKBOUT_PLAYER;
        argv.push_back(player.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(player.c_str(), argv.data());
        // Reached when execv fails. _exit ends the child without flushing or tearing down the test
        // process state it inherited, and the test then sees status 127.
        _exit(127);
    }
    // The parent's own write end has to go, or read would never report end of file.
    close(fds[1]);
    // Drain before waiting: a child that filled the pipe would block in its write and never exit.
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, so an earlier, larger run can't raise the peak.
    if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.peakKB = usage.ru_maxrss;
    return run;
}

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so afterwards pattern holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "blockbout-player-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    fs::path folder;
};

TEST_F(PlayerTest, FramesTakesAWholeNumberOfZeroOrMore) {
    for (const char* bad : {"-1", "abc", "1.5", "99999999999", ""}) {
        SCOPED_TRACE(bad);
        PlayerRun run = Player({"--headless", "--frames", bad, "--data-dir", folder.string()});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.output.find("--frames: a whole number of 0 or more"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("0000000000"), std::string::npos) << run.output;
    }
    EXPECT_EQ(Player({"--headless", "--frames", "0", "--data-dir", folder.string()}).status, 0);
}

TEST_F(PlayerTest, ALanguageTheGameDoesNotHaveIsSaidBeforeEnglish) {
    PlayerRun run = Player({"--headless", "--frames", "1", "--language", "pt-BR", "--data-dir", folder.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("--language pt-BR: the game has no texts in that language; playing in English"),
              std::string::npos)
        << run.output;
    run = Player({"--headless", "--frames", "1", "--language", "zh-TW", "--data-dir", folder.string()});
    EXPECT_EQ(run.output.find("--language"), std::string::npos) << run.output;
}

// Nothing paces an offscreen surface: unless each frame is waited for, the frames queue up in
// the driver and memory grows by megabytes a frame.
TEST_F(PlayerTest, ALongScreenshotRunKeepsItsMemoryFlat) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own memory hides the player's";
#endif
    // At four bytes a pixel one 1280x720 frame is about 3.5 MB, so 1000 queued frames would need
    // some 3.5 GB, far beyond the 300 MB limit below.
    fs::path shot = folder / "shot.png";
    PlayerRun run = Player({"--screenshot", shot.string(), "--frames", "1000", "--size", "1280x720", "--data-dir",
                      (folder / "data").string()});
    if (run.status == 1 && run.output.find("cannot draw offscreen") != std::string::npos)
        GTEST_SKIP() << "no offscreen OpenGL here";
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(fs::is_regular_file(shot));
    EXPECT_LT(run.peakKB, 300 * 1024) << run.peakKB / 1024 << " MB at the peak";
}

}  // namespace
