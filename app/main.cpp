// The desktop player: a landscape window (mouse as touch), a headless run, or an offscreen run
// that writes a screenshot.
#include <CLI/CLI.hpp>

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/AudioBackend.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/net/HttpRequest.h"
#include "engine/platform/Ads.h"
#include "engine/platform/Application.h"
#include "engine/platform/Device.h"
#include "engine/render/FrameStatsLine.h"
#include "engine/render/Graphics.h"
#include "engine/render/Window.h"
#include "framework/Menus.h"
#include "framework/Settings.h"
#include "server/Server.h"

namespace {

// Headless and screenshot runs advance by this fixed step, so 60 frames make one second of game
// time. RunWindow measures its own step.
constexpr float kFrameTime = 1.0f / 60.0f;

// Set once a GL context exists: the driver's own threads leave allocations behind that a
// sanitizer build's leak check can't tell from ours.
bool drewWithGL = false;

// The command line fills the text fields first. ParseSize then turns size into width and height,
// and ParsePresses turns presses into pressAt. The run functions read the parsed fields, so both
// parsers have to succeed before a run starts.
struct Options {
    bool headless = false;
    // -1 means the option was not given: the scripted runs then take 60 frames and the window
    // stays open until a quit is requested. A given 0 is valid.
    int frames = -1;
    std::string screenshot;
    std::string size = "1280x720";
    std::string dataDir;
    std::string language;
    std::string server;
    std::string scene;  // a scene of resources/Scenes by name, in place of the game's
    bool dev = false;
    int width = 1280;
    int height = 720;
    // Scripted key presses: frame number and key, for runs without a player.
    std::vector<std::string> presses;
    std::vector<std::pair<int, engine::KeyCode>> pressAt;
};

// "FRAME:KEY" with a letter or digit key, for example "60:q".
bool ParsePresses(Options& o, std::string& why) {
    // For "60:q" the colon is at 2, which gives frame "60" and key "q". Without a colon both parts
    // stay empty and the checks below reject the entry. The first bad entry ends the parse with
    // the reason in why.
    for (const std::string& p : o.presses) {
        const size_t colon = p.find(':');
        const std::string frame = colon == std::string::npos ? std::string() : p.substr(0, colon);
        const std::string key = colon == std::string::npos ? std::string() : p.substr(colon + 1);
        // Seven digits at most keep the value at 9999999 or less, so std::stoi below cannot
        // overflow and throw.
        const bool digits = !frame.empty() && frame.size() <= 7 && frame.find_first_not_of("0123456789") == std::string::npos;
        const bool oneKey = key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]));
        if (!digits || !oneKey) {
            why = "--press takes FRAME:KEY with a letter or digit key, for example 60:q";
            return false;
        }
        // Lower-casing makes "60:Q" and "60:q" the same key. The cast relies on letter and digit
        // key codes having the value of their character.
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
        o.pressAt.emplace_back(std::stoi(frame), static_cast<engine::KeyCode>(c));
    }
    return true;
}

// Called before the frame's Step, so that step sees the key. Several entries may name the same
// frame; an entry past the last frame simply does not fire.
void PressKeysOf(const Options& o, int frame) {
    for (const auto& [at, key] : o.pressAt)
        if (at == frame) engine::Input::InjectKeyPress(key);
}

// "WxH", landscape, within what a window can be.
bool ParseSize(const std::string& text, int& w, int& h, std::string& why) {
    size_t x = text.find_first_of("xX");
    // The first non-digit must be the separator itself and nothing but digits may follow.
    // "12a0x720" fails because its first non-digit is at 2 while the x is at 4; "1280x" fails
    // because nothing follows the x.
    if (x == std::string::npos || x == 0 || x + 1 >= text.size() ||
        text.find_first_not_of("0123456789", 0) != x || text.find_first_not_of("0123456789", x + 1) != std::string::npos) {
        why = "--size takes WIDTHxHEIGHT, for example 1280x720";
        return false;
    }
    // Five digits a side fit an int, so the conversions below cannot throw. The real range is
    // tested after them.
    if (x > 5 || text.size() - x - 1 > 5) {
        why = "--size is too large";
        return false;
    }
    // The results are written before the range checks, so after a false return w and h may hold
    // rejected values and must not be used.
    w = std::stoi(text.substr(0, x));
    h = std::stoi(text.substr(x + 1));
    if (w < 320 || h < 200 || w > 7680 || h > 4320) {
        why = "--size must be between 320x200 and 7680x4320";
        return false;
    }
    // A square such as 640x640 passes.
    if (h > w) {
        why = "--size must be landscape (width at least the height)";
        return false;
    }
    return true;
}

