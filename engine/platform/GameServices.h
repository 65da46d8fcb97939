#pragma once
// The game-services platform: sign-in, the leaderboard and achievement screens, score and
// achievement-progress reports.
//
// This machine has no such platform, so it is a stand-in: sign-in succeeds or fails as scripted,
// the screens are a placeholder on desktop, and reports are kept in "GameServices.json" in the
// data folder so they persist across runs. Results arrive as notices in the frame pump, never
// inside the call (see PlatformNotices).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class GameServices {
public:
    static void SetDebugLog(bool on);
    // Makes the game-services platform the active social platform.
    static void Activate();
    static bool IsActive();

    // Signs the local user in; `done` hears whether it worked.
    static void Authenticate(std::function<void(bool success)> done);
    static bool IsAuthenticated();

    static void ShowLeaderboards();
    static void ShowAchievements();

    // Reports need a signed-in user; `done` hears whether the platform took the report.
    static void ReportScore(const std::string& leaderboardId, int64_t score,
                            std::function<void(bool success)> done = {});
    // Progress in percent, 0 to 100 (clamped).
    static void ReportProgress(const std::string& achievementId, double progress,
                               std::function<void(bool success)> done = {});
};

struct GameServicesScript {
    bool signInSucceeds = true;
    double signInSeconds = 1.0;  // engine::Clock time until the sign-in answers
    double screenSeconds = 3.0;  // how long a platform screen covers the game on desktop
};

class GameServicesStandIn {
public:
    static inline GameServicesScript script;

    static void MakeImmediate();
    // Default script, signed out, inactive, kept reports read again from the file.
    static void Reset();

    // The best score kept for a leaderboard, and the highest progress of an achievement.
    static std::optional<int64_t> BestScore(const std::string& leaderboardId);
    static std::optional<double> Progress(const std::string& achievementId);
    // "Leaderboards" / "Achievements", in the order the screens were opened.
    static const std::vector<std::string>& ScreensShown();
    static std::string FilePath();
};

}  // namespace engine
