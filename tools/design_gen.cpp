/*
 * Builds random block cars from a seed, tests them and packs the passing ones into a pool of named
 * designs. GenerateSeedPool derives a seed for a slot in a tier, GenerateDesign places blocks
 * through a Builder, and MeetsBuildRules and bbserver::AcceptPoolDesign must both pass the result
 * before it gets a handle. The fixed orientations used in building and the checks in
 * MeetsBuildRules both rest on Rotate's axis order, so they have to change together. The output
 * depends on the exact sequence of Rng draws: adding, dropping or reordering one changes what a
 * given seed produces.
 */
#include "tools/design_gen.h"

#include "protocol/Wire.h"

#include <map>
#include <set>
#include <tuple>

namespace designgen {

using bbserver::BlockRecord;

namespace {

// splitmix64: small, portable and fully defined, so the pool is the same on every machine.
struct Rng {
    uint64_t state;
    uint64_t Next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Reduces a draw to 0..n-1. When n is 1 or less it returns 0 without drawing, so a range with
    // a single choice leaves the stream where it was.
    int Below(int n) { return n <= 1 ? 0 : static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
};

using Cell = std::tuple<int, int, int>;

struct V3 {
    int x, y, z;
    bool operator==(const V3&) const = default;
};

void CosSin(int degrees, int& c, int& s)
{
    // Brings negative and large angles into 0..359 first: -90 % 360 is -90, and adding 360 gives
    // 270. Whatever is not 0, 90 or 180 then falls into the default, so odd angles must be ruled
    // out beforehand, as MeetsBuildRules does with RightAngles.
    switch (((degrees % 360) + 360) % 360) {
    case 0: c = 1; s = 0; break;
    case 90: c = 0; s = 1; break;
    case 180: c = -1; s = 0; break;
    default: c = 0; s = -1; break;  // 270
    }
}

// Euler rotation as the engine applies it: about z, then x, then y (left-handed, y up).
V3 Rotate(V3 v, int ox, int oy, int oz)
{
    int c, s;
    CosSin(oz, c, s);
    v = {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
    CosSin(ox, c, s);
    v = {v.x, v.y * c - v.z * s, v.y * s + v.z * c};
    CosSin(oy, c, s);
    v = {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
    return v;
}

bool RightAngles(const BlockRecord& b)
{
    return b.ox % 90 == 0 && b.oy % 90 == 0 && b.oz % 90 == 0;
}

class Builder {
public:
    int Add(int x, int y, int z, int type, int piece, int colour, V3 euler = {0, 0, 0}, int connectedTo = -1)
    {
        // Block indices start at 1, so index i lives at blocks_[i - 1]. The same number serves as
        // the connectedTo of blocks added later, with -1 meaning no support was given.
        int index = static_cast<int>(blocks_.size()) + 1;
        blocks_.push_back({x, y, z, euler.x, euler.y, euler.z, type, piece, index, connectedTo, colour});
        // A second block on the same cell would take over this entry while both stayed in the
        // list, so the generator picks cells that are still free.
        cells_[{x, y, z}] = index;
        return index;
    }
    bool Has(int x, int y, int z) const { return cells_.count({x, y, z}) > 0; }
    int IndexAt(int x, int y, int z) const
    {
        auto it = cells_.find({x, y, z});
        return it == cells_.end() ? -1 : it->second;
    }
    int TypeAt(int x, int y, int z) const
    {
        int i = IndexAt(x, y, z);
        return i < 0 ? -1 : blocks_[static_cast<size_t>(i - 1)].type;
    }
    std::vector<BlockRecord>& Blocks() { return blocks_; }

private:
    std::vector<BlockRecord> blocks_;
    std::map<Cell, int> cells_;
};

// Traced through Rotate, up (0, 1, 0) becomes (0, 0, -1) after the 270 turn about x, then (-1, 0,
// 0) after the 90 turn about y.
constexpr V3 kLeftWheel{270, 90, 0};   // up points to -x
constexpr V3 kRightWheel{270, 270, 0};  // up points to +x
constexpr V3 kFacingBack{270, 0, 0};   // up points to -z
constexpr V3 kFacingFront{90, 0, 0};   // up points to +z

std::string MakeHandle(Rng& rng)
{
    static constexpr const char* kStarts[] = {"Ra", "Vo", "Ki", "Zu", "Ma", "Te", "Bo", "Ly", "Dex", "Gri",
                                              "Ne", "Pa", "Sto", "Qu", "Fen", "Ju", "Wo", "Cy", "Ha", "Ix"};
    static constexpr const char* kEnds[] = {"x", "no", "ra", "tor", "lo", "vik", "zz", "ne", "ko", "sh",
                                            "di", "ma", "rk", "go", "b", "li"};
    std::string name = kStarts[rng.Below(static_cast<int>(std::size(kStarts)))];
    name += kEnds[rng.Below(static_cast<int>(std::size(kEnds)))];
    switch (rng.Below(3)) {
    case 0: name += std::to_string(rng.Below(90) + 10); break;
    case 1: name += "_" + std::to_string(rng.Below(9) + 1); break;
    default: break;
    }
    // The longest parts give 3 + 3 + 2 = 8 characters, as in Dextor42, so longer entries in the
    // tables would start to be cut here and the digits would go first.
    return name.substr(0, 8);
}

}  // namespace

std::vector<BlockRecord> GenerateDesign(int tier, uint64_t seed)
{
    // A tier outside the table is clamped to the first or last entry instead of reading past it.
    const wire::GridTier& grid = wire::kGridTiers[static_cast<size_t>(tier < 0 ? 0 : tier >= wire::kTierCount ? wire::kTierCount - 1 : tier)];
    Rng rng{seed};
    Builder car;

    // Frame: a rectangle of cubes on the floor, one column in from each side so the wheels fit.
    int widthMax = (grid.right - grid.left + 1) - 2;
    int width = 1 + rng.Below(widthMax);
    // Leaves a free column on both sides. With columns -2..2 and width 3 there is one choice, xa =
    // -1 and xb = 1, and the wheels take -2 and 2.
    int xa = grid.left + 1 + rng.Below((grid.right - width) - (grid.left + 1) + 1);
    int xb = xa + width - 1;
    int depth = grid.front - grid.back + 1;
    // Gives 3 up to the full depth. The minimum of 3 keeps the end rows za and zb two cells apart,
    // which the wheels need; za is then drawn so that zb stays within grid.front.
    int length = 3 + rng.Below(depth - 2);
    int za = grid.back + rng.Below(depth - length + 1);
    int zb = za + length - 1;

    int bodyPiece = rng.Below(bbserver::PieceCount(bbserver::kBlockCube));
    int baseColour = rng.Below(144);
    int accentColour = rng.Below(144);
    bool engineInFrame = rng.Chance(50);
    int engineX = xa + rng.Below(width);
    int enginePiece = rng.Below(bbserver::PieceCount(bbserver::kEngine));

    for (int z = za; z <= zb; ++z)
        for (int x = xa; x <= xb; ++x) {
            // The engine can replace a cube in the back row only, which is why the exhaust code
            // below checks that row's type and the front lights do not. Add calls draw at most
            // once in their arguments, since C++ leaves argument order open and two draws could
            // swap between compilers.
            if (engineInFrame && z == za && x == engineX)
                car.Add(x, 0, z, bbserver::kEngine, enginePiece, baseColour);
            else
                car.Add(x, 0, z, bbserver::kBlockCube, bodyPiece, rng.Chance(20) ? accentColour : baseColour);
        }

    // Wheels on the outer faces of the frame's end rows (and the middle row of a five-long frame),
    // two cells apart at least so no wheel stands in another's rim plane.
    std::vector<int> wheelRows{za, zb};
    if (length == 5 && rng.Chance(50))
        wheelRows.push_back(za + 2);
    int wheelPiece = rng.Below(bbserver::PieceCount(bbserver::kWheel));
    for (int z : wheelRows) {
        // IndexAt finds the support because the frame was added first; the wheels have to come
        // after it.
        car.Add(xa - 1, 0, z, bbserver::kWheel, wheelPiece, 0, kLeftWheel, car.IndexAt(xa, 0, z));
        car.Add(xb + 1, 0, z, bbserver::kWheel, wheelPiece, 0, kRightWheel, car.IndexAt(xb, 0, z));
    }

    // Seat on top of the frame, and the engine beside it when it is not part of the frame.
    int seatX = xa + rng.Below(width);
    int seatZ = za + rng.Below(length);
    car.Add(seatX, 1, seatZ, bbserver::kSeat, 0, baseColour, {0, 0, 0}, car.IndexAt(seatX, 0, seatZ));
    if (!engineInFrame) {
        int ex, ez;
        // Redraws until the engine misses the seat's cell. This ends because the frame has at
        // least 1 x 3 cells, so another one is free.
        do {
            ex = xa + rng.Below(width);
            ez = za + rng.Below(length);
        } while (ex == seatX && ez == seatZ);
        car.Add(ex, 1, ez, bbserver::kEngine, enginePiece, baseColour, {0, 0, 0}, car.IndexAt(ex, 0, ez));
    }

    // Upper body: cubes and window cubes over the frame; never above the seat.
    int glassPiece = rng.Below(bbserver::PieceCount(bbserver::kWindowBlock));
    int bodyChance = 25 + rng.Below(50);
    // Goes from the bottom layer up, so the block below has been decided before anything is put on
    // it. The last layer is grid.top - 2, which leaves grid.top - 1 for trim.
    for (int y = 1; y < grid.top - 1; ++y)
        for (int z = za; z <= zb; ++z)
            for (int x = xa; x <= xb; ++x) {
                if (car.Has(x, y, z) || (x == seatX && z == seatZ))
                    continue;
                // The support test comes before the chance, so a cell without support uses no
                // draw. With a bodyChance of 50, a second layer over a plain cube column appears
                // about a quarter of the time.
                if (!bbserver::IsStackable(car.TypeAt(x, y - 1, z)) || !rng.Chance(bodyChance))
                    continue;
                bool glass = rng.Chance(30);
                car.Add(x, y, z, glass ? bbserver::kWindowBlock : bbserver::kBlockCube, glass ? glassPiece : bodyPiece,
                        glass ? accentColour : baseColour, {0, 0, 0}, car.IndexAt(x, y - 1, z));
            }

    // Trim standing on the highest frame block of each column (not the seat's column).
    int nitro = 0, lights = 0, exhausts = 0, plates = 0;
    for (int z = za; z <= zb; ++z)
        for (int x = xa; x <= xb; ++x) {
            if (x == seatX && z == seatZ)
                continue;
            int y = 0;
            // Climbs to the top occupied cell of the column; trim goes directly above it, in the
            // layer the body loop left free.
            while (car.Has(x, y + 1, z))
                ++y;
            if (y + 1 >= grid.top || !bbserver::IsStackable(car.TypeAt(x, y, z)) || !rng.Chance(45))
                continue;
            V3 turn{0, 90 * rng.Below(4), 0};
            int support = car.IndexAt(x, y, z);
            // Once a kind has reached its limit, its number falls through to the pick <= 6 branch.
            // With a nitro already placed, another 0 gives a slant piece instead of nothing.
            int pick = rng.Below(10);
            if (pick == 0 && nitro < 1) {
                ++nitro;
                car.Add(x, y + 1, z, bbserver::kNitro, rng.Below(6), accentColour, turn, support);
            } else if (pick == 1 && lights < 5) {
                ++lights;
                car.Add(x, y + 1, z, bbserver::kLight, rng.Below(6), accentColour, turn, support);
            } else if (pick == 2) {
                car.Add(x, y + 1, z, bbserver::kHat, rng.Below(7), accentColour, turn, support);
            } else if (pick == 3 && plates < 1) {
                ++plates;
                car.Add(x, y + 1, z, bbserver::kPlate, 0, baseColour, turn, support);
            } else if (pick <= 6) {
                int slant = 1 + rng.Below(9);  // slants, pyramids, halves, quarters, fins
                car.Add(x, y + 1, z, slant, bodyPiece, baseColour, turn, support);
            } else if (pick <= 8) {
                int window = 11 + rng.Below(9);
                car.Add(x, y + 1, z, window, glassPiece, accentColour, turn, support);
            } else {
                car.Add(x, y + 1, z, bbserver::kDecal, rng.Below(6), accentColour, turn, support);
            }
        }

    // Exhausts on the back face and lights on the front face of the floor frame, where the grid allows.
    if (za > grid.back)
        for (int x = xa; x <= xb && exhausts < 4; ++x)
            if (bbserver::IsStackable(car.TypeAt(x, 0, za)) && rng.Chance(50)) {
                ++exhausts;
                // Standing at za - 1 with up pointing to -z, the exhaust has its support one cell
                // towards +z, which is the frame's back row.
                car.Add(x, 0, za - 1, bbserver::kExhaust, rng.Below(4), 0, kFacingBack, car.IndexAt(x, 0, za));
            }
    // The lights count carries on from the trim above, so five is the limit for the whole car.
    // Three lights on top leave room for two here.
    if (zb < grid.front)
        for (int x = xa; x <= xb && lights < 5; ++x)
            if (rng.Chance(50)) {
                ++lights;
                car.Add(x, 0, zb + 1, bbserver::kLight, rng.Below(6), 0, kFacingFront, car.IndexAt(x, 0, zb));
            }

    return car.Blocks();
}

// Judges the geometry alone and stops at the first broken rule. No tier comes in, so grid limits
// are not covered here. The reason goes to why when it is not null, and why is left untouched on
// success.
bool MeetsBuildRules(const std::vector<BlockRecord>& blocks, std::string* why)
{
    auto fail = [&](const char* text) {
        if (why)
            *why = text;
        return false;
    };
    // Filled completely before the rules are tested, because a block's support or neighbour may
    // come later in the list. The pointers refer into blocks, which must not change meanwhile.
    std::map<Cell, const BlockRecord*> at;
    for (const BlockRecord& b : blocks) {
        if (!RightAngles(b))
            return fail("orientation not in quarter turns");
        if (!at.insert({{b.cx, b.cy, b.cz}, &b}).second)
            return fail("two blocks on one cell");
    }
    auto occupied = [&](V3 c) { return at.count({c.x, c.y, c.z}) > 0; };
    auto stackableAt = [&](V3 c) {
        auto it = at.find({c.x, c.y, c.z});
        return it != at.end() && bbserver::IsStackable(it->second->type);
    };

    const BlockRecord* seat = nullptr;
    int wheels = 0;
    for (const BlockRecord& b : blocks) {
        V3 pos{b.cx, b.cy, b.cz};
        V3 up = Rotate({0, 1, 0}, b.ox, b.oy, b.oz);
        if (b.type == bbserver::kSeat) {
            if (seat)
                return fail("more than one seat");
            seat = &b;
            // Both directions are needed: a seat with oy = 90 still has up at +y, but its forward
            // (0, 0, 1) turns to (1, 0, 0) and fails.
            if (!(up == V3{0, 1, 0}) || !(Rotate({0, 0, 1}, b.ox, b.oy, b.oz) == V3{0, 0, 1}))
                return fail("seat not upright and facing forward");
            if (occupied({pos.x, pos.y + 1, pos.z}))
                return fail("block above the seat");
        }
        if (b.type == bbserver::kWheel) {
            ++wheels;
            if (!(up == V3{-1, 0, 0}) && !(up == V3{1, 0, 0}))
                return fail("wheel not pointing sideways");
            // The ring lies in the wheel's own x-z plane, at right angles to its up. With up at -x
            // or +x, Rotate turns it into the y-z plane around the wheel.
            static constexpr V3 kRim[] = {{-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1},
                                          {-1, 0, -1}, {-1, 0, 1}, {1, 0, -1}, {1, 0, 1}};
            for (V3 d : kRim) {
                V3 r = Rotate(d, b.ox, b.oy, b.oz);
                if (occupied({pos.x + r.x, pos.y + r.y, pos.z + r.z}))
                    return fail("block in a wheel's rim plane");
            }
        }
        if (!bbserver::IsStackable(b.type)) {
            // The support is one step against up. A wheel with up (-1, 0, 0) at x = -2 must
            // therefore have a frame block at x = -1.
            if (!stackableAt({pos.x - up.x, pos.y - up.y, pos.z - up.z}))
                return fail("trim block not standing on a frame block");
        } else if (b.cy > 0 && !stackableAt({pos.x, pos.y - 1, pos.z}) && !stackableAt({pos.x - 1, pos.y, pos.z}) &&
                   !stackableAt({pos.x + 1, pos.y, pos.z}) && !stackableAt({pos.x, pos.y, pos.z - 1}) &&
                   !stackableAt({pos.x, pos.y, pos.z + 1}) && !stackableAt({pos.x, pos.y + 1, pos.z})) {
            // This looks at direct neighbours only. Two floating blocks side by side would support
            // each other here, and the search from the seat below is what rejects them.
            return fail("frame block without support");
        }
    }
    if (!seat)
        return fail("no seat");
    if (wheels < 4)
        return fail("fewer than four wheels");

    // Every frame block must be reached from the seat through face-adjacent frame blocks.
    std::set<Cell> reached{{seat->cx, seat->cy, seat->cz}};
    std::vector<V3> open{{seat->cx, seat->cy, seat->cz}};
    static constexpr V3 kFaces[] = {{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    while (!open.empty()) {
        V3 c = open.back();
        open.pop_back();
        for (V3 d : kFaces) {
            V3 n{c.x + d.x, c.y + d.y, c.z + d.z};
            // The insert succeeds once per cell, so no cell is queued twice and the search ends.
            // The seat's own cell is put in by hand, whatever its type.
            if (stackableAt(n) && reached.insert({n.x, n.y, n.z}).second)
                open.push_back(n);
        }
    }
    for (const BlockRecord& b : blocks)
        if (bbserver::IsStackable(b.type) && !reached.count({b.cx, b.cy, b.cz}))
            return fail("frame block not connected to the seat");
    return true;
}

std::vector<SeedDesign> GenerateSeedPool(int perTier, uint64_t seed)
{
    std::vector<SeedDesign> pool;
    // Handles have their own stream, so drawing or redrawing one does not shift the designs.
    Rng names{seed ^ 0xA11CE5ull};
    std::set<std::string> used;
    for (int tier = 0; tier < wire::kTierCount; ++tier)
        for (int i = 0; i < perTier; ++i) {
            // Slot 2 of tier 1 starts at seed + 1000003 + 15838, and a retry adds 104729 per
            // attempt. Overflow wraps, which is well defined for unsigned numbers.
            uint64_t designSeed = seed + static_cast<uint64_t>(tier) * 1000003ull + static_cast<uint64_t>(i) * 7919ull;
            SeedDesign d;
            d.tier = tier;
            // A draw that breaks a rule is replaced by the next one, so the pool only ever holds valid cars.
            for (int attempt = 0; attempt < 64 && d.creation.empty(); ++attempt) {
                std::vector<BlockRecord> blocks = GenerateDesign(tier, designSeed + static_cast<uint64_t>(attempt) * 104729ull);
                std::string text = bbserver::FormatCreationString(blocks);
                if (MeetsBuildRules(blocks, nullptr) && bbserver::AcceptPoolDesign(text, tier, nullptr))
                    d.creation = std::move(text);
            }
            // After 64 failed draws the slot is dropped and uses no handle, so a tier can end up
            // with fewer than perTier designs.
            if (d.creation.empty())
                continue;
            do {
                // The used set spans all tiers, so a handle taken in one tier is redrawn in
                // another.
                d.name = MakeHandle(names);
            } while (!used.insert(d.name).second || d.name.size() < 3);
            pool.push_back(std::move(d));
        }
    return pool;
}

std::string FormatSeedLine(const SeedDesign& design)
{
    return std::to_string(design.tier) + "\t" + design.name + "\t" + design.creation;
}

}  // namespace designgen
