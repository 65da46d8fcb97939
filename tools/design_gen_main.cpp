// blockbout-design-gen: writes the seed opponent pool, one design per line, for --seed-designs.
#include "tools/design_gen.h"

#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    CLI::App app{"Generates the seed pool of opponent designs"};
    int perTier = designgen::kDefaultPerTier;
    uint64_t seed = designgen::kDefaultSeed;
    std::string out;
    app.add_option("--per-tier", perTier, "Designs per build-grid tier")->check(CLI::Range(1, 10000));
    app.add_option("--seed", seed, "Generator seed");
    app.add_option("--out", out, "Output file (default: standard output)");
    // The macro makes main return at this point on a bad option or a help request, so nothing is
    // opened or generated.
    CLI11_PARSE(app, argc, argv);

    // Declared outside the block so the file stays open while os refers to it.
    std::ofstream file;
    if (!out.empty()) {
        file.open(out);
        if (!file) {
            std::cerr << "cannot write " << out << "\n";
            return 1;
        }
    }
    std::ostream& os = out.empty() ? std::cout : file;
    os << "# tier\tname\tdesign\n";
    for (const auto& design : designgen::GenerateSeedPool(perTier, seed))
        os << designgen::FormatSeedLine(design) << "\n";
    // A failed stream stays failed, so one test here also covers errors it recorded on earlier
    // lines.
    return os ? 0 : 1;
}
