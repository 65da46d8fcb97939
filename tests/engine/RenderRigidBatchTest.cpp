// Welded islands drawn as merged meshes: one call per island and drawing state, the merged mesh
// following the island, and rebuilt when a member is painted, moved to another layer, detached
// or hidden.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PhysicsScene.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Device.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Renderer.h"
#include "engine/render/RigidBatches.h"

using namespace engine;

namespace {

std::shared_ptr<Mesh> Cube() {
    auto m = std::make_shared<Mesh>();
    std::vector<Vector3> v;
    std::vector<int> t;
    // Six faces of four corners each.
    const Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a)
        for (float s : {-1.0f, 1.0f}) {
            Vector3 n = axes[a] * s, u = axes[(a + 1) % 3] * 0.5f, w = axes[(a + 2) % 3] * 0.5f;
            int base = static_cast<int>(v.size());
            Vector3 c = n * 0.5f;
            for (Vector3 p : {c - u - w, c + u - w, c + u + w, c - u + w}) v.push_back(p);
            t.insert(t.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
    m->SetVertices(v);
    m->SetTriangles(t);
    m->RecalculateNormals();
    return m;
}

class RenderRigidBatchTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        Physics::SetGravity(Vector3::zero());
        Device::SetScreenSize(320, 200);
        Graphics::SetBackend(nullptr);
        Graphics::SetBatching(true);
        auto* cam = GameObject::Create("Cam");
        cam->transform()->SetPosition({2.5f, 0, -15});
        cam->AddComponent<Camera>()->cullingMask = ~(1 << 5);
    }
    void TearDown() override {
        Graphics::SetBatching(true);
        PhysicsTest::TearDown();
        Graphics::SetBackend(nullptr);
        Device::Reset();
    }
    // Six unit cubes in a row under one root, each welded to the one before: four of one
    // material, two of another.
    void MakeCar() {
        root = GameObject::Create("Car");
        auto cube = Cube();
        auto red = std::make_shared<Material>(Shader::Find("Standard"));
        red->SetColor(Color::red());
        auto blue = std::make_shared<Material>(Shader::Find("Unlit/Color"));
        blue->SetColor(Color::blue());
        for (int i = 0; i < 6; ++i) {
            Rigidbody* rb = phys::Box(("B" + std::to_string(i)).c_str(), {static_cast<float>(i), 0, 0});
            rb->transform()->SetParent(root->transform(), true);
            rb->gameObject()->AddComponent<MeshFilter>()->SetSharedMesh(cube);
            auto* r = rb->gameObject()->AddComponent<MeshRenderer>();
            r->SetSharedMaterial(i < 4 ? red : blue);
            renderers.push_back(r);
            if (i > 0) {
                auto* j = rb->gameObject()->AddComponent<FixedJoint>();
                j->SetConnectedBody(blocks.back());
                joints.push_back(j);
            }
            blocks.push_back(rb);
        }
    }
    static FrameStats Frame() {
        Graphics::RenderFrame(320, 200);
        return Graphics::lastStats();
    }
    static const RenderPass& CameraPass() {
        auto& nb = static_cast<NullRenderBackend&>(Graphics::backend());
        return nb.lastFrame().back();
    }
    GameObject* root = nullptr;
    std::vector<Rigidbody*> blocks;
    std::vector<FixedJoint*> joints;
    std::vector<MeshRenderer*> renderers;
};

}  // namespace

TEST_F(RenderRigidBatchTest, AWeldedCarDrawsOneMeshPerStateThatFollowsTheIsland) {
    MakeCar();
    Steps(1);
    ASSERT_EQ(detail::PhysicsWorld::Get().islands().size(), 1u);
    Graphics::SetBatching(false);
    FrameStats off = Frame();
    EXPECT_EQ(off.drawCalls, 6);
    EXPECT_EQ(off.triangles, 72);
    Graphics::SetBatching(true);
    FrameStats on = Frame();
    EXPECT_EQ(on.drawCalls, 2) << "the red blocks in one mesh, the blue in another";
    EXPECT_EQ(on.triangles, 72);
    EXPECT_EQ(RigidBatches::batchCount(), 2);
    EXPECT_EQ(RigidBatches::memberCount(), 6);
    for (MeshRenderer* r : renderers) EXPECT_TRUE(r->isVisible());

    // Spinning and moving, the merged mesh stays where the blocks are.
    blocks[2]->SetAngularVelocity({0.3f, 1.1f, 0.7f});
    blocks[2]->SetVelocity({0.5f, 0.2f, 0});
    Steps(12);
    const int builds = RigidBatches::builds();
    Frame();
    EXPECT_EQ(RigidBatches::builds(), builds) << "moving builds nothing";
    const DrawItem* red = nullptr;
    for (const DrawItem& d : CameraPass().items)
        if (d.mesh->vertexCount() == 4 * 24) red = &d;
    ASSERT_NE(red, nullptr);
    for (int i = 0; i < 4; ++i) {
        const Matrix4x4 own = blocks[static_cast<size_t>(i)]->transform()->localToWorldMatrix();
        for (int k = 0; k < 24; k += 7) {
            Vector3 want = own.MultiplyPoint3x4(renderers[0]->GetComponent<MeshFilter>()->sharedMesh()->vertices()[k]);
            Vector3 got = red->model.MultiplyPoint3x4(red->mesh->vertices()[static_cast<size_t>(i * 24 + k)]);
            EXPECT_LT(Vector3::Distance(want, got), 1e-3f) << "block " << i << " corner " << k;
        }
    }
}

