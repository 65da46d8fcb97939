// Carving the cave and building its piece meshes.
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/render/Renderer.h"
#include "modules/Test.h"

using namespace engine;

namespace {

// Caps a distance so that the powers in CarveChunk stay bounded on a very wide chunk.
float M(float q) { return std::min(q, 999.0f); }

// The carving threshold of a row from its column's e.
float Threshold(float e, float O) {
    // A cell becomes stone when its noise, limited to 0 to 1, exceeds this threshold. With e = 0
    // the result is 1, which noise cannot exceed, so the cell stays open. With O = 0.1, e = 0.25
    // gives 0.85 and any e above 0.5 gives 0.6, so stone grows likelier as e rises.
    const float r = 1 - e;
    if (r < 0.5f) return O + 0.5f;
    if (r < 1) return O + r;
    return 1;
}

// Column range of a chunk across: trunc(-size / 2) while x < size / 2.
int FirstColumn(float sizeX) { return static_cast<int>(std::trunc(-sizeX / 2)); }
// Counts whole steps from the first column up to the limit. Size 16 starts at -8 and gives 16
// columns; size 15 starts at -7 and gives ceil(14.5) = 15. This must agree with the loops in
// CarveChunk and BuildChunkMesh, which address the grid sized from it.
int CountBelow(float from, float limit) { return std::max(0, static_cast<int>(std::ceil(limit - from))); }

// Describes one side of a cell. The left and top vectors orient the ring of neighbours used for
// shading, corners tells which shaded corner each vertex takes, and indices holds the two
// triangles. The vertex order is fixed by P and Q in BuildChunkMesh, so corners and indices depend
// on it.
struct Face {
    Test::Dir neighbour;
    Vector3 normal, left, top;
    int corners[4];  // corner of vertices 0..3: 0 BLeft, 1 BRight, 2 TLeft, 3 TRight
    int indices[6];
};
// The order must match the corner array that BuildChunkMesh fills from BLeft, BRight, TLeft and
// TRight.
enum Corner { kBL, kBR, kTL, kTR };

// Back, Front, Right, Left, Bottom, Top: the order faces are made in.
const Face kFaces[6] = {
    {Test::Back, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, {kBL, kTR, kBR, kTL}, {0, 2, 1, 0, 1, 3}},
    {Test::Front, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, {kBL, kTR, kBR, kTL}, {0, 1, 2, 0, 3, 1}},
    {Test::Right, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {kBR, kTL, kTR, kBL}, {0, 1, 3, 0, 2, 1}},
    {Test::Left, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {kBR, kTL, kTR, kBL}, {0, 3, 1, 0, 1, 2}},
    {Test::Bot, {0, -1, 0}, {-1, 0, 0}, {0, 0, -1}, {kTL, kBR, kTR, kBL}, {0, 2, 1, 0, 1, 3}},
    {Test::Top, {0, 1, 0}, {-1, 0, 0}, {0, 0, -1}, {kTL, kBR, kTR, kBL}, {0, 1, 2, 0, 3, 1}},
};

// Turns an offset into its Dir through a table with 27 slots, treating each component plus 1 as a
// digit in base 3. The offset (1, 0, -1) lands in slot 2 * 9 + 1 * 3 + 0 = 21. Components must lie
// between -1 and 1, or the index leaves its slot.
int DirOf(Vector3 offset) {
    static const std::array<int, 27> table = [] {
        std::array<int, 27> t{};
        for (int d = 0; d < Test::kDirections; ++d) {
            const Vector3 o = Test::dir[static_cast<size_t>(d)];
            t[static_cast<size_t>((static_cast<int>(o.x) + 1) * 9 + (static_cast<int>(o.y) + 1) * 3 +
                                  static_cast<int>(o.z) + 1)] = d;
        }
        return t;
    }();
    return table[static_cast<size_t>((static_cast<int>(offset.x) + 1) * 9 + (static_cast<int>(offset.y) + 1) * 3 +
                                     static_cast<int>(offset.z) + 1)];
}

// The ring around a face in the order top-left, top, top-right, right, bottom-right, bottom,
// bottom-left, left, as Dir values: the outer ring beyond the face first, then the inner one.
struct Rings {
    int dirs[16];
};
const std::array<Rings, 6>& FaceRings() {
    static const std::array<Rings, 6> rings = [] {
        std::array<Rings, 6> out{};
        for (size_t f = 0; f < 6; ++f) {
            const Face& face = kFaces[f];
            const Vector3 L = face.left, R = -face.left, U = face.top, D = -face.top;
            const Vector3 ring[8] = {U + L, U, U + R, R, D + R, D, D + L, L};
            for (int n = 0; n < 8; ++n) {
                // Adding the normal moves the ring one layer out, in front of the face; without it
                // the ring lies in the cell's own layer. For the right face, ring cell 0 is (1, 1,
                // 1) outside and (0, 1, 1) inside.
                out[f].dirs[n] = DirOf(face.normal + ring[n]);
                out[f].dirs[8 + n] = DirOf(ring[n]);
            }
        }
        return out;
    }();
    return rings;
}

// Darkens the corners that a solid ring cell touches.
void Shade(int ringCell) {
    // Even ring cells sit diagonally and touch one corner, while odd ones share an edge and darken
    // two. Each corner is reached by three cells per ring, so with both rings it can lose up to
    // six times the strength. The corners are shared state of Test, so ResetColors must run before
    // each face.
    const float d = Test::ShadowStrength;
    switch (ringCell) {
    case 0: Test::TLeft -= d; break;
    case 1: Test::TLeft -= d; Test::TRight -= d; break;
    case 2: Test::TRight -= d; break;
    case 3: Test::TRight -= d; Test::BRight -= d; break;
    case 4: Test::BRight -= d; break;
    case 5: Test::BLeft -= d; Test::BRight -= d; break;
    case 6: Test::BLeft -= d; break;
    default: Test::TLeft -= d; Test::BLeft -= d; break;
    }
}

}  // namespace

