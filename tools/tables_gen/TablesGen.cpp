// Writes tables/InitialData.cpp: the built-in player handles, named block designs, chapter names
// and boss and minion names. A fixed seed makes the output the same on every machine; the
// tables_gen_reproducible test checks the committed file against it.
//
//   tables_gen OUT.cpp PROFANITY.txt
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// splitmix64: small, fixed and the same everywhere.
struct Rng {
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    template <class T>
    const T& Pick(const std::vector<T>& v) { return v[static_cast<size_t>(Below(static_cast<int>(v.size())))]; }
};

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> profanity;

bool Clean(const std::string& text) {
    const std::string low = Lower(text);
    for (const std::string& w : profanity)
        if (low.find(w) != std::string::npos) return false;
    return true;
}

size_t Words(const std::string& s) { return static_cast<size_t>(std::count(s.begin(), s.end(), ' ')) + 1; }

// Draws `count` distinct texts from `make`, each passing `ok`; `taken` holds the lower-case
// texts already used anywhere, so no text stands in two lists.
std::vector<std::string> Draw(Rng& rng, int count, const std::function<std::string(Rng&)>& make,
                              const std::function<bool(const std::string&)>& ok, std::set<std::string>& taken) {
    std::vector<std::string> out;
    for (int tries = 0; static_cast<int>(out.size()) < count; ++tries) {
        if (tries > 2000000) {
            std::cerr << "tables_gen: ran out of names after " << out.size() << " of " << count << "\n";
            std::exit(1);
        }
        std::string s = make(rng);
        if (!ok(s) || !Clean(s) || !taken.insert(Lower(s)).second) continue;
        out.push_back(s);
    }
    return out;
}

bool LettersAndBlanks(const std::string& s, bool hyphen) {
    for (char c : s)
        if (!std::isalpha(static_cast<unsigned char>(c)) && c != ' ' && !(hyphen && c == '-')) return false;
    return true;
}

const std::vector<std::string> kSyllables = {"ka", "ro", "zed", "mi", "tor", "vex", "lu", "gar", "bo", "nix",
                                              "ra", "dex", "fi", "sto", "mo", "quin", "ta", "jo", "rex", "vi",
                                              "ul", "pa", "zu", "ke", "dra", "sil", "bru", "ny", "cor", "el"};

