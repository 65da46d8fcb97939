#pragma once
// The benchmarks' car: a 5 x 5 x 4 brick of 100 blocks as a creation string, the seat and the
// engine on top (a nitro between them when asked), a wheel at each lower corner hanging on its
// inner neighbour.
#include <array>
#include <cstdlib>
#include <map>
#include <string>

namespace bench {

inline std::string BrickCreationString(bool nitro = false) {
    struct Cell {
        int x, y, z;
        bool operator<(const Cell& o) const { return std::array{x, y, z} < std::array{o.x, o.y, o.z}; }
    };
    std::string s;
    int index = 0;
    std::map<Cell, int> indexAt;
    for (int y = 0; y < 4; ++y)
        for (int z = -2; z <= 2; ++z)
            for (int x = -2; x <= 2; ++x) indexAt[{x, y, z}] = ++index;
    for (const auto& [c, i] : indexAt) {
        const bool wheel = c.y == 0 && std::abs(c.x) == 2 && std::abs(c.z) == 2;
        int type = 0, rotX = 0, rotY = 0, connected = -1;
        if (c.x == 0 && c.y == 3 && c.z == -1) type = 20;
        if (c.x == 0 && c.y == 3 && c.z == 1) type = 21;
        if (nitro && c.x == 0 && c.y == 3 && c.z == 0) type = 23;
        if (wheel) {
            type = 22;
            rotX = 270;
            rotY = c.x < 0 ? 90 : 270;
            connected = indexAt[{c.x > 0 ? 1 : -1, 0, c.z}];
        }
        if (!s.empty()) s += ",,";
        for (int v : {c.x, c.y, c.z, rotX, rotY, 0, type, 0, i, connected}) s += std::to_string(v) + ",";
        s += "0";
    }
    return s;
}

}  // namespace bench
