/*
 * Maps an extension-less resource path to a file below one root folder and reads its bytes. A
 * loader calls Locate, which vets the path and tries extensions in the order given, then ReadFile
 * on the match. Root and cache are function-level statics shared by the whole program.
 */
#include "engine/core/Resources.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Log.h"

namespace engine {
namespace {
// Chosen on first use, so changing the environment variable later has no effect; a variable set to
// nothing is skipped.
std::string& RootRef() {
    static std::string root = [] {
        if (const char* env = std::getenv("BLOCKBOUT_RESOURCES"); env && *env) return std::string(env);
#ifdef BLOCKBOUT_RESOURCES_DIR
        return std::string(BLOCKBOUT_RESOURCES_DIR);
#else
        return std::string("resources");
#endif
    }();
    return root;
}

// Compares whole path parts: "a/../b" is refused, "a..b" passes.
bool SafeRelative(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
    std::filesystem::path p(path);
    for (auto& part : p)
        if (part == "..") return false;
    return path.find('\0') == std::string::npos;
}
}  // namespace

const std::string& Resources::Root() { return RootRef(); }
void Resources::SetRoot(std::string root) {
    RootRef() = std::move(root);
    // Cache keys hold no root, so old entries would keep answering for the new folder.
    Cache().clear();
}

std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>>& Resources::Cache() {
    static std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> cache;
    return cache;
}

std::optional<std::string> Resources::Locate(const std::string& path, const std::vector<std::string>& exts) {
    if (!SafeRelative(path)) {
        Log::Warning("Resource path refused: " + path);
        return std::nullopt;
    }
    // Selects the non-throwing is_regular_file: a failed lookup just moves on to the next
    // extension.
    std::error_code ec;
    for (auto& ext : exts) {
        std::string full = Root() + "/" + path + ext;
        if (std::filesystem::is_regular_file(full, ec)) return full;
    }
    return std::nullopt;
}

bool Resources::ReadFile(const std::string& fullPath, std::string& out) {
    std::ifstream in(fullPath, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

std::shared_ptr<TextAsset> ResourceLoader<TextAsset>::Load(const std::string& path) {
    // Order decides: with both a.txt and a.json present, "a" loads a.txt.
    auto full = Resources::Locate(path, {".txt", ".json", ".bytes", ".csv", ".xml", ".strings"});
    if (!full) return nullptr;
    auto asset = std::make_shared<TextAsset>();
    if (!Resources::ReadFile(*full, asset->text)) return nullptr;
    asset->name = std::filesystem::path(path).filename().string();
    return asset;
}

}  // namespace engine
