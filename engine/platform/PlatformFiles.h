#pragma once
// File helpers for the platform layer's small stores.
#include <cstddef>
#include <optional>
#include <string>

namespace engine::detail {

// Reads a whole file of at most maxBytes. Missing: nullopt with `why` empty; unreadable or too
// large: nullopt with `why` saying so.
std::optional<std::string> ReadSmallFile(const std::string& path, size_t maxBytes, std::string& why);

// Writes beside the target and renames over it, so a crash never leaves half a file.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& why);

}  // namespace engine::detail
