// Scene and prefab JSON: the first byte picks the scene builder (even) or the prefab loader and
// instantiation (odd); every component type of the game is registered, as in the player.
#include <fstream>
#include <memory>

#include "ClientSupport.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"

namespace {
std::string resources;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    engine::Clock::Set(std::make_shared<engine::ManualClock>());
    resources = engine::Resources::Root();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text = fuzz::Bytes(data + 1, size - 1);
    engine::Engine::Reset();
    if ((data[0] & 1) == 0) {
        engine::SceneManager::BuildFromText(text, "fuzz");
    } else {
        const std::string& dir = fuzz::Scratch("prefab");
        {
            std::ofstream out(dir + "/Fuzz.json", std::ios::binary | std::ios::trunc);
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        engine::Resources::SetRoot(dir);
        auto prefab = engine::ResourceLoader<engine::Prefab>::Load("Fuzz");
        engine::Resources::SetRoot(resources);
        if (prefab) {
            engine::Instantiate(*prefab);
            engine::Instantiate(*prefab);
        }
    }
    // No frame is stepped: a scene's Start is the game's own work (a cave scene builds a cave),
    // not the reading of the file.
    engine::Engine::Reset();
    return 0;
}
