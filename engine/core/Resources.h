#pragma once
// Packaged content loaded by path without extension from the resources folder. A missing
// resource gives an empty result, never an exception.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

namespace engine {

class TextAsset {
public:
    std::string name;
    std::string text;  // the file's bytes as they are
};

// Specialise for each loadable type: static std::shared_ptr<T> Load(const std::string& path).
template <class T>
struct ResourceLoader;

template <>
struct ResourceLoader<TextAsset> {
    static std::shared_ptr<TextAsset> Load(const std::string& path);
};

class Prefab;
template <>
struct ResourceLoader<Prefab> {
    static std::shared_ptr<Prefab> Load(const std::string& path);
};

class Resources {
public:
    // The resources folder: $BLOCKBOUT_RESOURCES, else the one the build was configured with.
    static const std::string& Root();
    static void SetRoot(std::string root);

    template <class T>
    static std::shared_ptr<T> Load(const std::string& path) {
        auto key = std::make_pair(std::type_index(typeid(T)), path);
        auto& cache = Cache();
        if (auto it = cache.find(key); it != cache.end()) return std::static_pointer_cast<T>(it->second);
        std::shared_ptr<T> loaded = ResourceLoader<T>::Load(path);
        if (loaded) cache[key] = loaded;
        return loaded;
    }

    // Full path of the first existing file "path + ext"; rejects paths that leave the folder.
    static std::optional<std::string> Locate(const std::string& path, const std::vector<std::string>& exts);
    static bool ReadFile(const std::string& fullPath, std::string& out);
    static void UnloadUnusedAssets() { Cache().clear(); }

private:
    static std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>>& Cache();
};

}  // namespace engine