void Test::ResetColors() { BLeft = BRight = TLeft = TRight = 1; }

// Applies the light of the face's direction on top of the corner shading, so it runs after Shade.
// With InitialLightness 1 and SideDarkness 0.2 the factor is 0.8 * 0.9 = 0.72.
void Test::FinalLighting(float SideDarkness) {
    const float factor = (InitialLightness - SideDarkness) * (InitialLightness - SideDarkness / 2);
    BLeft *= factor;
    BRight *= factor;
    TLeft *= factor;
    TRight *= factor;
}

void Test::addUV(std::vector<Vector2>& uvs, int32_t Dens, int32_t y) const {
    // Cell values 1 to 4 pick atlas cells 0 to 3, and anything outside is held at the nearest end.
    // In the floor row, index 1 becomes 0, while 2 and 3 give 0.7 and 1.05 and both round to 1.
    int index = Mathf::Clamp(Dens - 1, 0, 3);
    // The floor row takes its look from the first two atlas cells only.
    if (y == FloorY) index = Mathf::RoundToInt(static_cast<float>(index) * 0.35f);
    const Rect& r = groundUVs[static_cast<size_t>(index)];
    // The four corners follow the vertex order of BuildChunkMesh: low-low, high-high, high-low,
    // low-high. Changing one order without the other would twist the texture.
    uvs.emplace_back(r.x, r.y);
    uvs.emplace_back(r.x + r.width, r.y + r.height);
    uvs.emplace_back(r.x + r.width, r.y);
    uvs.emplace_back(r.x, r.y + r.height);
}