void ApplySettings(const Options& o) {
    using namespace engine;
    // The data folder has to be set before StartServer, which puts its database under
    // PersistentDataPath.
    if (!o.dataDir.empty()) Application::SetPersistentDataPath(o.dataDir);
    if (o.dev) Application::isDevelopmentBuild = true;
    if (!o.language.empty()) {
        // A locale code ("ru", "zh-TW") or the language's English name ("Russian").
        std::string name = Settings::PackagedLanguageFor(o.language);
        if (name.empty()) {
            Log::Warning("--language " + o.language + ": the game has no texts in that language; playing in English");
            name = "English";
        }
        Settings::ChosenLanguage = name;
    }
    // Set for every kind of run, so a headless one has a screen size too although it opens no
    // window.
    Device::SetScreenSize(o.width, o.height);
}

// The game's server: the address given, or a stand-in started on loopback for this run.
bool StartServer(const Options& o, std::unique_ptr<bbserver::Server>& embedded) {
    using namespace engine;
    // With an address given, embedded stays null and the ad addresses are left alone. The base
    // address gets a closing slash if it lacks one, and back() is valid because the text is not
    // empty here.
    if (!o.server.empty()) {
        Menus::ServerBaseURL = o.server.back() == '/' ? o.server : o.server + "/";
        return true;
    }
    embedded = std::make_unique<bbserver::Server>();
    // Port 0 is the usual way to let the system pick a free port, so the addresses below can be
    // read only after a successful start.
    if (!embedded->Start("127.0.0.1", 0, Application::PersistentDataPath() + "/server.db")) {
        // main ignores the false result: a failed start costs the run its server but does not end
        // it.
        Log::Error("The stand-in server did not start; the game runs offline");
        embedded.reset();
        return false;
    }
    Menus::ServerBaseURL = embedded->BaseUrl();
    Menus::AdServiceBaseURL = embedded->AdBaseUrl();
    MobileAds::SetAdServiceBase(embedded->AdBaseUrl());
    return true;
}

// The start-up scene: splashes, consent and the unlock check, then the game scene.
void LoadFirstScene() { engine::SceneManager::LoadNow(0); }

// `--scene NAME`: letters, digits and "_" only (nothing that could leave the folder), and the
// file must be there.
bool CheckSceneName(const std::string& name, std::string& why) {
    // An empty name is refused as well, so an explicit but empty --scene is an error and does not
    // fall back to the game's own scene.
    const bool plain = !name.empty() && name.size() <= 64 &&
                       std::all_of(name.begin(), name.end(), [](char c) {
                           // Plain ranges do not depend on the locale, and they leave out the dot
                           // and the slash that a path would need.
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
                       });
    if (!plain) {
        why = "--scene takes a scene name of letters, digits and _ (for example Cave)";
        return false;
    }
    if (!engine::Resources::Locate("Scenes/" + name, {".json"})) {
        why = "there is no scene resources/Scenes/" + name + ".json";
        return false;
    }
    return true;
}

// A named scene is first added to the scene list, and the result of AddScene is what LoadNow
// takes; the game's own start is entry 0.
void LoadStartScene(const Options& o) {
    if (o.scene.empty()) {
        LoadFirstScene();
    } else {
        engine::SceneManager::LoadNow(engine::SceneManager::AddScene("Scenes/" + o.scene));
    }
    if (o.dev) engine::FrameStatsLine::Show();
}

// Objects and their routines are let go before the process ends, the window still open.
void TearDown() {
    // Raising the print level first keeps warnings and lesser messages of the teardown out of the
    // output.
    engine::Log::SetPrintLevel(engine::LogType::Error);
    engine::Engine::Reset();
}

