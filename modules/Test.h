#pragma once
// The voxel cave generator: a simplex noise field of its own, the cave's cell store with the
// cached neighbour test, and GenerateCave, which carves a tunnel along z and makes one shaded,
// textured "CavePiece" mesh per chunk. A host scene calls GenerateCave and owns what it returns.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"

namespace engine {
class GameObject;
}

// Cells of a generated cave by (x, y, z along the whole cave): 0 empty, 1 to 4 solid with that
// material number. Dense over the generated volume; a key outside it, or between cells, has no
// entry.
class CaveCells {
public:
    // x from x0 (nx columns), y from 0 (ny rows), chunk-local z from 0 (nz), `chunks` chunks
    // whose keys start chunkZ apart along z. Every cell starts empty.
    void Reset(int x0, int nx, int ny, int nz, int chunks, float chunkZ);
    // The entry under the key, or null when the store has none.
    int32_t* Find(float x, float y, float z);
    int32_t& At(int x, int y, int zLocal, int chunk) { return values_[Index(x - x0_, y, zLocal, chunk)]; }
    size_t size() const { return values_.size(); }

private:
    size_t Index(int xi, int y, int z, int chunk) const {
        return ((static_cast<size_t>(chunk) * static_cast<size_t>(nx_) + static_cast<size_t>(xi)) * static_cast<size_t>(ny_) +
                static_cast<size_t>(y)) * static_cast<size_t>(nz_) + static_cast<size_t>(z);
    }
    int x0_ = 0, nx_ = 0, ny_ = 0, nz_ = 0, chunks_ = 0;
    float chunkZ_ = 0;
    std::vector<int32_t> values_;
};

class Test : public engine::Behaviour {
public:
    // The 26 neighbours of a cell and the cell itself. x right, y up, z towards the back.
    enum Dir {
        Left, Right, Top, Bot, Forward, Backward,
        FrontTopLeft, BackBotRight, FrontBotLeft, BackTopRight, BackTopLeft, FrontBotRight, BackBotLeft, FrontTopRight,
        FrontLeft, BackRight, BackLeft, FrontRight,
        TopLeft, BotRight, BotLeft, TopRight,
        FrontTop, BackBot, BackTop, FrontBot,
        This,
        Up = Top, Down = Bot, Front = Forward, Back = Backward
    };
    static constexpr int kDirections = 27;
    // Cells a generation may carve (all chunks together); more is refused as unbounded work.
    static constexpr int64_t kMaxCells = 4'000'000;

    Test();

    // ---- noise (one field per component)
    // Draws the hash table from a generator of this component's own, seeded from the system's
    // entropy: every component and every run has its own field.
    void SimplexNoiseGenerator();
    // Tests and hosts that want a known field.
    void SetTable(const std::array<int32_t, 8>& table);
    // Simplex noise in single precision; 0 for a non-finite point or one too far out to floor.
    float noise(float x, float y, float z);
    float coherentNoise(float x, float y, float z);
    // coherentNoise at loc, clamped to 0..1, as 0..255.
    int32_t getDensity(engine::Vector3 loc);
    // A coherentNoise value as a density: clamped to 0..1, times 255, rounded half to even.
    static int32_t DensityOf(float coherent);
    // The table as text, entries joined by one blank.
    std::string GetSeed() const;
    static int32_t fastfloor(float n);

    int32_t T[8] = {};
    int32_t A[3] = {};
    float s = 0, u = 0, v = 0, w = 0;
    int32_t i = 0, j = 0, k = 0;
    float onethird = 0.33333334f;
    float onesixth = 0.16666667f;

    // ---- the cell store and the neighbour test (class-wide)
    // Whether the neighbour of Pos in that direction is solid; asked once per direction until
    // the caller resets BlockAtDir.
    static bool CheckKey(int Direction);
    static inline CaveCells TargetDictionary;
    static inline engine::Vector3 Pos;
    static const std::array<engine::Vector3, kDirections> dir;
    static inline std::array<int32_t, kDirections> BlockAtDir{};

    // ---- generation
    // Carves the cave and makes its pieces under a new root, which the caller owns. Sets
    // CaveMat's texture and colour (the shared material itself).
    engine::GameObject* GenerateCave(float Openness, float Seed, std::shared_ptr<engine::Texture> DungeonTexture,
                                     engine::Color DungeonColor);
    // The mesh of chunk c from the store as it stands (GenerateCave's second pass).
    std::shared_ptr<engine::Mesh> BuildChunkMesh(int c);
    static void ResetColors();
    static void FinalLighting(float SideDarkness);
    // Four texture coordinates of one face of a cell of material Dens in row y.
    void addUV(std::vector<engine::Vector2>& uvs, int32_t Dens, int32_t y) const;

    std::shared_ptr<engine::Material> CaveMat;
    std::array<engine::Rect, 4> groundUVs{};
    engine::Vector3 chunkSize{24, 16, 40};
    int32_t ZChunks = 2;
    int32_t TunnelWidth = 4;
    int32_t TunnelHeight = 4;
    bool DirectionalClip = true;
    float DirectionalLightBack = 0.5f;
    float DirectionalLightFront = 0.1f;
    float DirectionalLightRight = 0.3f;
    float DirectionalLightLeft = 0.25f;
    float DirectionalLightBottom = 0.7f;
    float DirectionalLightTop = 0.1f;
    int32_t FloorY = 0;
    int32_t CaveBottom = 13;

    static inline float BLeft = 1, BRight = 1, TLeft = 1, TRight = 1;
    static inline float ShadowStrength = 0.18f;
    static inline float InitialLightness = 1;
    static inline float FloorPosition = 0;

    void Fields(engine::FieldIO& io) override;

private:
    float kay(int a);
    int32_t shuffle(int32_t i, int32_t j, int32_t k) const;
    int32_t b(int32_t i, int32_t j, int32_t k, int B) const;
    static int32_t b(int32_t N, int B) { return (N >> B) & 1; }
    void CarveChunk(int c, float Openness, float Seed);
};