// Checks the input, sizes the grid, carves all chunks and then builds one piece per chunk under a
// common root. Each failed check returns the root without pieces, so the caller gets an object it
// can destroy either way.
GameObject* Test::GenerateCave(float Openness, float Seed, std::shared_ptr<Texture> DungeonTexture, Color DungeonColor) {
    GameObject* root = GameObject::Create();
    if (!std::isfinite(Openness) || !std::isfinite(Seed)) {
        Log::Error("Cave: Openness and Seed must be finite numbers; nothing generated");
        return root;
    }
    if (!CaveMat) {
        Log::Error("Cave: no CaveMat material set; nothing generated");
        return root;
    }
    CaveMat->SetMainTexture(std::move(DungeonTexture));
    CaveMat->SetColor(DungeonColor);
    // The old cells are dropped before the remaining checks, so a run that stops early does not
    // leave the last cave's cells behind.
    TargetDictionary = CaveCells();
    // Cell 0 covers x from 0.005 to 0.5 and y from 0.505 to 1, the top-left quarter, which matches
    // the layout of CaveHost::MakeAtlas.
    for (int n = 0; n < 4; ++n)
        groundUVs[static_cast<size_t>(n)] =
            Rect(static_cast<float>(n % 2) * 0.5f + 0.005f, 0.5f - static_cast<float>(n / 2) * 0.5f + 0.005f, 0.495f, 0.495f);

    const Vector3 cs = chunkSize;
    // Testing the sizes here keeps the conversions to int below in range; NaN and infinity fail
    // the first test.
    const auto sane = [](float v) { return std::isfinite(v) && v >= 0 && v <= static_cast<float>(kMaxCells); };
    if (!sane(cs.x) || !sane(cs.y) || !sane(cs.z)) {
        Log::Error("Cave: chunkSize must be finite, not negative and at most " + std::to_string(kMaxCells) +
                   " across; no pieces built");
        return root;
    }
    // A chunk 16 high with TunnelWidth 4 puts the floor row at (16 - 4) * 0.5 - 1 = 5.
    // FloorPosition is the top of that row in the world, hence the extra 1.
    FloorY = static_cast<int32_t>(std::trunc((cs.y - static_cast<float>(TunnelWidth)) * 0.5f - 1));
    FloorPosition = static_cast<float>(static_cast<int64_t>(CaveBottom) + FloorY + 1);
    // This comes after FloorPosition is set, so the caller can read a floor height even when no
    // chunks are wanted.
    if (ZChunks < 1) return root;

    const int x0 = FirstColumn(cs.x);
    const int nx = CountBelow(static_cast<float>(x0), cs.x / 2);
    const int ny = CountBelow(0, cs.y);
    const int nz = CountBelow(0, cs.z);
    // The product starts as a 64-bit number, so it is not cut to int along the way.
    const int64_t cells = static_cast<int64_t>(nx) * ny * nz * ZChunks;
    // A chunk with a zero side has no cells however many chunks there are, so the chunk count
    // needs its own limit.
    if (cells > kMaxCells || ZChunks > kMaxCells) {
        Log::Error("Cave: " + std::to_string(cells) + " cells in " + std::to_string(ZChunks) +
                   " chunks is more than the limit of " + std::to_string(kMaxCells) + "; no pieces built");
        return root;
    }
    TargetDictionary.Reset(x0, nx, ny, nz, ZChunks, cs.z);
    // Every chunk is carved before any mesh, so faces at a seam see the next chunk's cells.
    for (int c = 0; c < ZChunks; ++c) CarveChunk(c, Openness, Seed);
    for (int c = 0; c < ZChunks; ++c) {
        GameObject* piece = GameObject::Create("CavePiece");
        piece->transform()->SetParent(root->transform());
        // The piece carries the chunk's offset along z, and BuildChunkMesh therefore writes
        // vertices local to the chunk.
        piece->transform()->SetPosition(Vector3(0, static_cast<float>(CaveBottom), cs.z * static_cast<float>(c)));
        auto* filter = piece->AddComponent<MeshFilter>();
        auto* renderer = piece->AddComponent<MeshRenderer>();
        auto* floor = piece->AddComponent<BoxCollider>();
        // The box fills the floor row, one unit thick, with its top at FloorPosition. Things roll
        // on this flat box even where the carved floor has gaps, and the stone around gets no
        // collider here.
        floor->SetSize(Vector3(cs.x, 1, cs.z));
        floor->SetCenter(Vector3(0, static_cast<float>(FloorY) + 0.5f, cs.z * 0.5f));
        filter->SetSharedMesh(BuildChunkMesh(c));
        renderer->SetSharedMaterial(CaveMat);
    }
    return root;
}