std::string Capital(std::string s) {
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

std::string PlayerHandle(Rng& rng) {
    static const std::vector<std::string> words = {"turbo", "volt", "rust", "gear", "nitro", "drift", "bolt", "crash",
                                                   "spark", "axle", "piston", "rally", "dash", "blaze", "flux", "torq",
                                                   "wreck", "zoom", "grit", "cog", "max", "ace", "jet", "rev"};
    std::string s;
    switch (rng.Below(5)) {
    case 0: s = rng.Pick(words); break;
    case 1: s = Capital(rng.Pick(words)); break;
    case 2: s = Capital(rng.Pick(kSyllables)) + rng.Pick(kSyllables); break;
    case 3: s = rng.Pick(words) + "_" + rng.Pick(kSyllables); break;
    default: s = rng.Pick(kSyllables) + rng.Pick(kSyllables) + rng.Pick(kSyllables); break;
    }
    if (rng.Below(2) == 0) s += std::to_string(rng.Below(rng.Below(2) == 0 ? 10 : 100));
    if (rng.Below(4) == 0) s = Capital(s);
    return s;
}

bool HandleOk(const std::string& s) {
    if (s.size() < 3 || s.size() > 8) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

const std::vector<std::string> kPlaceAdjectives = {"Rusty", "Molten", "Broken", "Silent", "Frozen", "Burning", "Hidden",
                                                   "Twisted", "Iron", "Copper", "Hollow", "Shattered", "Dusty",
                                                   "Crimson", "Golden", "Sunken", "Windy", "Storm", "Neon", "Echo",
                                                   "Last", "Old", "Grand", "Scrap", "Thunder", "Misty"};
const std::vector<std::string> kPlaces = {"Junkyard", "Foundry", "Canyon", "Highway", "Quarry", "Harbour", "Circuit",
                                          "Crossing", "Ridge", "Dunes", "Tunnels", "Garage", "Depot", "Valley",
                                          "Refinery", "Bridge", "Arena", "Outpost", "Frontier", "Pits", "Works",
                                          "Speedway", "Docks", "Badlands", "Mesa", "Plant"};

std::string ChapterName(Rng& rng) {
    std::string s = rng.Pick(kPlaceAdjectives) + " " + rng.Pick(kPlaces);
    if (s.size() < 10) s = "The " + s;
    return s;
}

bool ChapterOk(const std::string& s) {
    return s.size() >= 10 && s.size() <= 18 && Words(s) <= 3 && LettersAndBlanks(s, false);
}

const std::vector<std::string> kTitles = {"Baron", "Duke", "Lord", "King", "Queen", "Captain", "Warden", "General",
                                          "Chief", "Count", "Master", "Doctor", "Madame", "Sir", "Marshal", "Boss"};
const std::vector<std::string> kBossCores = {"Crankshaft", "Piston", "Gearjaw", "Overdrive", "Rivet", "Sprocket",
                                             "Flywheel", "Camshaft", "Manifold", "Torque", "Wrench", "Gasket",
                                             "Carburetor", "Ironhide", "Steelclaw", "Magnet", "Throttle",
                                             "Bulldozer", "Furnace", "Anvil", "Hammerhead", "Grinder", "Chassis",
                                             "Turbine", "Dynamo", "Voltaire", "Axlerod", "Smokestack", "Bumper",
                                             "Ratchet", "Tailpipe", "Boiler"};
const std::vector<std::string> kEpithets = {"Great", "Crusher", "Unbroken", "Mighty", "Relentless", "Wrecker",
                                            "Tireless", "Bold", "Grim", "Swift"};

std::string BossName(Rng& rng) {
    switch (rng.Below(3)) {
    case 0: return rng.Pick(kTitles) + " " + rng.Pick(kBossCores);
    case 1: return rng.Pick(kBossCores) + " the " + rng.Pick(kEpithets);
    default: return rng.Pick(kBossCores);
    }
}

bool BossOk(const std::string& s) {
    return s.size() >= 6 && s.size() <= 20 && Words(s) <= 3 && LettersAndBlanks(s, false);
}

const std::vector<std::string> kMinionHeads = {"Bolt", "Nut", "Cog", "Rust", "Spark", "Oil", "Gear", "Scrap", "Wire",
                                               "Fuse", "Chrome", "Tin", "Grease", "Smog", "Soot", "Valve", "Coil",
                                               "Spring", "Plug", "Hub", "Rim", "Tread", "Clutch", "Brake", "Muffler",
                                               "Pipe", "Chain", "Lug", "Shim", "Washer", "Socket", "Jack", "Drill",
                                               "Crank", "Dent", "Patch", "Weld", "Rivet", "Battery", "Filter"};
const std::vector<std::string> kMinionTails = {"Biter", "Crawler", "Runner", "Grub", "Hopper", "Snapper", "Bug",
                                               "Rat", "Beetle", "Mite", "Drone", "Bot", "Gnasher", "Nibbler",
                                               "Roller", "Scuttler", "Crab", "Wasp", "Leech", "Goblin", "Imp",
                                               "Thief", "Picker", "Sniffer", "Chewer", "Rattler", "Skipper",
                                               "Buzzer", "Scraper", "Puncher", "Tumbler", "Spinner", "Grinder",
                                               "Lurker", "Stalker", "Shover"};

std::string MinionName(Rng& rng) {
    switch (rng.Below(4)) {
    case 0: return rng.Pick(kMinionHeads) + "-" + Lower(rng.Pick(kMinionTails));
    case 1: return rng.Pick(kMinionHeads) + " " + rng.Pick(kMinionTails);
    case 2: return "Little " + rng.Pick(kMinionHeads) + " " + rng.Pick(kMinionTails);
    default: return rng.Pick(kMinionHeads) + Lower(rng.Pick(kMinionTails));
    }
}

bool MinionOk(const std::string& s) {
    return s.size() >= 4 && s.size() <= 20 && Words(s) <= 3 && LettersAndBlanks(s, true);
}

std::string DesignName(Rng& rng) {
    std::string s = Capital(rng.Pick(kSyllables));
    const int n = 1 + rng.Below(3);
    for (int i = 0; i < n; ++i) s += rng.Pick(kSyllables);
    return s;
}

bool DesignNameOk(const std::string& s) {
    if (s.size() < 4 || s.size() > 10 || !std::isupper(static_cast<unsigned char>(s[0]))) return false;
    for (size_t i = 1; i < s.size(); ++i)
        if (!std::islower(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// One design: a connected clump of cells grown from the middle of the floor, each block with
// an orientation, a kind and a variant in the ranges of the format.
std::string Design(Rng& rng, int blocks) {
    struct Cell {
        int x, y, z;
    };
    std::vector<Cell> cells{{0, 1, 0}};
    std::set<std::array<int, 3>> used{{0, 1, 0}};
    static const int steps[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    while (static_cast<int>(cells.size()) < blocks) {
        const Cell& from = cells[static_cast<size_t>(rng.Below(static_cast<int>(cells.size())))];
        const int* d = steps[rng.Below(6)];
        Cell c{from.x + d[0], from.y + d[1], from.z + d[2]};
        if (c.x < -4 || c.x > 4 || c.y < 1 || c.y > 5 || c.z < -3 || c.z > 2) continue;
        if (!used.insert({c.x, c.y, c.z}).second) continue;
        cells.push_back(c);
    }
    static const int rotX[] = {0, 90, 270};
    static const int rotYZ[] = {0, 90, 180, 270};
    static const int kinds[] = {0, 1, 2, 3, 4, 5, 6, 8};
    std::string out;
    for (size_t n = 0; n < cells.size(); ++n) {
        const Cell& c = cells[n];
        // Most blocks sit square; a few are turned.
        const bool turned = rng.Below(4) == 0;
        int v[8] = {c.x,
                    c.y,
                    c.z,
                    turned ? rotX[rng.Below(3)] : 0,
                    turned ? rotYZ[rng.Below(4)] : 0,
                    turned ? rotYZ[rng.Below(4)] : 0,
                    kinds[rng.Below(8)],
                    rng.Below(4)};
        if (n > 0) out += ",,";
        for (int k = 0; k < 8; ++k) {
            if (k > 0) out += ",";
            out += std::to_string(v[k]);
        }
    }
    return out;
}

// 27 sizes from 6 to 90 that add up to 701.
std::vector<int> DesignSizes(Rng& rng) {
    std::vector<int> sizes(27, 6);
    int left = 701 - 27 * 6;
    while (left > 0) {
        int& s = sizes[static_cast<size_t>(rng.Below(27))];
        const int add = std::min({left, 90 - s, 1 + rng.Below(8)});
        s += add;
        left -= add;
    }
    return sizes;
}

void WriteList(std::ostream& out, const char* name, const std::vector<std::string>& items) {
    out << "const char* const " << name << "[] = {\n";
    for (const std::string& s : items) out << "    \"" << s << "\",\n";
    out << "};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: tables_gen OUT.cpp PROFANITY.txt\n";
        return 2;
    }
    {
        std::ifstream in(argv[2]);
        if (!in) {
            std::cerr << "tables_gen: cannot read " << argv[2] << "\n";
            return 1;
        }
        std::string line;
        while (std::getline(in, line)) {
            while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
            if (!line.empty()) profanity.push_back(Lower(line));
        }
    }

    Rng rng{0x426C6F636B626F75ull};
    std::set<std::string> taken;
    const std::vector<std::string> handles = Draw(rng, 500, PlayerHandle, HandleOk, taken);

    std::set<std::string> designTaken;
    const std::vector<std::string> designNames = Draw(rng, 27, DesignName, DesignNameOk, designTaken);
    const std::vector<int> sizes = DesignSizes(rng);
    std::vector<std::string> records;
    for (size_t n = 0; n < designNames.size(); ++n)
        records.push_back(designNames[n] + ",,," + Design(rng, sizes[n]));

    const std::vector<std::string> chapters = Draw(rng, 53, ChapterName, ChapterOk, taken);
    const std::vector<std::string> bosses = Draw(rng, 216, BossName, BossOk, taken);
    const std::vector<std::string> minions = Draw(rng, 743, MinionName, MinionOk, taken);

    std::ostringstream out;
    out << "// Written by tools/tables_gen (the tables_gen_output target); do not edit by hand.\n"
           "#include \"tables/InitialData.h\"\n\n"
           "namespace initial_data {\n\n";
    out << "const char* const kPlayerNames =\n";
    for (size_t n = 0; n < handles.size(); n += 10) {
        out << "    \"";
        for (size_t k = n; k < std::min(handles.size(), n + 10); ++k) out << (k > 0 ? "," : "") << handles[k];
        out << "\"\n";
    }
    out << "    ;\n\n";
    out << "// One design per line.\nconst char* const kMonsterData =\n";
    for (size_t n = 0; n < records.size(); ++n) out << "    \"" << (n > 0 ? "~" : "") << records[n] << "\"\n";
    out << "    ;\n\n";
    WriteList(out, "kChapterNames", chapters);
    WriteList(out, "kBossNames", bosses);
    WriteList(out, "kMinionNames", minions);
    out << "}  // namespace initial_data\n";

    std::ofstream file(argv[1], std::ios::binary);
    file << out.str();
    if (!file) {
        std::cerr << "tables_gen: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
