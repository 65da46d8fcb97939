/*
 * Checks the cave generator from its cell store through to meshes, shading, atlas coordinates and
 * floor collision. Some tests run GenerateCave and inspect the pieces it hangs under the root;
 * others fill a few cells by hand and call BuildChunkMesh alone, so the expected faces can be
 * counted. The store, TargetDictionary, is static and outlives a single test, so a test has to
 * rebuild it through GenerateCave or EmptyStore before reading it. Meshes use four vertices per
 * face and chunk-local z, while Find takes a z that runs on across the chunks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Renderer.h"
#include "modules/CaveHost.h"
#include "modules/Test.h"

using namespace engine;
using Cave = ::Test;

namespace {

// The generator's class is called Test, like the gtest base, and inside a fixture the plain name
// would mean the base; the alias Cave avoids that. gtest makes a new fixture for each test, so
// changes to gen do not carry over.
class CaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        clock = std::make_shared<ManualClock>();
        Clock::Set(clock);
        host = GameObject::Create("Host");
        gen = host->AddComponent<Cave>();
        gen->CaveMat = std::make_shared<Material>(Shader::Find("Unlit/Texture"));
        texture = std::make_shared<Texture2D>(4, 4);
    }
    void TearDown() override {
        Engine::Reset();
        Clock::Set(nullptr);
    }

    // An empty store over one chunk of the default size, with the default floor row.
    void EmptyStore(int chunks = 1) {
        // Set by hand because the tests that use this store call BuildChunkMesh without
        // GenerateCave.
        gen->FloorY = 5;
        Cave::TargetDictionary.Reset(-12, 24, 16, 40, chunks, 40);
    }

    static std::vector<GameObject*> Pieces(GameObject* root) {
        std::vector<GameObject*> out;
        for (Transform* t : root->transform()->children()) out.push_back(t->gameObject());
        return out;
    }

    // The face whose first two vertices are a and b (faces add four vertices each).
    static int FaceAt(const Mesh& mesh, Vector3 a, Vector3 b) {
        // The result is the index of the face's first vertex, not a face number, so callers add 1
        // to 3 for the other corners. It is -1 when no face matches or the mesh is empty.
        const auto& v = mesh.vertices();
        for (size_t f = 0; f + 3 < v.size(); f += 4)
            if (v[f] == a && v[f + 1] == b) return static_cast<int>(f);
        return -1;
    }

    std::shared_ptr<ManualClock> clock;
    GameObject* host = nullptr;
    Cave* gen = nullptr;
    std::shared_ptr<Texture2D> texture;
};

}  // namespace

TEST_F(CaveTest, DefaultCave) {
    GameObject* root = gen->GenerateCave(1.0f, 3.7f, texture, Color(0.5f, 0.6f, 0.7f, 1));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name, "GameObject");
    EXPECT_EQ(gen->CaveMat->mainTexture(), texture);
    EXPECT_EQ(gen->CaveMat->color(), Color(0.5f, 0.6f, 0.7f, 1));
    EXPECT_EQ(gen->FloorY, 5);
    EXPECT_FLOAT_EQ(Cave::FloorPosition, 19);
    EXPECT_EQ(Cave::TargetDictionary.size(), 30720u);

    const std::vector<GameObject*> pieces = Pieces(root);
    ASSERT_EQ(pieces.size(), 2u);
    for (size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE("piece " + std::to_string(c));
        GameObject* p = pieces[c];
        EXPECT_EQ(p->name, "CavePiece");
        EXPECT_EQ(p->transform()->position(), Vector3(0, 13, 40.0f * static_cast<float>(c)));
        auto* box = p->GetComponent<BoxCollider>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->size(), Vector3(24, 1, 40));
        // The box spans y 5 to 6 within the piece; with the piece at y 13 its top is at 19, which
        // is FloorPosition.
        EXPECT_EQ(box->center(), Vector3(0, 5.5f, 20));
        EXPECT_EQ(p->GetComponent<MeshCollider>(), nullptr);
        auto* renderer = p->GetComponent<MeshRenderer>();
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->sharedMaterial(), gen->CaveMat);
        auto* filter = p->GetComponent<MeshFilter>();
        ASSERT_NE(filter, nullptr);
        ASSERT_TRUE(filter->sharedMesh());
        EXPECT_GT(filter->sharedMesh()->vertexCount(), 0);
        EXPECT_EQ(filter->sharedMesh()->normals().size(), filter->sharedMesh()->vertices().size());
    }

    int solid = 0;
    for (int x = -12; x < 12; ++x)
        for (int y = 0; y < 16; ++y)
            for (int z = 0; z < 40; ++z) {
                const int32_t* here = Cave::TargetDictionary.Find(x, y, z);
                // z runs on across chunks, so z + 40 is the same local cell in the second chunk.
                const int32_t* next = Cave::TargetDictionary.Find(x, y, z + 40);
                ASSERT_TRUE(here && next);
                ASSERT_GE(*here, 0);
                ASSERT_LE(*here, 4);
                // Chunk-local z in the noise: every chunk is the same.
                ASSERT_EQ(*here, *next) << x << " " << y << " " << z;
                if (y == 0) {
                    EXPECT_EQ(*here, 0) << "row 0 at " << x << ", " << z;
                }
                // Two columns by three rows, just above floor row 5, must be open along the whole
                // length.
                if ((x == 0 || x == -1) && y >= 6 && y <= 8) {
                    EXPECT_EQ(*here, 0) << "tunnel at " << x << ", " << y;
                }
                if (*here) ++solid;
            }
    EXPECT_GT(solid, 1000);
    // Just outside the store: x covers -12 to 11, y 0 to 15 and z 0 to 79. A fractional coordinate
    // finds nothing either, so callers must floor first.
    EXPECT_EQ(Cave::TargetDictionary.Find(12, 5, 0), nullptr);
    EXPECT_EQ(Cave::TargetDictionary.Find(0, 16, 0), nullptr);
    EXPECT_EQ(Cave::TargetDictionary.Find(0, 5, 80), nullptr);
    EXPECT_EQ(Cave::TargetDictionary.Find(0, 5, -1), nullptr);
    EXPECT_EQ(Cave::TargetDictionary.Find(0.5f, 5, 0), nullptr);
}

TEST_F(CaveTest, NoChunksGivesTheRootOnly) {
    gen->ZChunks = 0;
    GameObject* root = gen->GenerateCave(1.0f, 0, texture, Color(1, 0, 0, 1));
    EXPECT_EQ(root->transform()->childCount(), 0);
    EXPECT_EQ(gen->CaveMat->mainTexture(), texture);
    EXPECT_EQ(gen->CaveMat->color(), Color(1, 0, 0, 1));
    EXPECT_EQ(gen->FloorY, 5);
    EXPECT_EQ(Cave::TargetDictionary.size(), 0u);
}

TEST_F(CaveTest, RefusesWhatWouldBeUndefinedOrUnbounded) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float openness, seed;
        Vector3 chunkSize;
        int zChunks;
        bool material;
        const char* logged;
    };
    // Two rows would slip past a check on the cell count alone: 1e30 x 0 x 40 and 24 x 16 x 0 x
    // 2000000000 both come to zero cells. The 100 x 100 x 100 chunks come to 5000000 cells over
    // five chunks.
    const Case cases[] = {
        {"NaN openness", nan, 0, {24, 16, 40}, 2, true, "finite"},
        {"infinite seed", 1, inf, {24, 16, 40}, 2, true, "finite"},
        {"NaN chunk size", 1, 0, {24, nan, 40}, 2, true, "chunkSize"},
        {"negative chunk size", 1, 0, {24, 16, -40}, 2, true, "chunkSize"},
        {"huge chunk size", 1, 0, {1e30f, 0, 40}, 2, true, "chunkSize"},
        {"too many cells", 1, 0, {100, 100, 100}, 5, true, "limit"},
        {"too many chunks", 1, 0, {24, 16, 0}, 2000000000, true, "limit"},
        {"no material", 1, 0, {24, 16, 40}, 2, false, "CaveMat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gen->chunkSize = c.chunkSize;
        gen->ZChunks = c.zChunks;
        auto material = std::make_shared<Material>(Shader::Find("Unlit/Texture"));
        gen->CaveMat = c.material ? material : nullptr;
        // A new capture for each case, so an earlier case's error cannot satisfy this check.
        LogCapture log;
        GameObject* root = gen->GenerateCave(c.openness, c.seed, texture, Color(1, 1, 1, 1));
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->transform()->childCount(), 0);
        EXPECT_TRUE(log.Contains(LogType::Error, c.logged));
    }
}

TEST_F(CaveTest, ZeroDepthChunksGiveEmptyPieces) {
    // Zero depth is accepted, unlike the negative depth refused above: both pieces exist, each
    // with a mesh of no vertices.
    gen->chunkSize = Vector3(24, 16, 0);
    GameObject* root = gen->GenerateCave(1.0f, 0, texture, Color(1, 1, 1, 1));
    ASSERT_EQ(root->transform()->childCount(), 2);
    for (GameObject* p : Pieces(root)) EXPECT_EQ(p->GetComponent<MeshFilter>()->sharedMesh()->vertexCount(), 0);
}

// A lone solid cell where no clip rule holds: six faces, each with its own light factor.
TEST_F(CaveTest, LoneCellMakesSixShadedFaces) {
    EmptyStore();
    // x 0 and y 7 lie inside the clip limits on every side, and no neighbour is solid, so nothing
    // is dropped or darkened.
    Cave::TargetDictionary.At(0, 7, 20, 0) = 3;
    std::shared_ptr<Mesh> mesh = gen->BuildChunkMesh(0);
    ASSERT_EQ(mesh->vertexCount(), 24);
    ASSERT_EQ(mesh->triangles().size(), 36u);
    EXPECT_EQ(mesh->uv().size(), 24u);
    EXPECT_EQ(mesh->colors().size(), 24u);
    // Back, Front, Right, Left, Bottom, Top.
    const float factors[6] = {0.375f, 0.855f, 0.595f, 0.65625f, 0.195f, 0.855f};
    const Vector3 normals[6] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    const Vector3 firstVertex[6] = {{0, 7, 21}, {0, 7, 20}, {1, 7, 20}, {0, 7, 20}, {0, 7, 20}, {0, 8, 20}};
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE("face " + std::to_string(f));
        EXPECT_EQ(mesh->vertices()[static_cast<size_t>(f * 4)], firstVertex[f]);
        for (int n = 0; n < 4; ++n) {
            const size_t at = static_cast<size_t>(f * 4 + n);
            const Color c = mesh->colors()[at];
            EXPECT_NEAR(c.r, factors[f], 1e-6);
            EXPECT_EQ(c.r, c.g);
            EXPECT_EQ(c.r, c.b);
            EXPECT_EQ(c.r, c.a);
            EXPECT_EQ(mesh->normals()[at], normals[f]);
        }
        // Both triangles wind outwards.
        for (int t = 0; t < 2; ++t) {
            const auto tri = mesh->triangles();
            // Six indices per face, three per triangle: face 2, triangle 1 starts at 15.
            const size_t base = static_cast<size_t>(f * 6 + t * 3);
            const Vector3 a = mesh->vertices()[static_cast<size_t>(tri[base])];
            const Vector3 b = mesh->vertices()[static_cast<size_t>(tri[base + 1])];
            const Vector3 c = mesh->vertices()[static_cast<size_t>(tri[base + 2])];
            // The cross product follows the winding order, so a flipped triangle would give the
            // opposite normal.
            EXPECT_EQ(Vector3::Cross(b - a, c - a).normalized(), normals[f]);
        }
    }
}

TEST_F(CaveTest, ClipRulesDropFacesTheTunnelCannotSee) {
    struct Case {
        int x, y;
        int faces;
    };
    // x >= 2 drops Right, x <= -3 drops Left, y <= 5 drops Bottom, y >= 9 drops Top.
    const Case cases[] = {{1, 7, 6}, {2, 7, 5}, {-2, 7, 6}, {-3, 7, 5}, {0, 5, 5}, {0, 6, 6}, {0, 8, 6}, {0, 9, 5}, {5, 12, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        EmptyStore();
        Cave::TargetDictionary.At(c.x, c.y, 20, 0) = 1;
        EXPECT_EQ(gen->BuildChunkMesh(0)->vertexCount(), c.faces * 4);
        gen->DirectionalClip = false;
        EXPECT_EQ(gen->BuildChunkMesh(0)->vertexCount(), 24);
        // Turned back on for the next case, which uses the same generator.
        gen->DirectionalClip = true;
    }
}

// Faces at a seam see the cells of the next chunk.
TEST_F(CaveTest, NoFaceBetweenCellsOnEitherSideOfASeam) {
    EmptyStore(2);
    // Local z 39 of chunk 0 and local z 0 of chunk 1 touch, so each cell loses one face: 5 x 4 =
    // 20 vertices.
    Cave::TargetDictionary.At(0, 7, 39, 0) = 1;
    Cave::TargetDictionary.At(0, 7, 0, 1) = 1;
    std::shared_ptr<Mesh> first = gen->BuildChunkMesh(0);
    std::shared_ptr<Mesh> second = gen->BuildChunkMesh(1);
    EXPECT_EQ(first->vertexCount(), 20);
    EXPECT_EQ(second->vertexCount(), 20);
    EXPECT_EQ(FaceAt(*first, {0, 7, 40}, {1, 8, 40}), -1) << "a Back face at the seam";
    EXPECT_EQ(FaceAt(*second, {0, 7, 0}, {1, 8, 0}), -1) << "a Front face at the seam";
}

// Each solid cell of the two rings around a face darkens the corners it touches by 0.18.
TEST_F(CaveTest, CornerDarkensWithEachSolidRingCell) {
    // Cells touching the bottom-left corner of the Back face of (0, 7, 20): bottom-left,
    // bottom and left beyond the face, then the same three beside the cell.
    const Vector3 touching[6] = {{-1, 6, 21}, {0, 6, 21}, {-1, 7, 21}, {-1, 6, 20}, {0, 6, 20}, {-1, 7, 20}};
    for (int n = 0; n <= 6; ++n) {
        SCOPED_TRACE(std::to_string(n) + " solid ring cells");
        EmptyStore();
        Cave::TargetDictionary.At(0, 7, 20, 0) = 1;
        for (int k = 0; k < n; ++k)
            Cave::TargetDictionary.At(static_cast<int>(touching[k].x), static_cast<int>(touching[k].y),
                                      static_cast<int>(touching[k].z), 0) = 1;
        std::shared_ptr<Mesh> mesh = gen->BuildChunkMesh(0);
        // Looked up by position because the ring cells add faces too, so this face has no fixed
        // index.
        const int face = FaceAt(*mesh, {0, 7, 21}, {1, 8, 21});
        ASSERT_GE(face, 0);
        const auto& colours = mesh->colors();
        const float factor = 0.375f;
        // Two cells give 0.64 x 0.375 = 0.24. Six give (1 - 1.08) x 0.375 = -0.03, so the shade
        // must not be clamped at zero.
        EXPECT_NEAR(colours[static_cast<size_t>(face)].r, (1 - 0.18f * static_cast<float>(n)) * factor, 1e-5);
        // The other three corners (top-right, bottom-right, top-left) see none of these cells
        // except the shared bottom and left ones.
        const int bottom = (n > 1) + (n > 4), left = (n > 2) + (n > 5);
        EXPECT_NEAR(colours[static_cast<size_t>(face + 1)].r, factor, 1e-5);
        // The bottom cells are entries 1 and 4 of touching, the left ones 2 and 5. With n = 5 that
        // makes bottom 2 and left 1, so 0.24 here and 0.3075 at the top-left corner.
        EXPECT_NEAR(colours[static_cast<size_t>(face + 2)].r, (1 - 0.18f * static_cast<float>(bottom)) * factor, 1e-5);
        EXPECT_NEAR(colours[static_cast<size_t>(face + 3)].r, (1 - 0.18f * static_cast<float>(left)) * factor, 1e-5);
    }
}

TEST_F(CaveTest, AtlasCellByMaterialAndRow) {
    gen->ZChunks = 0;
    gen->GenerateCave(1.0f, 0, texture, Color(1, 1, 1, 1));
    // These cells start 0.005 inside their low edges and run up to 0.5 or 1 on the high ones.
    EXPECT_EQ(gen->groundUVs[0], Rect(0.005f, 0.505f, 0.495f, 0.495f));
    EXPECT_EQ(gen->groundUVs[3], Rect(0.505f, 0.005f, 0.495f, 0.495f));
    struct Case {
        int dens, y, cell;
    };
    // Row 5 is the floor: materials 1 and 2 use cell 0, 3 and 4 cell 1.
    const Case cases[] = {{1, 5, 0}, {2, 5, 0}, {3, 5, 1}, {4, 5, 1}, {1, 6, 0}, {2, 6, 1},
                          {3, 6, 2}, {4, 6, 3}, {0, 6, 0}, {9, 6, 3}, {4, 0, 3}};
    // Materials outside 1 to 4 take the nearest end: 0 gives cell 0 and 9 gives cell 3. Row 0,
    // below the floor, maps material 4 just as row 6 does.
    for (const Case& c : cases) {
        std::vector<Vector2> uvs;
        gen->addUV(uvs, c.dens, c.y);
        ASSERT_EQ(uvs.size(), 4u);
        const Rect r = gen->groundUVs[static_cast<size_t>(c.cell)];
        EXPECT_EQ(uvs[0], Vector2(r.x, r.y)) << c.dens << " row " << c.y;
        EXPECT_EQ(uvs[1], Vector2(r.x + r.width, r.y + r.height));
        EXPECT_EQ(uvs[2], Vector2(r.x + r.width, r.y));
        EXPECT_EQ(uvs[3], Vector2(r.x, r.y + r.height));
    }
}

// On a real cave every triangle faces out of a solid cell into an empty or absent one.
TEST_F(CaveTest, EveryTriangleFacesAnEmptyCell) {
    GameObject* root = gen->GenerateCave(1.3f, 11.0f, texture, Color(1, 1, 1, 1));
    int triangles = 0;
    for (GameObject* piece : Pieces(root)) {
        // Vertices are chunk-local, so the piece's z turns them into store coordinates; its y of
        // 13 is left out because store rows start at 0.
        const float zOffset = piece->transform()->position().z;
        const Mesh& mesh = *piece->GetComponent<MeshFilter>()->sharedMesh();
        const auto tri = mesh.triangles();
        const auto& v = mesh.vertices();
        for (size_t t = 0; t < tri.size(); t += 3) {
            const Vector3 a = v[static_cast<size_t>(tri[t])], b = v[static_cast<size_t>(tri[t + 1])],
                          c = v[static_cast<size_t>(tri[t + 2])];
            const Vector3 n = Vector3::Cross(b - a, c - a).normalized();
            const Vector3 centre = (a + b + c) / 3.0f + Vector3(0, 0, zOffset);
            // The centroid lies on the face, so half a cell along the normal either way lands
            // mid-depth in the two cells it separates: a Right face at x 1 gives 0.5 and 1.5,
            // which floor to 0 and 1.
            const Vector3 in = centre - n * 0.5f, out = centre + n * 0.5f;
            const int32_t* inside = Cave::TargetDictionary.Find(std::floor(in.x), std::floor(in.y), std::floor(in.z));
            const int32_t* outside = Cave::TargetDictionary.Find(std::floor(out.x), std::floor(out.y), std::floor(out.z));
            ASSERT_TRUE(inside && *inside != 0) << "triangle " << t / 3;
            // A null result means outside the store, which counts as open.
            ASSERT_TRUE(!outside || *outside == 0) << "triangle " << t / 3;
            ++triangles;
        }
    }
    EXPECT_GT(triangles, 1000);
}

TEST_F(CaveTest, DroppedBallRestsOnTheFloor) {
    gen->GenerateCave(1.0f, 0, texture, Color(1, 1, 1, 1));
    const float radius = 0.3f;
    // The pieces carry a BoxCollider and no MeshCollider, so the ball lands on the top of the box,
    // not on the cave mesh.
    GameObject* ball = CaveHost::DropBall(Vector3(0.5f, Cave::FloorPosition + 1.5f, 5), radius);
    // 200 steps of 0.02 are 4 s, time for the drop of 1.2 (the centre goes from 20.5 to 19.3) and
    // for the ball to settle.
    for (int n = 0; n < 200; ++n) {
        clock->Advance(0.02f);
        Engine::Step(0.02f);
    }
    EXPECT_NEAR(ball->transform()->position().y, Cave::FloorPosition + radius, 0.02f);
    EXPECT_NEAR(ball->GetComponent<Rigidbody>()->velocity().magnitude(), 0.0f, 0.05f);
}
