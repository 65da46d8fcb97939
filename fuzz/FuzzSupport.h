#pragma once
// Shared pieces of the fuzz targets: inputs as text, a quiet log, a scratch folder per process.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

inline std::string Bytes(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

// A folder of this process's own, created once: in memory where the system has /dev/shm (the
// save file is written durably, and a disk's syncs would be most of the run), else under the
// temporary folder.
inline const std::string& Scratch(const char* target) {
    static const std::string dir = [target] {
        std::error_code ec;
        const bool shm = std::filesystem::is_directory("/dev/shm", ec);
        auto p = (shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path()) /
                 ("blockbout-fuzz-" + std::string(target) + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p.string();
    }();
    // Gone when the run ends: a folder per process would otherwise pile up in memory.
    static const bool removed = [] {
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
        return true;
    }();
    (void)removed;
    return dir;
}

// The input cut at its first `count - 1` line feeds (the last piece keeps the rest); missing
// pieces read as empty. Targets that take several texts at once (a request, a mode) use it.
inline std::vector<std::string> Pieces(std::string_view in, size_t count) {
    std::vector<std::string> out;
    while (out.size() + 1 < count) {
        size_t nl = in.find('\n');
        if (nl == std::string_view::npos) break;
        out.emplace_back(in.substr(0, nl));
        in.remove_prefix(nl + 1);
    }
    out.emplace_back(in);
    out.resize(count);
    return out;
}

}  // namespace fuzz
