#include "garage/Game.h"

#include "engine/core/Fields.h"
#include "engine/core/Scene.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

using namespace engine;

BLOCKBOUT_COMPONENT(Game);

// A material set is written as the list of its materials' resource paths.
template <>
struct engine::FieldTraits<CarModel::MatSet> {
    static void Write(nlohmann::json& j, const CarModel::MatSet& v) {
        j = nlohmann::json::array();
        for (const auto& m : v.Mats) {
            nlohmann::json e;
            FieldTraits<std::shared_ptr<Material>>::Write(e, m);
            j.push_back(e);
        }
    }
    static bool Read(const nlohmann::json& j, CarModel::MatSet& v) {
        if (!j.is_array()) return false;
        v.Mats.clear();
        for (const auto& e : j) {
            std::shared_ptr<Material> m;
            if (!FieldTraits<std::shared_ptr<Material>>::Read(e, m)) return false;
            v.Mats.push_back(m);
        }
        return true;
    }
};

Game::Game() = default;

namespace {

// A physics material is written in place, or named by the resource path of its file.
void ReadPhysicMaterial(FieldIO& io, const char* name, PhysicMaterial& value) {
    if (io.reading() && io.has(name) && io.data()[name].is_string()) {
        Game::LoadPhysicMaterial(io.data()[name].get<std::string>(), value);
        return;
    }
    io(name, value);
}

}  // namespace

void Game::Fields(FieldIO& io) {
    // Block catalogue
    io("Sets", Sets);
    io("MaxLevel", MaxLevel);
    // Creation strings and save slots
    io("DefaultCarString", DefaultCarString);
    io("SlotsCosts", SlotsCosts);
    io("SlotsMenu", SlotsMenu);
    io("SlotsButtons", SlotsButtons);
    io("SlotsButtonCosts", SlotsButtonCosts);
    io("SlotsButtonDates", SlotsButtonDates);
    io("SlotsChallengeBoxes", SlotsChallengeBoxes);
    io("SlotsChallengeCheckmarks", SlotsChallengeCheckmarks);
    // Car building
    io("TheGrid", TheGrid);
    io("WheelMeshColliderMesh", WheelMeshColliderMesh);
    ReadPhysicMaterial(io, "WheelPhysicsMaterial", WheelPhysicsMaterial);
    io("WheelParticleEmitterPrefab", WheelParticleEmitterPrefab);
    io("CharacterPrefabs", CharacterPrefabs);
}