// Scripted runs step the clock with their frames, so what the platform paces in seconds (ads,
// sign-in, notices) happens at the same frame however fast or slow the machine draws.
std::shared_ptr<engine::ManualClock> FrameClock() {
    // The manual clock starts from the present readings of the current one, so dates and times
    // stay plausible, and from then on moves only through Advance. It must be installed before the
    // scene loads, or objects would read one clock at start-up and another later. The caller
    // shares ownership so that it can advance the installed clock.
    auto clock = std::make_shared<engine::ManualClock>();
    engine::Clock& system = engine::Clock::Get();
    clock->realtime = system.RealtimeSeconds();
    clock->unixMillis = system.UtcUnixMillis();
    clock->offsetMinutes = system.LocalOffsetMinutes();
    engine::Clock::Set(clock);
    return clock;
}

int RunHeadless(const Options& o) {
    const auto clock = FrameClock();
    LoadStartScene(o);
    const int frames = o.frames < 0 ? 60 : o.frames;
    for (int i = 0; i < frames && !engine::Engine::quitRequested; ++i) {
        // Keys and clock are brought up to date before Step, so the frame sees both as of its own
        // time.
        PressKeysOf(o, i);
        clock->Advance(kFrameTime);
        engine::Engine::Step(kFrameTime);
    }
    // Objects are let go while the stepped clock is still installed, and the clock is removed
    // afterwards.
    TearDown();
    engine::Clock::Set(nullptr);
    return 0;
}

int RunScreenshot(const Options& o) {
    using namespace engine;
    WindowSettings ws;
    ws.width = o.width;
    ws.height = o.height;
    ws.offscreen = true;
    std::string error;
    if (!Window::Open(ws, error)) {
        std::fprintf(stderr, "blockbout: cannot draw offscreen: %s\n", error.c_str());
        return 1;
    }
    drewWithGL = true;
    std::error_code ec;
    // An older picture of the same name would make the final check succeed even if this run wrote
    // nothing. A missing file is no error here.
    std::filesystem::remove(o.screenshot, ec);
    const auto clock = FrameClock();
    LoadStartScene(o);
    // At least one frame is drawn, even for --frames 0, because the picture is taken from a frame.
    const int frames = std::max(1, o.frames < 0 ? 60 : o.frames);
    for (int i = 0; i < frames && !Engine::quitRequested; ++i) {
        // With 60 frames the request is made at i = 59, ahead of that frame's Step and Present. A
        // quit before then means no picture, and the run returns 1.
        if (i == frames - 1) Graphics::RequestScreenshot(o.screenshot);
        PressKeysOf(o, i);
        clock->Advance(kFrameTime);
        Engine::Step(kFrameTime);
        Window::Present();
    }
    TearDown();
    Clock::Set(nullptr);
    Window::Close();
    if (!std::filesystem::is_regular_file(o.screenshot, ec)) {
        std::fprintf(stderr, "blockbout: the screenshot %s was not written\n", o.screenshot.c_str());
        return 1;
    }
    return 0;
}

