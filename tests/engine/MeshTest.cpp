/*
 * Checks how meshes, materials and textures are loaded, edited and shared between renderers. Tests
 * on the MeshTest fixture either write small OBJ, JSON and PNG files into a temporary resources
 * root and load them back through Resources, or build objects in code and look at what game
 * objects share. The MeshData and MeshTexture tests need neither fixture nor files and work on
 * plain objects in memory. Refused input usually shows as a null or false result, in several tests
 * together with a logged message or a check that the old data stayed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "EngineFixture.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// A resources folder of its own for each test.
class MeshTest : public EngineTest {
protected:
    // The old root must be read before SetRoot replaces it, or TearDown could not put it back. The
    // process id keeps test processes that run side by side out of each other's folder; within one
    // process the name repeats, so TearDown has to empty it.
    void SetUp() override {
        EngineTest::SetUp();
        previousRoot_ = Resources::Root();
        root_ = fs::temp_directory_path() / ("blockbout-mesh-" + std::to_string(getpid()));
        fs::create_directories(root_);
        Resources::SetRoot(root_.string());
    }
    // Undoes SetUp in reverse: the root points back to its old place before the folder goes.
    void TearDown() override {
        Resources::SetRoot(previousRoot_);
        fs::remove_all(root_);
        EngineTest::TearDown();
    }
    // Binary mode keeps PNG bytes unchanged on their way to disk. The stream is a temporary, so
    // the file is flushed and closed when the statement ends and can be loaded right after.
    void Write(const std::string& relative, const std::string& text) {
        fs::path p = root_ / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    fs::path root_;
    std::string previousRoot_;
};

// A unit cube around the origin as an OBJ file would hold it (right-handed, counter-clockwise
// front faces), with two materials and no normals.
const char* kCubeObj = R"(# cube
mtllib cube.mtl
v -0.5 -0.5 -0.5
v 0.5 -0.5 -0.5
v 0.5 0.5 -0.5
v -0.5 0.5 -0.5
v -0.5 -0.5 0.5
v 0.5 -0.5 0.5
v 0.5 0.5 0.5
v -0.5 0.5 0.5
usemtl Paint
f 1 4 3 2
f 5 6 7 8
f 1 5 8 4
f 2 3 7 6
usemtl Glass
f 4 8 7 3
f 1 2 6 5
)";

// Gives the unit normal of triangle tri, whose corners are entries 3 * tri to 3 * tri + 2 of the
// sub-mesh's index list. The edge order b - a, c - a makes it point to the side from which the
// corners run clockwise in the engine's left-handed axes.
Vector3 FaceCentreNormal(const Mesh& m, int sub, int tri) {
    auto idx = m.GetIndices(sub);
    Vector3 a = m.vertices()[idx[3 * tri]], b = m.vertices()[idx[3 * tri + 1]], c = m.vertices()[idx[3 * tri + 2]];
    return Vector3::Cross(b - a, c - a).normalized();
}
}  // namespace

TEST_F(MeshTest, ObjFileLoadsWithOneSubMeshPerMaterialAndOutwardFrontFaces) {
    Write("Blocks/Block/0.obj", kCubeObj);
    auto mesh = Resources::Load<Mesh>("Blocks/Block/0");
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->resourcePath, "Blocks/Block/0");
    EXPECT_EQ(mesh->subMeshCount(), 2);
    EXPECT_EQ(mesh->GetIndices(0).size(), 4u * 6u);  // four quads, two triangles each
    EXPECT_EQ(mesh->GetIndices(1).size(), 2u * 6u);
    EXPECT_EQ(mesh->vertexCount(), 8);  // corners shared: no normals or uvs to split them
    EXPECT_EQ(mesh->bounds().center, Vector3(0, 0, 0));
    EXPECT_EQ(mesh->bounds().size(), Vector3(1, 1, 1));
    // Every face's clockwise normal points away from the centre, and the computed vertex
    // normals point outward too.
    for (int sub = 0; sub < 2; ++sub)
        for (int t = 0; t < static_cast<int>(mesh->GetIndices(sub).size() / 3); ++t) {
            auto idx = mesh->GetIndices(sub);
            // The cube sits around the origin, so a triangle's centre is also an outward
            // direction. On the side z = -0.5 the normal (0, 0, -1) gives a dot product of 0.5; a
            // face turned the wrong way would give -0.5.
            Vector3 centre = (mesh->vertices()[idx[3 * t]] + mesh->vertices()[idx[3 * t + 1]] + mesh->vertices()[idx[3 * t + 2]]) / 3;
            EXPECT_GT(Vector3::Dot(FaceCentreNormal(*mesh, sub, t), centre), 0) << "sub " << sub << " tri " << t;
        }
    ASSERT_EQ(mesh->normals().size(), 8u);
    // A corner is about 0.87 long, which is the result for a normal along the diagonal. The normal
    // of a single side would give exactly 0.5, so the strict limit also proves that several sides
    // were blended.
    for (int i = 0; i < 8; ++i) EXPECT_GT(Vector3::Dot(mesh->normals()[i], mesh->vertices()[i]), 0.5f);
    // Cached: the same object comes back.
    EXPECT_EQ(Resources::Load<Mesh>("Blocks/Block/0"), mesh);
}

TEST_F(MeshTest, ObjMirrorsXAndKeepsNormalsUvsAndColours) {
    // Each v line carries a colour after its position, and each face corner names position, uv and
    // normal, counted from 1.
    Write("M/tri.obj",
          "v 1 0 0 1 0 0\nv 0 1 0 0 1 0\nv 0 0 0 0 0 1\nvt 0.25 0.5\nvt 1 1\nvt 0 0\nvn 0 0 1\n"
          "f 1/1/1 2/2/1 3/3/1\n");
    auto mesh = Resources::Load<Mesh>("M/tri");
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->vertexCount(), 3);
    // x = 1 in the file becomes -1. The mirroring swaps the winding, which is why the corner order
    // has to be turned round as well.
    EXPECT_EQ(mesh->vertices()[0], Vector3(-1, 0, 0));
    EXPECT_EQ(mesh->uv()[0], Vector2(0.25f, 0.5f));
    EXPECT_EQ(mesh->normals()[0], Vector3(0, 0, 1));
    ASSERT_EQ(mesh->colors().size(), 3u);
    EXPECT_EQ(mesh->colors()[0], Color(1, 0, 0, 1));
    EXPECT_EQ(mesh->colors()[2], Color(0, 1, 0, 1));  // the face is turned round: 1 3 2
    // Vertices are numbered as the turned corners are met, so the indices still run 0, 1, 2
    // although the file's corners come in the order 1, 3, 2.
    EXPECT_EQ(mesh->triangles(), (std::vector<int>{0, 1, 2}));
}

TEST_F(MeshTest, BrokenOrMissingObjGivesNothing) {
    LogCapture log;
    Write("M/bad.obj", "v 0 0 0\nv 1 0 0\nf 1 2 7\n");
    // The face asks for vertex 7 of two. The whole load fails; no mesh with the remaining data
    // comes back.
    EXPECT_FALSE(Resources::Load<Mesh>("M/bad"));
    EXPECT_TRUE(log.Contains(LogType::Error, "missing vertex"));
    EXPECT_FALSE(Resources::Load<Mesh>("M/none"));
    EXPECT_FALSE(Resources::Load<Mesh>("../etc/passwd"));
}

TEST(MeshData, RecalculateNormalsAveragesTheFacesOfEachVertex) {
    Mesh m;
    // Two triangles folded along the y axis: a floor half (facing up) and a wall half (facing -z).
    m.SetVertices({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}});
    // The cross products of the edges are (0, 1, 0) for 0, 1, 2 and (0, 0, -1) for 0, 3, 2.
    // Vertices 1 and 3 belong to one face each and take its normal. Vertex 0 belongs to both, and
    // as the areas are equal the sum is (0, 1, -1) before it is normalized.
    m.SetTriangles({0, 1, 2, 0, 3, 2});
    m.RecalculateNormals();
    EXPECT_EQ(m.normals()[1], Vector3(0, 1, 0));
    EXPECT_EQ(m.normals()[3], Vector3(0, 0, -1));
    EXPECT_EQ(m.normals()[0], Vector3(0, 1, -1).normalized());
}

TEST(MeshData, BadTriangleListsAreRefusedAndTheOldOnesKept) {
    LogCapture log;
    Mesh m;
    m.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // The list to be kept is in an order that no case below uses, so a refused list that was
    // stored after all would show.
    ASSERT_TRUE(m.SetTriangles({0, 2, 1}, 0));
    // Each case breaks one rule: with three vertices the valid indices are 0 to 2, the length must
    // divide by 3, and the sub-mesh must exist.
    struct Case {
        std::vector<int> tris;
        int sub;
        const char* why;
    } cases[] = {{{0, 1, 3}, 0, "out of range"}, {{0, 1}, 0, "multiple of 3"}, {{0, -1, 2}, 0, "negative"},
                 {{0, 1, 2}, 4, "no sub-mesh"}};
    for (auto& c : cases) {
        // Without this a message from an earlier case could satisfy the check.
        log.Clear();
        EXPECT_FALSE(m.SetTriangles(c.tris, c.sub)) << c.why;
        EXPECT_TRUE(log.Contains(LogType::Error, c.why)) << c.why;
        EXPECT_EQ(m.triangles(), (std::vector<int>{0, 2, 1}));
    }
}

TEST(MeshData, ShorterVertexListDropsTrianglesThatNoLongerFitAndBoundsFollow) {
    Mesh m;
    m.SetVertices({{0, 0, 0}, {2, 0, 0}, {0, 4, 0}, {0, 0, 6}});
    m.SetSubMeshCount(2);
    m.SetTriangles({0, 1, 2}, 0);
    m.SetTriangles({0, 1, 3}, 1);
    // The bounds are already right here, with no call to RecalculateBounds after the vertices were
    // set.
    EXPECT_EQ(m.bounds().size(), Vector3(2, 4, 6));
    m.SetColors(std::vector<Color>(2, Color::red()));  // wrong length: refused
    EXPECT_TRUE(m.colors().empty());
    // Vertex 3 disappears. Sub-mesh 0 uses only 0 to 2 and keeps its triangle, while sub-mesh 1
    // refers to 3 and must end up empty.
    m.SetVertices({{0, 0, 0}, {2, 0, 0}, {0, 4, 0}});
    EXPECT_EQ(m.GetIndices(0).size(), 3u);
    EXPECT_TRUE(m.GetIndices(1).empty());
    m.RecalculateBounds();
    EXPECT_EQ(m.bounds().size(), Vector3(2, 4, 0));
    uint64_t v = m.version();
    m.SetUVs({{0, 0}, {1, 0}, {0, 1}});
    // The version grows when vertex data changes, so a holder of the older number can tell that
    // its copy is out of date.
    EXPECT_GT(m.version(), v);
}

TEST_F(MeshTest, RendererMaterialIsCopiedOnFirstUseAndSharedOnesStayShared) {
    auto shared = std::make_shared<Material>(Shader::Find("Standard"));
    shared->name = "Paint";
    shared->SetColor(Color::red());
    auto* a = GameObject::Create("A")->AddComponent<MeshRenderer>();
    auto* b = GameObject::Create("B")->AddComponent<MeshRenderer>();
    a->SetSharedMaterial(shared);
    b->SetSharedMaterial(shared);

    // The first call to material() clones the shared material and puts the clone in the renderer's
    // slot, so from then on a->sharedMaterial() returns the clone too.
    auto own = a->material();
    EXPECT_NE(own, shared);
    EXPECT_EQ(own->name, "Paint (Instance)");
    EXPECT_EQ(a->material(), own);  // one copy, not one per call
    own->SetColor(Color::blue());
    EXPECT_EQ(shared->color(), Color::red());
    EXPECT_EQ(b->sharedMaterial(), shared);

    shared->SetColor(Color::green());  // shared change reaches b, not a's copy
    EXPECT_EQ(b->sharedMaterial()->color(), Color::green());
    EXPECT_EQ(a->sharedMaterial()->color(), Color::blue());

    // The same material in both slots must still give two separate copies, one for each slot.
    b->SetSharedMaterials({shared, shared});
    auto& mats = b->materials();
    ASSERT_EQ(mats.size(), 2u);
    EXPECT_NE(mats[0], shared);
    EXPECT_NE(mats[0], mats[1]);
}

TEST_F(MeshTest, InstantiateKeepsMeshesAndMaterialsMadeAtRunTime) {
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    mesh->SetTriangles({0, 1, 2});
    auto mat = std::make_shared<Material>(Shader::Find("Unlit/Color"));
    auto* go = GameObject::Create("Part");
    go->AddComponent<MeshFilter>()->SetSharedMesh(mesh);
    go->AddComponent<MeshRenderer>()->SetSharedMaterial(mat);
    // Objects built in code have no resource path to load them from again, so the copy has to
    // carry the very same pointers.
    GameObject* copy = Instantiate(go);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetComponent<MeshFilter>()->sharedMesh(), mesh);
    EXPECT_EQ(copy->GetComponent<MeshRenderer>()->sharedMaterial(), mat);
}

TEST_F(MeshTest, MaterialFileSetsShaderColourTextureAndQueue) {
    Texture2D px(2, 2);
    px.SetPixel(0, 0, Color::red());
    Write("Textures/Red.png", px.EncodeToPNG());
    Write("Materials/Glass.json",
          R"({"shader": "Transparent", "color": [1, 1, 1, 0.4], "mainTexture": "Textures/Red",
              "colors": {"_TintColor": [0.1, 0.2, 0.3, 1]}, "floats": {"_Cutoff": 0.25}})");
    auto m = Resources::Load<Material>("Materials/Glass");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->shader()->name, "Transparent");
    // The file gives no queue; the value follows from the Transparent shader.
    EXPECT_EQ(m->renderQueue(), RenderQueue::Transparent);
    EXPECT_NEAR(m->color().a, 0.4f, 1e-6f);
    ASSERT_TRUE(m->mainTexture());
    EXPECT_EQ(m->mainTexture()->width(), 2);
    EXPECT_EQ(m->GetColor("_TintColor"), Color(0.1f, 0.2f, 0.3f, 1));
    EXPECT_FLOAT_EQ(m->GetFloat("_Cutoff"), 0.25f);

    LogCapture log;
    // An unknown shader is not fatal: the material still loads, falls back to Standard and logs a
    // warning.
    Write("Materials/Odd.json", R"({"shader": "NoSuchShader"})");
    auto odd = Resources::Load<Material>("Materials/Odd");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->shader()->name, "Standard");
    EXPECT_TRUE(log.Contains(LogType::Warning, "NoSuchShader"));
}

TEST(MeshTexture, PixelsWrapOrClampAndSurviveAPngRoundTripRightSideUp) {
    Texture2D t(4, 2);
    t.SetPixel(0, 0, Color::red());    // bottom left
    t.SetPixel(3, 1, Color::blue());   // top right
    t.SetPixel(9, 9, Color::green());  // outside: ignored
    t.wrapMode = TextureWrapMode::Repeat;
    // Repeat takes the remainder by width 4 and height 2, so (4, 2) lands on (0, 0). For -1 it
    // must count from the far edge and give (3, 1), where a plain C++ remainder would stay
    // negative.
    EXPECT_EQ(t.GetPixel(4, 2), Color::red());
    EXPECT_EQ(t.GetPixel(-1, -1), Color::blue());
    t.wrapMode = TextureWrapMode::Clamp;
    EXPECT_EQ(t.GetPixel(10, 10), Color::blue());
    EXPECT_EQ(t.GetPixel(-5, -5), Color::red());

    std::string png = t.EncodeToPNG();
    ASSERT_FALSE(png.empty());
    Texture2D back(1, 1);
    // Row 0 is the bottom row here but a PNG stores the top row first, so both directions must
    // flip. If only one did, red would come back at (0, 1). The 1 x 1 texture also has to take the
    // picture's size.
    ASSERT_TRUE(back.LoadImage(png));
    EXPECT_EQ(back.width(), 4);
    EXPECT_EQ(back.height(), 2);
    EXPECT_EQ(back.GetPixel(0, 0), Color::red());
    EXPECT_EQ(back.GetPixel(3, 1), Color::blue());

    LogCapture log;
    EXPECT_FALSE(back.LoadImage("not a picture"));
    EXPECT_EQ(back.width(), 4);  // unchanged
    // The texture has 4 * 2 = 8 pixels, so a list of 3 colours is refused.
    EXPECT_FALSE(back.SetPixels(std::vector<Color>(3)));
}

TEST(MeshTexture, PicturesCutShortOrClaimingMoreThanTheyHoldAreRefusedUnread) {
    Texture2D t(4, 2);
    const std::string png = t.EncodeToPNG();
    // The signature takes 8 bytes and the IHDR chunk 25: length 4, type 4, data 13 and checksum 4.
    ASSERT_GT(png.size(), 33u);
    // The first chunk after the header is IHDR; the next one's length is at byte 33.
    std::string huge = png;
    huge[33] = '\x52';  // a chunk of more than a gigabyte in a file of a few dozen bytes
    // The closing IEND chunk has no data and is 12 bytes long, so the first case loses just that.
    // Cutting at 40 leaves 7 bytes of the second chunk, less than its length and type fields need.
    const struct {
        const char* what;
        std::string bytes;
    } kCases[] = {
        {"no end chunk", png.substr(0, png.size() - 12)},
        {"cut inside a chunk", png.substr(0, 40)},
        {"chunk longer than the file", huge},
        {"another format", "GIF89a" + std::string(32, '\0')},
    };
    LogCapture log;
    for (const auto& c : kCases) {
        int w = 0, h = 0;
        std::vector<Color32> px;
        EXPECT_FALSE(DecodeImage(c.bytes, w, h, px)) << c.what;
    }
    int w = 0, h = 0;
    std::vector<Color32> px;
    // The untouched picture decodes to 4 * 2 pixels, which shows that the refusals above come from
    // the damage.
    EXPECT_TRUE(DecodeImage(png, w, h, px));
    EXPECT_EQ(px.size(), 8u);
}
