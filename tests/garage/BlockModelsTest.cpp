/*
 * Loads the block models, materials and arena parts from the real resources and checks the
 * geometry and components that the game relies on. The fixture builds the type tables, and the
 * tests then ask Game::LoadPieceModel for a type and piece and inspect the mesh, colliders and
 * children of the returned object. One test swaps the resource root for a small temporary tree to
 * reach the fallback, and another builds a scene from text to see resource paths turned into
 * loaded assets. The engine and the resource root are shared state, so they are reset or restored
 * around the tests.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Text.h"
#include "garage/Game.h"

using namespace engine;
using Types = Game::Types;

namespace {

// The tables must be built before a test reads CraftTypes, which gives the number of pieces and
// tells which types are stackable. The engine is reset on both sides of a test, so objects left by
// an earlier one cannot be found by name.
class BlockModelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        game.BuildCraftTypeTables(1);
    }
    void TearDown() override { Engine::Reset(); }

    // Gives null when the object has no MeshFilter; the object itself must not be null.
    static std::shared_ptr<Mesh> MeshOf(const GameObject* go) {
        auto* f = go->GetComponent<MeshFilter>();
        return f ? f->sharedMesh() : nullptr;
    }
    // An index past the last child gives null, so a test can assert on the result instead of
    // reading out of range. Negative indexes are not handled.
    static GameObject* Child(const GameObject* go, int i) {
        return i < go->transform()->childCount() ? go->transform()->GetChild(i)->gameObject() : nullptr;
    }

    Game game;
};

}  // namespace

// Every piece of every type has its own model with a mesh, materials for each of its parts and
// one collider on the root: a unit box for the types others stack on, a hull for the rest.
TEST_F(BlockModelsTest, EveryPieceLoadsWithItsMeshMaterialsAndCollider) {
    for (int t = 0; t < Game::TypeCount; ++t) {
        const auto& type = game.CraftTypes[static_cast<size_t>(t)];
        for (int p = 0; p < static_cast<int>(type.Pieces.size()); ++p) {
            const std::string path = "Blocks/" + Game::TypeName(t) + "/" + std::to_string(p);
            SCOPED_TRACE(path);
            // The model file is looked up before loading because a missing piece falls back to
            // piece 0: a non-null object alone would not prove that this piece has its own model.
            // The resourcePath check below guards the same point on the loaded mesh.
            ASSERT_TRUE(Resources::Locate(path, {".json"}).has_value());
            GameObject* go = Game::LoadPieceModel(t, p);
            ASSERT_NE(go, nullptr);
            auto mesh = MeshOf(go);
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(mesh->resourcePath, path);
            EXPECT_GT(mesh->vertexCount(), 0);
            auto* renderer = go->GetComponent<MeshRenderer>();
            ASSERT_NE(renderer, nullptr);
            // Materials pair up with submeshes by position, so the counts must match.
            ASSERT_EQ(static_cast<int>(renderer->sharedMaterials().size()), mesh->subMeshCount());
            for (const auto& m : renderer->sharedMaterials()) EXPECT_NE(m, nullptr);
            const auto colliders = go->GetComponents<Collider>();
            // The exact count also makes colliders[0] below valid.
            ASSERT_EQ(colliders.size(), 1u);
            if (type.Stackable) {
                auto* box = dynamic_cast<BoxCollider*>(colliders[0]);
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->size(), Vector3(1, 1, 1));
                EXPECT_EQ(box->center(), Vector3());
            } else {
                auto* hull = dynamic_cast<MeshCollider*>(colliders[0]);
                ASSERT_NE(hull, nullptr);
                // The hull is built from the very mesh that is drawn, not from a separate copy.
                EXPECT_EQ(hull->sharedMesh(), mesh);
            }
            // One cell per unit around the origin (the wheel reaches out to its radius).
            const Bounds b = mesh->bounds();
            // Half a cell is 0.5, so 0.53 leaves 0.03 for details that stick out; the wheel gets
            // 0.86 for its radius of about 0.85. The limits apply to x and y, and z is left
            // unchecked.
            const float reach = static_cast<Types>(t) == Types::Wheel ? 0.86f : 0.53f;
            EXPECT_LE(b.max().x, reach);
            EXPECT_GE(b.min().x, -reach);
            EXPECT_LE(b.max().y, reach);
            EXPECT_GE(b.min().y, -reach);
        }
    }
}

TEST_F(BlockModelsTest, ShapesFollowTheirTypes) {
    // The mesh is dereferenced without a check, so this is for pieces known to load; the test
    // above covers that.
    auto bounds = [&](Types t, int p = 0) { return MeshOf(Game::LoadPieceModel(static_cast<int>(t), p))->bounds(); };
    EXPECT_EQ(bounds(Types::Block).size(), Vector3(1, 1, 1));
    EXPECT_EQ(bounds(Types::Half).size(), Vector3(1, 0.5f, 1));
    // A height of 0.5 centred at -0.25 spans y from -0.5 to 0, so the half block fills the lower
    // half of its cell.
    EXPECT_EQ(bounds(Types::Half).center, Vector3(0, -0.25f, 0));
    // The wheel's axle runs along y: radius about 0.85 cells, width about 0.5.
    const Bounds wheel = bounds(Types::Wheel, 2);
    // Extents are half sizes, so x and z are compared with the radius, while the width along y
    // uses the full size.
    EXPECT_NEAR(wheel.extents.x, 0.85f, 0.01f);
    EXPECT_NEAR(wheel.extents.z, 0.85f, 0.01f);
    EXPECT_NEAR(wheel.size().y, 0.5f, 0.06f);
    // Pieces that hang on a face stand on it at y = -0.5.
    for (Types t : {Types::Nitro, Types::Exhaust, Types::Light, Types::Decal, Types::Plate, Types::Hat})
        EXPECT_NEAR(bounds(t).min().y, -0.5f, 1e-4f) << static_cast<int>(t);
    // Front faces wind clockwise seen from outside: on every face of the cube the triangle's
    // normal (by the engine's cross product) points away from the centre.
    auto cube = MeshOf(Game::LoadPieceModel(0, 0));
    const auto& v = cube->vertices();
    const auto tris = cube->triangles();
    ASSERT_FALSE(tris.empty());
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        const Vector3 a = v[static_cast<size_t>(tris[i])], b = v[static_cast<size_t>(tris[i + 1])],
                      c = v[static_cast<size_t>(tris[i + 2])];
        // The cube is centred on the origin, so a triangle's centroid serves as the outward
        // direction. On the top face the centroid has y = 0.5: a cross product pointing up gives a
        // positive dot product, and swapping two corners turns it negative. A triangle without
        // area would give 0 and fail too.
        EXPECT_GT(Vector3::Dot(Vector3::Cross(b - a, c - a), (a + b + c) / 3), 0) << i;
    }
}

TEST_F(BlockModelsTest, RequiredChildren) {
    GameObject* seat = Game::LoadPieceModel(static_cast<int>(Types::Seat), 0);
    GameObject* wheel = Child(seat, 0);
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->name, "SteeringWheel");
    EXPECT_NE(MeshOf(wheel), nullptr);
    // Two children exactly, and their order counts: index 0 has to lie at negative x and index 1
    // at positive x.
    ASSERT_EQ(wheel->transform()->childCount(), 2);
    EXPECT_LT(wheel->transform()->GetChild(0)->localPosition().x, 0);  // left hand first
    EXPECT_GT(wheel->transform()->GetChild(1)->localPosition().x, 0);

    for (int p = 0; p < 6; ++p) {
        GameObject* light = Game::LoadPieceModel(static_cast<int>(Types::Light), p);
        ASSERT_NE(Child(light, 0), nullptr);
        EXPECT_NE(Child(light, 0)->GetComponent<LensFlare>(), nullptr);
    }
    for (int p = 0; p < 4; ++p) {
        GameObject* exhaust = Game::LoadPieceModel(static_cast<int>(Types::Exhaust), p);
        // Without this the loop over the children could run zero times and pass for an exhaust
        // that has no particles.
        ASSERT_GT(exhaust->transform()->childCount(), 0);
        for (Transform* c : exhaust->transform()->children()) EXPECT_NE(c->gameObject()->GetComponent<ParticleSystem>(), nullptr);
    }
    for (int p = 0; p < 6; ++p) {
        GameObject* nitro = Game::LoadPieceModel(static_cast<int>(Types::Nitro), p);
        ASSERT_NE(Child(nitro, 0), nullptr);
        EXPECT_NE(Child(nitro, 0)->GetComponent<ParticleSystem>(), nullptr);
    }
    GameObject* plate = Game::LoadPieceModel(static_cast<int>(Types::Plate), 0);
    ASSERT_NE(Child(plate, 0), nullptr);
    EXPECT_NE(Child(plate, 0)->GetComponent<Text>(), nullptr);
}

TEST_F(BlockModelsTest, MaterialsAndArenaParts) {
    for (int n = 0; n < 6; ++n) EXPECT_NE(Resources::Load<Material>("Blocks/Materials/Tier" + std::to_string(n)), nullptr);
    auto tinted = Resources::Load<Material>("Blocks/Materials/GlassTinted");
    auto clear = Resources::Load<Material>("Blocks/Materials/GlassClear");
    ASSERT_TRUE(tinted && clear);
    // A lower alpha lets more show through, so clear glass has to stay below tinted glass.
    EXPECT_LT(clear->color().a, tinted->color().a);
    EXPECT_EQ(tinted->shader()->blend, BlendMode::AlphaBlend);

    auto collider = Resources::Load<Mesh>("Blocks/Parts/WheelMeshCollider");
    ASSERT_NE(collider, nullptr);
    // The collision mesh stands on y = 0 and rises to 0.5 instead of being centred on the origin,
    // so code that places it has to allow for that offset. Its radius matches the visible wheel's.
    EXPECT_NEAR(collider->bounds().min().y, 0, 1e-4f);
    EXPECT_NEAR(collider->bounds().max().y, 0.5f, 1e-4f);
    EXPECT_NEAR(collider->bounds().extents.x, 0.85f, 0.01f);

    PhysicMaterial tyre;
    // The result tells whether loading worked, and the values arrive through the second argument.
    EXPECT_TRUE(Game::LoadPhysicMaterial("Blocks/Parts/WheelPhysics", tyre));
    EXPECT_GT(tyre.dynamicFriction, 0.6f);

    auto dust = Resources::Load<Prefab>("Blocks/Parts/WheelDust");
    ASSERT_NE(dust, nullptr);
    EXPECT_NE(Instantiate(*dust)->GetComponent<ParticleSystem>(), nullptr);

    auto shadow = Resources::Load<Prefab>("Blocks/Parts/CreationShadow");
    ASSERT_NE(shadow, nullptr);
    auto* r = Instantiate(*shadow)->GetComponent<MeshRenderer>();
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->sharedMaterial(), nullptr);
    EXPECT_NE(r->sharedMaterial()->mainTexture(), nullptr);
}

// A type whose model for a piece is missing shows piece 0's model instead.
TEST_F(BlockModelsTest, MissingPieceFallsBackToPieceZero) {
    namespace fs = std::filesystem;
    const std::string realRoot = Resources::Root();
    // The process id keeps test runs at the same time from sharing, and deleting, one another's
    // directory.
    const fs::path root = fs::temp_directory_path() / ("blockbout-models-" + std::to_string(::getpid()));
    fs::create_directories(root / "Blocks/Wheel");
    fs::create_directories(root / "Blocks/Materials");
    for (const char* f : {"0.json", "0.obj"}) fs::copy_file(fs::path(realRoot) / "Blocks/Wheel" / f, root / "Blocks/Wheel" / f);
    for (const char* f : {"Tier0.json", "Rubber.json"})
        fs::copy_file(fs::path(realRoot) / "Blocks/Materials" / f, root / "Blocks/Materials" / f);
    // Assets cached from the real root are dropped before the switch; otherwise a wheel model
    // loaded earlier could answer for a file that the temporary tree lacks.
    Resources::UnloadUnusedAssets();
    Resources::SetRoot(root.string());
    GameObject* go = Game::LoadPieceModel(static_cast<int>(Types::Wheel), 3);
    // The temporary tree has no Block directory, so there is no piece 0 to fall back to and the
    // result is null.
    GameObject* none = Game::LoadPieceModel(static_cast<int>(Types::Block), 0);
    // The real root is restored and the directory removed before the assertions, because a failing
    // ASSERT returns at once and would leave later tests with the temporary root.
    Resources::SetRoot(realRoot);
    Resources::UnloadUnusedAssets();
    fs::remove_all(root);
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(MeshOf(go)->resourcePath, "Blocks/Wheel/0");
    EXPECT_EQ(none, nullptr);
}

// The scene names the materials and parts by resource path.
TEST_F(BlockModelsTest, SceneGivesTheGameControllerItsSetsAndWheelParts) {
    const std::string scene = R"({"objects": [{"name": "FrameworkObject", "components": [{"type": "Game",
        "Sets": [["Blocks/Materials/Tier0"], ["Blocks/Materials/Tier1"], ["Blocks/Materials/Tier2"],
                 ["Blocks/Materials/Tier3"], ["Blocks/Materials/Tier4"], ["Blocks/Materials/Tier5"]],
        "WheelMeshColliderMesh": "Blocks/Parts/WheelMeshCollider",
        "WheelPhysicsMaterial": "Blocks/Parts/WheelPhysics"}]}]})";
    ASSERT_TRUE(SceneManager::BuildFromText(scene, "test scene"));
    Game* g = GameObject::Find("FrameworkObject")->GetComponent<Game>();
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->Sets.size(), 6u);
    // Pointers are compared, so the scene must hold the same shared material that a direct load
    // returns. Index 3 also shows that the sets keep their order from the text.
    EXPECT_EQ(g->Sets[3].Mats.at(0), Resources::Load<Material>("Blocks/Materials/Tier3"));
    EXPECT_EQ(g->WheelMeshColliderMesh, Resources::Load<Mesh>("Blocks/Parts/WheelMeshCollider"));
    EXPECT_FLOAT_EQ(g->WheelPhysicsMaterial.dynamicFriction, 0.8f);
    EXPECT_FLOAT_EQ(g->WheelPhysicsMaterial.bounciness, 0.05f);
}