int RunWindow(const Options& o) {
    using namespace engine;
    WindowSettings ws;
    ws.width = o.width;
    ws.height = o.height;
    std::string error;
    if (!Window::Open(ws, error)) {
        std::fprintf(stderr, "blockbout: cannot open a window: %s\n", error.c_str());
        std::fprintf(stderr, "blockbout: run with --headless, or with --screenshot FILE to draw offscreen\n");
        return 1;
    }
    drewWithGL = true;
    std::string audioError;
    // The result is not tested: a run without an audio device goes on.
    Audio::OpenDevice(audioError);
    LoadStartScene(o);
    Clock& clock = Clock::Get();
    double last = clock.RealtimeSeconds();
    for (int i = 0; (o.frames < 0 || i < o.frames) && !Engine::quitRequested; ++i) {
        // Read anew each frame, so a change of the target rate applies from the next one. Zero or
        // less means 60.
        const int fps = Engine::targetFrameRate > 0 ? Engine::targetFrameRate : 60;
        const double budget = 1.0 / fps;
        double now = clock.RealtimeSeconds();
        // After a two second stall the game moves on by 0.25 seconds, not 2, which keeps physics
        // steps small. A clock that went back gives 0.
        float dt = static_cast<float>(std::clamp(now - last, 0.0, 0.25));
        last = now;
        Engine::Step(dt);
        Window::Present();
        // Sleep off what is left of the frame (vsync may already have done so).
        double spent = clock.RealtimeSeconds() - now;
        // At 60 frames a second the budget is 16.67 ms; after 10 ms of work the cast cuts 6.67
        // down to a 6 ms sleep, so rounding does not lengthen the frame.
        if (spent < budget) SDL_Delay(static_cast<Uint32>((budget - spent) * 1000.0));
    }
    TearDown();
    // The backend goes after TearDown, when the objects that play through it have been released.
    Audio::SetBackend(nullptr);
    Window::Close();
    return 0;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// LeakSanitizer calls this hook before its leak check and skips the check on a nonzero result.
// Headless runs leave drewWithGL false and are still checked.
extern "C" int __lsan_is_turned_off() { return drewWithGL ? 1 : 0; }
#endif

// Returns 0 after a good run or --help, 1 when a run cannot draw or write its picture, and 2 for a
// bad command line.
int main(int argc, char** argv) {
    CLI::App app{"Blockbout: build a car out of blocks and ram other players' designs in the arena."};
    Options o;
    app.add_flag("--headless", o.headless, "Run without a window or drawing");
    app.add_option("--frames", o.frames, "Run this many frames, then exit")
        ->check(CLI::Validator(
            [](const std::string& value) {
                int n = 0;
                size_t used = 0;
                bool whole = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
                try {
                    // A number too large for an int, such as 99999999999, makes std::stoi throw;
                    // the handler turns that into an ordinary refusal. For CLI11 an empty string
                    // from a validator means the value is accepted.
                    if (whole) n = std::stoi(value, &used);
                } catch (const std::exception&) {
                    whole = false;
                }
                return whole && used == value.size() && n >= 0 ? std::string() : std::string("a whole number of 0 or more");
            },
            "N"));
    app.add_option("--screenshot", o.screenshot, "Draw offscreen and write a PNG of the last frame to FILE");
    app.add_option("--size", o.size, "Window size WIDTHxHEIGHT (default 1280x720)");
    app.add_option("--data-dir", o.dataDir, "Folder for the save file and other private data");
    app.add_option("--language", o.language, "Play in this language (English name or locale code)");
    app.add_flag("--dev", o.dev, "Development build: extra diagnostics");
    app.add_option("--server", o.server, "The game server's base address (default: a stand-in on this machine)");
    // The option is kept so that count() below can tell an empty name from no --scene at all.
    CLI::Option* sceneOption = app.add_option("--scene", o.scene, "Start in resources/Scenes/NAME.json instead of the game (for example Cave)");
    app.add_option("--press", o.presses, "Press KEY at frame FRAME (FRAME:KEY, repeatable) in a headless or screenshot run");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // CLI11 reports --help as an exception derived from ParseError, so this handler has to
        // stand before the general one.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        std::fprintf(stderr, "%s", app.help().c_str());
        return 2;
    }
    std::string why;
    if (!ParseSize(o.size, o.width, o.height, why)) {
        std::fprintf(stderr, "blockbout: %s\n%s", why.c_str(), app.help().c_str());
        return 2;
    }
    if (sceneOption->count() > 0 && !CheckSceneName(o.scene, why)) {
        std::fprintf(stderr, "blockbout: %s\n%s", why.c_str(), app.help().c_str());
        return 2;
    }
    if (!ParsePresses(o, why)) {
        std::fprintf(stderr, "blockbout: %s\n%s", why.c_str(), app.help().c_str());
        return 2;
    }
    if (o.headless && !o.screenshot.empty()) {
        std::fprintf(stderr, "blockbout: --screenshot draws pictures; leave out --headless\n%s", app.help().c_str());
        return 2;
    }

    ApplySettings(o);
    // Each run draws its own random sequence.
    engine::Random::InitState(static_cast<int>(engine::Clock::Get().UtcUnixMillis() & 0x7fffffff));
    // Owned here so that the server outlives the run and the closing of connections; it is
    // destroyed when main returns.
    std::unique_ptr<bbserver::Server> embedded;
    StartServer(o, embedded);
    const int code = o.headless ? RunHeadless(o) : !o.screenshot.empty() ? RunScreenshot(o) : RunWindow(o);
    // The game's kept-alive connections go first: the stand-in server then stops at once.
    engine::HttpRequest::CloseConnections();
    return code;
}
