// The cave generator's noise field, density operations, cell store and neighbour test.
#include <cmath>
#include <random>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "modules/Test.h"

using namespace engine;

// Turns a position into an integer density through simplex noise, and tells whether a cell near
// Pos is filled. noise finds the lattice cell around a point and adds up four kay calls, which
// hand state to one another through the members i, j, k, u, v, w and A, so one object cannot
// evaluate two points at the same time. The values in T fix the whole field: the constructor draws
// them at random, SetTable replaces them and GetSeed prints them. CheckKey is separate from the
// noise: it looks cells up with CaveCells::Find and remembers each answer in BlockAtDir.
BLOCKBOUT_COMPONENT(Test);

// The position in this table is the direction number that CheckKey takes and BlockAtDir is indexed
// by, so reordering changes callers' meaning. Six faces come first, then eight corners, twelve
// edges and the cell itself; below 26, an even entry and the next one are opposites.
const std::array<Vector3, Test::kDirections> Test::dir = {{
    {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1},
    {-1, 1, -1}, {1, -1, 1}, {-1, -1, -1}, {1, 1, 1}, {-1, 1, 1}, {1, -1, -1}, {-1, -1, 1}, {1, 1, -1},
    {-1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {1, 0, -1},
    {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 1, 0},
    {0, 1, -1}, {0, -1, 1}, {0, 1, 1}, {0, -1, -1},
    {0, 0, 0},
}};

// ---- the cell store

void CaveCells::Reset(int x0, int nx, int ny, int nz, int chunks, float chunkZ) {
    x0_ = x0;
    nx_ = std::max(0, nx);
    ny_ = std::max(0, ny);
    nz_ = std::max(0, nz);
    chunks_ = std::max(0, chunks);
    chunkZ_ = chunkZ;
    // The product is formed in size_t because it could overflow int. A zero dimension leaves the
    // store empty, and pointers handed out by Find do not survive this call.
    values_.assign(static_cast<size_t>(nx_) * static_cast<size_t>(ny_) * static_cast<size_t>(nz_) *
                       static_cast<size_t>(chunks_),
                   0);
}

int32_t* CaveCells::Find(float x, float y, float z) {
    if (values_.empty()) return nullptr;
    const float xi = x - static_cast<float>(x0_);
    // Written as a negated test so that NaN, which fails every comparison, is rejected as well.
    if (!(xi >= 0 && xi < static_cast<float>(nx_) && y >= 0 && y < static_cast<float>(ny_))) return nullptr;
    if (xi != std::floor(xi) || y != std::floor(y) || !(z >= 0)) return nullptr;
    // The key's z is the chunk-local z plus chunkZ times the chunk, formed in floats as the
    // generation forms it; the chunk is the quotient or one of its neighbours.
    const float guess = chunkZ_ > 0 ? std::floor(z / chunkZ_) : 0.0f;
    if (!(guess < static_cast<float>(chunks_) + 1)) return nullptr;
    // Where nz exceeds chunkZ, chunks overlap and the lowest one wins: with chunkZ 16 and nz 17, z
    // = 16 gives guess 1, but chunk 0 is tried first and matches with zl = 16.
    for (int dc = -1; dc <= 1; ++dc) {
        const int c = static_cast<int>(guess) + dc;
        if (c < 0 || c >= chunks_) continue;
        const float zl = z - chunkZ_ * static_cast<float>(c);
        if (!(zl >= 0 && zl < static_cast<float>(nz_)) || zl != std::floor(zl)) continue;
        if (zl + chunkZ_ * static_cast<float>(c) != z) continue;
        return &values_[Index(static_cast<int>(xi), static_cast<int>(y), static_cast<int>(zl), c)];
    }
    return nullptr;
}

// ---- noise

Test::Test() { SimplexNoiseGenerator(); }

void Test::SimplexNoiseGenerator() {
    A[0] = A[1] = A[2] = 0;
    std::random_device entropy;
    std::seed_seq seeds{entropy(), entropy(), entropy(), entropy()};
    std::mt19937 generator(seeds);
    std::uniform_int_distribution<int32_t> draw(0, 2147483646);
    for (int32_t& entry : T) entry = draw(generator);
}

void Test::SetTable(const std::array<int32_t, 8>& table) {
    for (size_t n = 0; n < table.size(); ++n) T[n] = table[n];
}

// The cast truncates toward zero, so negative fractions need one less: -1.5 becomes -1, then -2,
// while -2.0 stays. The value must fit int32, which noise checks beforehand.
int32_t Test::fastfloor(float n) {
    const int32_t t = static_cast<int32_t>(n);
    return n < static_cast<float>(t) ? t - 1 : t;
}

// The weights 4, 2 and 1 build one index into T; results 1, 0 and 1 pick T[5].
int32_t Test::b(int32_t i, int32_t j, int32_t k, int B) const { return T[4 * b(i, B) + 2 * b(j, B) + b(k, B)]; }

int32_t Test::shuffle(int32_t i, int32_t j, int32_t k) const {
    // Wraps modulo 2^32; only the low six bits are read.
    uint32_t sum = static_cast<uint32_t>(b(i, j, k, 0));
    sum += static_cast<uint32_t>(b(j, k, i, 1));
    sum += static_cast<uint32_t>(b(k, i, j, 2));
    sum += static_cast<uint32_t>(b(i, j, k, 3));
    sum += static_cast<uint32_t>(b(j, k, i, 4));
    sum += static_cast<uint32_t>(b(k, i, j, 5));
    sum += static_cast<uint32_t>(b(i, j, k, 6));
    sum += static_cast<uint32_t>(b(j, k, i, 7));
    return static_cast<int32_t>(sum);
}

namespace {
// Adds through unsigned because signed overflow is undefined; 2147483647 plus 1 wraps to the
// lowest int32.
int32_t Wrap(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
}  // namespace

// Returns one corner's share and then steps A along axis a, so the argument chooses the next
// corner, not this one.
float Test::kay(int a) {
    const float sk = static_cast<float>(A[0] + A[1] + A[2]) * onesixth;
    const float x = u - static_cast<float>(A[0]) + sk;
    const float y = v - static_cast<float>(A[1]) + sk;
    const float z = w - static_cast<float>(A[2]) + sk;
    float t = 0.6f - x * x - y * y - z * z;
    const int32_t h = shuffle(Wrap(i, A[0]), Wrap(j, A[1]), Wrap(k, A[2]));
    // The counter advances even for a corner that contributes nothing.
    A[a]++;
    if (t < 0) return 0;
    // The low six bits of h choose the gradient: bb orders the axes, b5 to b3 set signs, b2 drops
    // a term. For h = 1 the order is x, y, z, p and q are negated, and the sum is -x - y.
    const int32_t b5 = (h >> 5) & 1, b4 = (h >> 4) & 1, b3 = (h >> 3) & 1, b2 = (h >> 2) & 1, bb = h & 3;
    float p = bb == 1 ? x : bb == 2 ? y : z;
    float q = bb == 1 ? y : bb == 2 ? z : x;
    float r = bb == 1 ? z : bb == 2 ? x : y;
    p = b5 == b3 ? -p : p;
    q = b5 == b4 ? -q : q;
    r = b5 != (b4 ^ b3) ? -r : r;
    t *= t;
    return 8 * t * t * (p + (bb == 0 ? q + r : b2 == 0 ? q : r));
}

float Test::noise(float x, float y, float z) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return 0;
    s = (x + y + z) * onethird;
    const float xs = x + s, ys = y + s, zs = z + s;
    // Flooring needs the skewed point inside the int32 range.
    constexpr float kLimit = 2147483648.0f;
    if (!(std::fabs(xs) < kLimit && std::fabs(ys) < kLimit && std::fabs(zs) < kLimit)) return 0;
    i = fastfloor(xs);
    j = fastfloor(ys);
    k = fastfloor(zs);
    // s is reused: it held the skew into the lattice and now holds the shift back, so u, v and w
    // become offsets from the cell's base corner.
    s = static_cast<float>(Wrap(Wrap(i, j), k)) * onesixth;
    u = x - static_cast<float>(i) + s;
    v = y - static_cast<float>(j) + s;
    w = z - static_cast<float>(k) + s;
    A[0] = A[1] = A[2] = 0;
    // hi and lo are the axes of the largest and smallest offset. The tie rules keep them
    // different, so 3 - hi - lo is the middle axis: 0.5, 0.3, 0.1 gives 0, 2 and 1.
    const int hi = u >= w ? (u >= v ? 0 : 1) : (v >= w ? 1 : 2);
    const int lo = u < w ? (u < v ? 0 : 1) : (v < w ? 1 : 2);
    // Each corner reads the counters the one before it advanced: the order is fixed.
    float sum = kay(hi);
    sum += kay(3 - hi - lo);
    sum += kay(lo);
    // By now A is 1, 1, 1, the far corner. The argument merely bumps a counter that the next noise
    // call resets.
    sum += kay(0);
    return sum;
}

float Test::coherentNoise(float x, float y, float z) { return noise(x / 25, y / 25, z / 25) * 0.5f; }

// Negative noise clamps to density 0; 0.2 gives 51 and anything from 1 up gives 255.
int32_t Test::DensityOf(float coherent) { return Mathf::RoundToInt(Mathf::Clamp01(coherent) * 255); }

int32_t Test::getDensity(Vector3 loc) { return DensityOf(coherentNoise(loc.x, loc.y, loc.z)); }

std::string Test::GetSeed() const {
    std::string out;
    for (size_t n = 0; n < 8; ++n) {
        if (n > 0) out += ' ';
        out += std::to_string(T[n]);
    }
    return out;
}

// ---- the neighbour test

bool Test::CheckKey(int Direction) {
    if (Direction < 0 || Direction >= kDirections) {
        Log::Error("Cave: no neighbour direction " + std::to_string(Direction) + "; answering empty");
        return false;
    }
    // -1 means not looked up yet. A stored 0 or 1 is reused until the entry is set back to -1, so
    // it must be cleared when Pos or the cells change.
    int32_t& known = BlockAtDir[static_cast<size_t>(Direction)];
    if (known != -1) return known != 0;
    const Vector3 key = Pos + dir[static_cast<size_t>(Direction)];
    const int32_t* cell = TargetDictionary.Find(key.x, key.y, key.z);
    known = cell && *cell != 0 ? 1 : 0;
    return known != 0;
}

void Test::Fields(FieldIO& io) {
    io("CaveMat", CaveMat);
    io("chunkSize", chunkSize);
    io("ZChunks", ZChunks);
    io("TunnelWidth", TunnelWidth);
    io("TunnelHeight", TunnelHeight);
    io("DirectionalClip", DirectionalClip);
    io("DirectionalLightBack", DirectionalLightBack);
    io("DirectionalLightFront", DirectionalLightFront);
    io("DirectionalLightRight", DirectionalLightRight);
    io("DirectionalLightLeft", DirectionalLightLeft);
    io("DirectionalLightBottom", DirectionalLightBottom);
    io("DirectionalLightTop", DirectionalLightTop);
    io("CaveBottom", CaveBottom);
}
