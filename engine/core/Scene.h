#pragma once
// Scenes and prefabs from JSON files, the component type registry, and scene loading.
//
// File format: {"objects": [ObjectSpec...]} for a scene, one ObjectSpec for a prefab.
// ObjectSpec: {"name", "layer", "tag", "active", "transform": {"type"?, fields...},
//              "components": [{"type": "Name", "enabled"?, fields...}], "children": [ObjectSpec...]}
// A reference field is {"ref": "Root/Child/Grandchild"}, a path inside the same file.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"

namespace engine {

class ComponentRegistry {
public:
    using Make = std::unique_ptr<Component> (*)();
    template <class T>
    static bool Register(const std::string& name) {
        return RegisterType(name, typeid(T), [] { return std::unique_ptr<Component>(NewComponent<T>()); },
                            std::is_base_of_v<Transform, T>);
    }
    static bool RegisterType(const std::string& name, std::type_index type, Make make, bool isTransform);
    // Adds a component of the named type (or swaps the transform for a transform type).
    static Component* Add(GameObject* go, const std::string& typeName);
    static std::string NameOf(const Component& c);
    static Make MakerFor(std::type_index type);
    static bool IsTransformType(const std::string& typeName);
};

// Registers a component type by its class name for scene and prefab files. Layers are linked
// whole into executables, so a registration in any .cpp file takes effect.
#define BLOCKBOUT_COMPONENT(T) \
    static const bool blockbout_registered_##T = ::engine::ComponentRegistry::Register<T>(#T)

class Prefab {
public:
    std::string path;
    nlohmann::json tree;
    GameObject* Instantiate(Transform* parent = nullptr) const;
};

GameObject* Instantiate(const Prefab& prefab, Transform* parent = nullptr);

// A prefab field in a file is its resource path ("Prefabs/Bullet").
template <>
struct FieldTraits<std::shared_ptr<Prefab>> {
    static void Write(nlohmann::json& j, const std::shared_ptr<Prefab>& p);
    static bool Read(const nlohmann::json& j, std::shared_ptr<Prefab>& p);
};
GameObject* Instantiate(const Prefab& prefab, const Vector3& position, const Quaternion& rotation,
                        Transform* parent = nullptr);

class AsyncOperation {
public:
    float progress = 0;
    bool isDone = false;
    bool allowSceneActivation = true;
};

class SceneManager {
public:
    // Resource paths of the scenes by index (default: 0 "Scenes/Startup", 1 "Scenes/Game").
    static void SetSceneList(std::vector<std::string> paths);
    static int sceneCountInBuildSettings();
    // The index of the scene at that resource path, appended to the list when it is not there
    // yet (host scenes of stand-alone modules, loaded by path).
    static int AddScene(const std::string& path);
    // Loads at the end of the current frame.
    static void LoadScene(int index);
    // Loads over the next frames with progress; activation replaces the current scene.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(int index);
    // Replaces the current scene at once (start-up, tests).
    static bool LoadNow(int index);
    // Builds objects from scene JSON text into the active scene; false (and an empty scene)
    // when the text is malformed. `where` names the file in log lines.
    static bool BuildFromText(const std::string& text, const std::string& where);
    static int activeSceneIndex();
    // Called by the frame loop at the end of every frame.
    static void ProcessPending();
    static void Reset();
};

}  // namespace engine
