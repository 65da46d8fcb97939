/*
 * Reads small files whole and replaces files by way of a temporary neighbour. The filesystem calls
 * take an error code, so their failures come back as text in `why`, which both functions clear
 * first.
 */
#include "engine/platform/PlatformFiles.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace engine::detail {

std::optional<std::string> ReadSmallFile(const std::string& path, size_t maxBytes, std::string& why) {
    why.clear();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        why = "cannot read its size: " + ec.message();
        return std::nullopt;
    }
    if (size > maxBytes) {
        why = "it is " + std::to_string(size) + " bytes, more than " + std::to_string(maxBytes);
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot open it";
        return std::nullopt;
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Trims the buffer to what was really read, in case the file shrank after its size was taken.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& why) {
    why.clear();
    std::error_code ec;
    std::filesystem::path target(path);
    // The error code is not tested here: without the folder, opening the temporary file fails and
    // is reported below.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so the test that follows also catches late write errors, and
        // the file is no longer open when it is renamed.
        out.close();
        if (!out) {
            why = "cannot write " + temp;
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        why = "cannot replace " + path + ": " + ec.message();
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace engine::detail
