/*
 * Answers sign-in, score and achievement calls on the local machine, keeping reports in a JSON
 * file and sending results back through the notice queue. All state but the script sits in one
 * object reached through G(). The signed-in flag changes only when the sign-in notice runs, and
 * until then reports and screens are refused. An accepted report goes through CurrentKept, which
 * loads the file when needed, is saved at once if it beats the kept value, and is answered by a
 * later notice.
 */
#include "engine/platform/GameServices.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/PlatformFiles.h"
#include "engine/platform/PlatformNotices.h"

namespace engine {
namespace {

using json = nlohmann::json;
// 1 << 20 is 1048576 bytes; a larger file is not parsed, and LoadKept warns and starts empty.
constexpr size_t kMaxFileBytes = 1 << 20;

struct Kept {
    std::map<std::string, int64_t> scores;
    std::map<std::string, double> progress;
    // Serves twice: a path that differs from it triggers a new load, and SaveKept writes back to
    // it.
    std::string loadedFrom;
    bool loaded = false;
};

struct ServicesState {
    bool debugLog = false;
    bool active = false;
    bool authenticated = false;
    std::vector<std::string> screens;
    Kept kept;
    // A token whose number is never read. Queued notices hold it weakly, so replacing the whole
    // state in Reset makes their pointers expire.
    std::shared_ptr<int> generation = std::make_shared<int>(0);
};

ServicesState& G() {
    static ServicesState s;
    return s;
}

void Trace(const std::string& text) {
    if (G().debugLog) Log::Info("Game services: " + text);
}

// Marks the store as loaded before reading, so a missing or broken file gives an empty store once
// instead of being tried again on each access.
void LoadKept(Kept& k, const std::string& path) {
    k = Kept();
    k.loadedFrom = path;
    k.loaded = true;
    std::string why;
    std::optional<std::string> text = detail::ReadSmallFile(path, kMaxFileBytes, why);
    if (!text) {
        if (!why.empty()) Log::Warning("Game services: " + path + " unreadable (" + why + "), starting empty");
        return;
    }
    // With exceptions turned off by the last argument, bad JSON comes back as a discarded value,
    // which the next test catches.
    json root = json::parse(*text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        Log::Warning("Game services: " + path + " is not a game-services file, starting empty");
        return;
    }
    int skipped = 0;
    if (auto it = root.find("scores"); it != root.end() && it->is_object()) {
        for (auto& [id, v] : it->items()) {
            // A fractional score such as 12.5 is skipped and counted, not rounded.
            if (v.is_number_integer()) k.scores[id] = v.get<int64_t>();
            else ++skipped;
        }
    }
    if (auto it = root.find("achievements"); it != root.end() && it->is_object()) {
        for (auto& [id, v] : it->items()) {
            // Anything but a number becomes NAN, so the one isfinite test below rejects it.
            double p = v.is_number() ? v.get<double>() : NAN;
            if (std::isfinite(p)) k.progress[id] = std::clamp(p, 0.0, 100.0);
            else ++skipped;
        }
    }
    if (skipped) Log::Warning("Game services: skipped " + std::to_string(skipped) + " unreadable entries in " + path);
}

Kept& CurrentKept() {
    Kept& k = G().kept;
    std::string path = GameServicesStandIn::FilePath();
    if (!k.loaded || k.loadedFrom != path) LoadKept(k, path);
    return k;
}

void SaveKept() {
    Kept& k = CurrentKept();
    json root = {{"scores", json::object()}, {"achievements", json::object()}};
    for (auto& [id, v] : k.scores) root["scores"][id] = v;
    for (auto& [id, v] : k.progress) root["achievements"][id] = v;
    // The replace handler puts a substitute character where an id holds invalid UTF-8; the default
    // handler would throw. A failed write is only logged, and the values stay in memory for the
    // next save.
    std::string why;
    if (!detail::WriteFileAtomically(k.loadedFrom, root.dump(1, '\t', false, json::error_handler_t::replace) + "\n", why))
        Log::Error("Game services: cannot keep reports: " + why);
}

// Delivers a result through the queue, so the caller's function never runs inside the report call.
// Without a callback nothing is posted.
void Answer(std::function<void(bool)> done, bool success) {
    if (!done) return;
    std::weak_ptr<int> generation = G().generation;
    PlatformNotices::Post([generation, done = std::move(done), success] {
        if (!generation.expired()) done(success);
    });
}

// Needs a signed-in user; a refused request is not added to the list of screens shown.
void ShowScreen(const char* name) {
    ServicesState& s = G();
    if (!s.authenticated) {
        Log::Warning(std::string("Game services: ") + name + " screen asked for while signed out");
        return;
    }
    s.screens.emplace_back(name);
    // The screen lists what the platform keeps for this player.
    std::vector<std::string> body;
    const Kept& k = CurrentKept();
    if (std::string(name) == "Leaderboards") {
        for (const auto& [id, score] : k.scores) body.push_back(id + ": " + std::to_string(score));
    } else {
        // The cast cuts off the fraction, so 99.9 is listed as 99% and only a full 100 reads as
        // 100%.
        for (const auto& [id, progress] : k.progress)
            body.push_back(id + ": " + std::to_string(static_cast<int>(progress)) + "%");
    }
    if (body.empty()) body.emplace_back("Nothing reported yet.");
    PlaceholderScreen::Show(name, GameServicesStandIn::script.screenSeconds, std::move(body));
    Trace(std::string("showing ") + name);
}

}  // namespace

void GameServices::SetDebugLog(bool on) { G().debugLog = on; }

void GameServices::Activate() {
    G().active = true;
    Trace("active social platform");
}

bool GameServices::IsActive() { return G().active; }

// The outcome is read from the script now, not when the notice runs, so changing the script in
// between does not alter a sign-in already started.
void GameServices::Authenticate(std::function<void(bool)> done) {
    ServicesState& s = G();
    const GameServicesScript& sc = GameServicesStandIn::script;
    bool success = sc.signInSucceeds;
    Trace("sign-in started");
    std::weak_ptr<int> generation = s.generation;
    PlatformNotices::Post(
        [generation, success, done = std::move(done)] {
            // Checked before the flag is touched: a sign-in begun before Reset must not sign in
            // the fresh state.
            if (generation.expired()) return;
            // A failed attempt leaves the flag alone, so a user who was already signed in stays
            // so.
            if (success) G().authenticated = true;
            Trace(success ? "signed in" : "sign-in failed");
            if (done) done(success);
        },
        sc.signInSeconds);
}

bool GameServices::IsAuthenticated() { return G().authenticated; }

void GameServices::ShowLeaderboards() { ShowScreen("Leaderboards"); }
void GameServices::ShowAchievements() { ShowScreen("Achievements"); }

// Keeps the highest score per leaderboard. With 500 kept, a report of 300 leaves the file
// untouched but is still answered with true. The first score is kept whatever its sign.
void GameServices::ReportScore(const std::string& leaderboardId, int64_t score, std::function<void(bool)> done) {
    if (!G().authenticated || leaderboardId.empty()) {
        Log::Warning("Game services: score for '" + leaderboardId + "' not taken (" +
                     (leaderboardId.empty() ? "no leaderboard" : "signed out") + ")");
        Answer(std::move(done), false);
        return;
    }
    Kept& k = CurrentKept();
    auto it = k.scores.find(leaderboardId);
    if (it == k.scores.end() || score > it->second) {
        k.scores[leaderboardId] = score;
        SaveKept();
    }
    Trace("score " + std::to_string(score) + " on " + leaderboardId);
    Answer(std::move(done), true);
}

void GameServices::ReportProgress(const std::string& achievementId, double progress, std::function<void(bool)> done) {
    // The finite test must come before the clamp, which would let NaN through because comparisons
    // with it are false. Infinity is refused as well, not turned into 100.
    if (!G().authenticated || achievementId.empty() || !std::isfinite(progress)) {
        Log::Warning("Game services: progress for '" + achievementId + "' not taken");
        Answer(std::move(done), false);
        return;
    }
    // 150 counts as 100 and -5 as 0; after that only a rise over the kept value is saved.
    progress = std::clamp(progress, 0.0, 100.0);
    Kept& k = CurrentKept();
    auto it = k.progress.find(achievementId);
    if (it == k.progress.end() || progress > it->second) {
        k.progress[achievementId] = progress;
        SaveKept();
    }
    Trace("progress " + std::to_string(progress) + " on " + achievementId);
    Answer(std::move(done), true);
}

void GameServicesStandIn::MakeImmediate() {
    script.signInSeconds = 0;
    script.screenSeconds = 0;
}

void GameServicesStandIn::Reset() {
    script = GameServicesScript();
    // Notices already queued still run in the pump, but find their token expired and return
    // without calling back.
    G() = ServicesState();
}

// Works while signed out too, and may read the file. An empty result means no score is kept, which
// differs from a kept score of 0.
std::optional<int64_t> GameServicesStandIn::BestScore(const std::string& leaderboardId) {
    Kept& k = CurrentKept();
    auto it = k.scores.find(leaderboardId);
    if (it == k.scores.end()) return std::nullopt;
    return it->second;
}

std::optional<double> GameServicesStandIn::Progress(const std::string& achievementId) {
    Kept& k = CurrentKept();
    auto it = k.progress.find(achievementId);
    if (it == k.progress.end()) return std::nullopt;
    return it->second;
}

const std::vector<std::string>& GameServicesStandIn::ScreensShown() { return G().screens; }

std::string GameServicesStandIn::FilePath() { return Application::PersistentDataPath() + "/GameServices.json"; }

}  // namespace engine