void Test::CarveChunk(int c, float Openness, float Seed) {
    const Vector3 cs = chunkSize;
    // A higher Openness raises the thresholds and so leaves less stone. Openness 1 gives O = 0.1.
    // From about 1.8 on, the thresholds that use O reach 1 and just the floor row can still hold
    // stone.
    const float O = Openness * 0.5f - 0.4f;
    const int F = FloorY;
    const int halfWidth = TunnelWidth / 2;
    for (int x = FirstColumn(cs.x); static_cast<float>(x) < cs.x / 2; ++x) {
        const float fx = static_cast<float>(x);
        // Measuring from the column's centre makes both sides mirror each other: x = 0 and x = -1
        // both give a = 0.5 and t = 1.
        const float a = std::fabs(fx + 0.5f);
        const float t = a + 0.5f;
        // Each e shapes one height of the tunnel, and together they form an arch. At t = 2, e1 and
        // e2 are 0, e3 is 0.125 and e4 is 0.5, so the lower rows are still fully open there while
        // the upper ones already close in.
        const float e1 = t >= 2 ? M(t - 2) * 0.25f : 0;
        const float e2 = std::pow(t >= 2 ? M(t - 2) * 0.5f : 0.0f, 1.8f) * 0.5f;
        const float B = t >= 1 ? M(t - 1) * 0.5f : 0;
        const float e3 = B * B * 0.5f;
        const float e4 = M(t) * 0.25f;
        // The floor's threshold is 0 in the middle, where any noise above 0 makes stone, and rises
        // to at most 0.5 at the sides.
        const float f = std::min(0.5f, t >= 2 ? M(t - 2) * 0.4f : 0.0f);
        const float nx = (fx + cs.x / 2);
        for (int y = 0; static_cast<float>(y) < cs.y; ++y) {
            const float fy = static_cast<float>(y);
            float h;
            if (y == F) h = f;
            else if (y == F + 1) h = Threshold(e1, O);
            else if (y == F + 2) h = Threshold(e2, O);
            else if (y == F + 3) h = Threshold(e3, O);
            else if (y == F + 4 || y == F + 5) h = Threshold(e4, O);
            else h = O + 0.5f;
            // Cuts the corners off the cross-section. In a chunk of 16 by 16, the cell x = -8, y =
            // 0 gives 8 + 8 = 16, which is over the limit of 10.
            const bool outside = std::fabs(fy - cs.y / 2) + std::fabs(fx) > cs.x / 2 + 2;
            // Leaves out the rock beneath the floor in a wedge that widens downwards. With
            // halfWidth 2 and the floor at row 5, row 4 is empty where a < 3 and row 0 where a <
            // 7.
            const bool hollow = y < F && a - static_cast<float>(F - y) < static_cast<float>(halfWidth);
            for (int z = 0; static_cast<float>(z) < cs.z; ++z) {
                int32_t value = 0;
                if (!outside && !hollow) {
                    // Chunk-local z: every chunk gets the same pattern.
                    const float fz = static_cast<float>(z);
                    const float S = Mathf::Clamp01((noise(nx * 0.11f, fy * 0.12f + Seed, fz * 0.13f + Seed) + 0.29f) * 1.75f);
                    if (S > h) {
                        // A second noise with its own scales picks the rock, so patches of colour
                        // do not follow the shape of the walls.
                        const float G = noise(nx * 0.09f + Seed, fy * 0.08f, fz * 0.07f + Seed);
                        // The result is a whole number from 1 to 4; G = 0.1 gives 0.59 * 4 = 2.36
                        // and so 3. The lower limit of 0.01 matters, because 0 stands for an empty
                        // cell and stone must not round down to it.
                        value = static_cast<int32_t>(std::ceil(Mathf::Clamp(G * 3 + 0.29f, 0.01f, 1.0f) * 4));
                    }
                }
                TargetDictionary.At(x, y, z, c) = value;
            }
        }
    }
}

