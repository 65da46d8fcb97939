// The desktop player.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

int main(int argc, char** argv) {
    CLI::App app{"Blockbout: build a car out of blocks and ram other players' designs in the arena."};
    bool headless = false;
    int frames = -1;
    app.add_flag("--headless", headless, "Run without a window");
    app.add_option("--frames", frames, "Run this many frames, then exit")->check(CLI::NonNegativeNumber);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        std::fprintf(stderr, "%s", app.help().c_str());
        return 2;
    }

    if (!headless) {
        std::fprintf(stderr, "blockbout: this build has no window player yet; run with --headless\n");
        return 2;
    }
    engine::SceneManager::LoadNow(0);
    const float dt = 1.0f / 60.0f;
    if (frames < 0) frames = 60;
    engine::Engine::StepFrames(frames, dt);
    return 0;
}