TEST_F(RenderRigidBatchTest, PaintingMovingToALayerDetachingAndHidingShowInTheNextFrame) {
    MakeCar();
    Steps(1);
    Frame();
    struct Change {
        const char* what;
        std::function<void()> apply;
        int drawCalls, triangles, batches, members;
    };
    const Change changes[] = {
        {"a block painted", [&] { renderers[0]->material()->SetColor(Color::green()); }, 2, 72, 2, 6},
        // The camera leaves layer 5 out: the block's triangles go. Its body changed kind, so it
        // leaves the island, and the first block, welded through it, draws alone.
        {"a block moved to another layer", [&] { renderers[1]->gameObject()->layer = 5; }, 3, 60, 2, 4},
        {"a block detached", [&] { Destroy(joints[4]); }, 4, 60, 2, 3},
        {"the car hidden", [&] { root->SetActive(false); }, 0, 0, 0, 0},
    };
    for (const Change& c : changes) {
        const int builds = RigidBatches::builds();
        c.apply();
        Steps(2);  // destroys land at the end of a frame, islands change at the next step
        FrameStats s = Frame();
        EXPECT_EQ(s.drawCalls, c.drawCalls) << c.what;
        EXPECT_EQ(s.triangles, c.triangles) << c.what;
        EXPECT_EQ(RigidBatches::batchCount(), c.batches) << c.what;
        EXPECT_EQ(RigidBatches::memberCount(), c.members) << c.what;
        if (c.batches > 0) {
            EXPECT_GT(RigidBatches::builds(), builds) << c.what;
        }
        if (std::string(c.what) == "a block painted") {
            // The painted block's own colour is in its vertices; the others keep theirs.
            bool green = false, redLeft = false;
            for (const DrawItem& d : CameraPass().items)
                for (const Color& col : d.mesh->colors()) {
                    green = green || col == Color::green();
                    redLeft = redLeft || col == Color::red();
                }
            EXPECT_TRUE(green);
            EXPECT_TRUE(redLeft);
        }
    }
    // Shown again, the bodies weld afresh (the one on layer 5 too, in a batch of its own); the
    // detached block still draws alone.
    root->SetActive(true);
    Steps(1);
    Frame();
    EXPECT_EQ(RigidBatches::memberCount(), 5);
    EXPECT_EQ(RigidBatches::batchCount(), 3);
    EXPECT_EQ(Graphics::lastStats().drawCalls, 3);
}

// Changes the island does not see: a shared material's texture placement, a member handed
// another material, and a member's renderer or mesh filter destroyed while its body stays.
TEST_F(RenderRigidBatchTest, TexturePlacementMaterialsAndLostComponentsRebuildTheMergedMesh) {
    MakeCar();
    Steps(1);
    Frame();
    const Material* red = renderers[0]->sharedMaterial().get();
    int builds = RigidBatches::builds();
    const_cast<Material*>(red)->SetMainTextureOffset({0.25f, 0.5f});
    Frame();
    EXPECT_GT(RigidBatches::builds(), builds) << "a moved texture is part of the drawing state";
    bool moved = false;
    for (const DrawItem& d : CameraPass().items)
        moved = moved || (d.material && d.material->mainTextureOffset() == Vector2(0.25f, 0.5f));
    EXPECT_TRUE(moved);

    // A block handed the other shared material moves to the other merged mesh.
    builds = RigidBatches::builds();
    renderers[3]->SetSharedMaterial(renderers[5]->sharedMaterial());
    Frame();
    EXPECT_GT(RigidBatches::builds(), builds);
    int blueCopies = 0;
    for (const DrawItem& d : CameraPass().items)
        if (d.material && d.material->shader() == renderers[5]->sharedMaterial()->shader())
            blueCopies = d.mesh->vertexCount() / 24;
    EXPECT_EQ(blueCopies, 3);

    struct Loss {
        const char* what;
        std::function<void()> apply;
        int triangles, members;
    };
    const Loss losses[] = {
        {"a renderer destroyed", [&] { Destroy(renderers[1]); }, 60, 5},
        {"a mesh filter destroyed", [&] { Destroy(renderers[4]->GetComponent<MeshFilter>()); }, 48, 4},
    };
    for (const Loss& l : losses) {
        builds = RigidBatches::builds();
        l.apply();
        Steps(1);  // the destroy lands at the end of the frame
        FrameStats s = Frame();
        EXPECT_GT(RigidBatches::builds(), builds) << l.what;
        EXPECT_EQ(s.triangles, l.triangles) << l.what;
        EXPECT_EQ(RigidBatches::memberCount(), l.members) << l.what;
        EXPECT_EQ(RigidBatches::batchCount(), 2) << l.what;
    }
}