// Makes a quad for each side of a solid cell that faces an empty one, so hidden sides cost
// nothing. All chunks must be carved first, since cells at a seam look into the next chunk.
std::shared_ptr<Mesh> Test::BuildChunkMesh(int c) {
    const Vector3 cs = chunkSize;
    std::vector<Vector3> vertices;
    std::vector<Color> colours;
    std::vector<Vector2> uvs;
    std::vector<uint32_t> indices;
    auto mesh = std::make_shared<Mesh>();
    // Index of the next face's first vertex; it must grow by the four vertices that each face
    // adds.
    uint32_t m = 0;
    const std::array<Rings, 6>& rings = FaceRings();
    const float lights[6] = {DirectionalLightBack,  DirectionalLightFront,  DirectionalLightRight,
                             DirectionalLightLeft,  DirectionalLightBottom, DirectionalLightTop};
    const int halfWidth = TunnelWidth / 2;
    const float zOffset = cs.z * static_cast<float>(c);
    for (int x = FirstColumn(cs.x); static_cast<float>(x) < cs.x / 2; ++x) {
        for (int y = 0; static_cast<float>(y) < cs.y; ++y) {
            for (int z = 0; static_cast<float>(z) < cs.z; ++z) {
                // This state belongs to one cell, so it is reset before the first CheckKey for
                // that cell.
                BlockAtDir.fill(-1);
                const float fx = static_cast<float>(x), fy = static_cast<float>(y), fz = static_cast<float>(z);
                // Lookups use z along the whole cave, while the vertices below use the z within
                // the chunk.
                Pos = Vector3(fx, fy, fz + zOffset);
                if (!CheckKey(This)) continue;
                const int32_t* cell = TargetDictionary.Find(Pos.x, Pos.y, Pos.z);
                const int32_t Dens = cell ? *cell : 0;
                for (size_t f = 0; f < 6; ++f) {
                    const Face& face = kFaces[f];
                    if (CheckKey(face.neighbour)) continue;
                    if (DirectionalClip) {
                        // Drops faces that look away from the tunnel. With halfWidth 2, these are
                        // right faces from x = 2 on, left faces below x = -2, bottoms from the
                        // floor row down and tops from FloorY + TunnelHeight up.
                        const bool clipped = (f == 2 && x >= halfWidth) || (f == 3 && x < -halfWidth) ||
                                             (f == 4 && y <= FloorY) ||
                                             (f == 5 && static_cast<int64_t>(y) >= static_cast<int64_t>(FloorY) + TunnelHeight);
                        if (clipped) continue;
                    }
                    ResetColors();
                    // The first eight entries are the outer ring and the next eight the inner one.
                    // The remainder gives both the same corner numbering for Shade.
                    for (int n = 0; n < 16; ++n)
                        if (CheckKey(rings[f].dirs[n])) Shade(n % 8);
                    FinalLighting(lights[f]);
                    const float corner[4] = {BLeft, BRight, TLeft, TRight};
                    for (int n = 0; n < 4; ++n) {
                        const float l = corner[face.corners[n]];
                        // The light goes into alpha as well as the three colours.
                        colours.emplace_back(l, l, l, l);
                    }
                    // (p, q), (p + 1, q + 1), (p + 1, q), (p, q + 1) in the face's plane.
                    static const float P[4] = {0, 1, 1, 0}, Q[4] = {0, 1, 0, 1};
                    for (int n = 0; n < 4; ++n) {
                        switch (f) {
                        case 0: vertices.emplace_back(fx + P[n], fy + Q[n], fz + 1); break;
                        case 1: vertices.emplace_back(fx + P[n], fy + Q[n], fz); break;
                        case 2: vertices.emplace_back(fx + 1, fy + P[n], fz + Q[n]); break;
                        case 3: vertices.emplace_back(fx, fy + P[n], fz + Q[n]); break;
                        case 4: vertices.emplace_back(fx + P[n], fy, fz + Q[n]); break;
                        default: vertices.emplace_back(fx + P[n], fy + 1, fz + Q[n]); break;
                        }
                    }
                    addUV(uvs, Dens, y);
                    // Indices in the face table count from 0, so they are shifted to this face's
                    // own vertices.
                    for (int idx : face.indices) indices.push_back(m + static_cast<uint32_t>(idx));
                    m += 4;
                }
            }
        }
    }
    mesh->name = "CavePiece";
    mesh->SetVertices(std::move(vertices));
    mesh->SetColors(std::move(colours));
    mesh->SetIndices(std::move(indices), 0);
    mesh->SetUVs(std::move(uvs));
    // Normals come from the triangles, so vertices and indices must be set before this. Faces
    // share no vertices, which keeps each face flat with hard edges.
    mesh->RecalculateNormals();
    return mesh;
}
