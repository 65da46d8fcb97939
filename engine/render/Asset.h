#pragma once
// Shared assets (meshes, textures, materials, clips...): held by std::shared_ptr, named, and
// written into scene and prefab fields as their resource path. Assets made at run time have no
// path; inside one process they are written as a handle so that Instantiate keeps them.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

#include "engine/core/Fields.h"
#include "engine/core/Resources.h"

namespace engine {

class Asset {
public:
    Asset();
    virtual ~Asset();
    Asset(const Asset& other);
    Asset& operator=(const Asset& other);

    std::string name;
    // Path under resources/ the asset was loaded from; empty for assets made at run time.
    std::string resourcePath;

    uint64_t assetId() const { return id_; }

    // Live-asset handles for in-process copies (Instantiate).
    static void Remember(const std::shared_ptr<Asset>& asset);
    static std::shared_ptr<Asset> FindLive(uint64_t id);

    // Called with the id of every asset as it goes away (backends free their copies).
    static int AddReleaseListener(std::function<void(uint64_t)> listener);
    static void RemoveReleaseListener(int id);

private:
    uint64_t id_;
};

template <class T>
struct FieldTraits<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Asset, T>>> {
    static void Write(nlohmann::json& j, const std::shared_ptr<T>& v) {
        if (!v) {
            j = nullptr;
        } else if (!v->resourcePath.empty()) {
            j = v->resourcePath;
        } else {
            Asset::Remember(v);
            j = nlohmann::json{{"asset", v->assetId()}};
        }
    }
    static bool Read(const nlohmann::json& j, std::shared_ptr<T>& v) {
        if (j.is_null()) {
            v = nullptr;
            return true;
        }
        if (j.is_string()) {
            v = Resources::Load<T>(j.get<std::string>());
            if (!v) Log::Warning("Missing resource '" + j.get<std::string>() + "'");
            return true;
        }
        if (j.is_object() && j.contains("asset") && j["asset"].is_number_unsigned()) {
            v = std::dynamic_pointer_cast<T>(Asset::FindLive(j["asset"].get<uint64_t>()));
            return true;
        }
        return false;
    }
};

}  // namespace engine
