#pragma once
// Scene objects: a name, a layer, a tag, an active flag, a transform and ordered components.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

namespace engine {

class GameObject : public Object {
public:
    // New root object in the active scene, owned by the world.
    static GameObject* Create(std::string name = "GameObject");
    ~GameObject() override;

    std::string name;
    int layer = 0;
    std::string tag = "Untagged";
    int scene = 0;  // scene slot; -1 survives scene loads

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool value);
    bool CompareTag(std::string_view t) const { return tag == t; }

    Transform* transform() const { return transform_; }

    template <class T>
    T* AddComponent() {
        static_assert(std::is_base_of_v<Component, T>);
        static const bool known = (RememberType(typeid(T), [] { return std::unique_ptr<Component>(NewComponent<T>()); }), true);
        (void)known;
        auto c = NewComponent<T>();
        T* raw = c.get();
        AddComponentInternal(std::move(c), typeid(T));
        return raw;
    }
    // Lets Instantiate make another component of the same type.
    static void RememberType(std::type_index type, std::unique_ptr<Component> (*make)());
    // Adds a component made elsewhere (scene loading, registries).
    Component* AddComponentInternal(std::unique_ptr<Component> c, std::type_index type);
    // Replaces the transform by a subclass (the interface's rect transform), keeping hierarchy
    // and local values.
    template <class T>
    T* UseTransform() {
        if (auto* t = dynamic_cast<T*>(transform_)) return t;
        static const bool known = (RememberType(typeid(T), [] { return std::unique_ptr<Component>(NewComponent<T>()); }), true);
        (void)known;
        auto t = std::make_unique<T>();
        T* raw = t.get();
        ReplaceTransform(std::move(t));
        return raw;
    }

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !t->IsDestroyed()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !t->IsDestroyed()) out.push_back(t);
        return out;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (Transform* child : transform_->children())
            if (auto* t = child->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const GameObject* g = this; g; g = g->transform_->parent() ? g->transform_->parent()->gameObject() : nullptr)
            if (auto* t = g->GetComponent<T>()) return t;
        return nullptr;
    }

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Calls every receiver of the message on this object, in component order.
    void SendMessage(const std::string& message, const MsgArg& arg = {}, bool required = false);

    // Finds an active object by name, or by path from a root ("UI/Panel/Button").
    static GameObject* Find(std::string_view nameOrPath);
    static GameObject* FindWithTag(std::string_view tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

    // Internal, for the world.
    explicit GameObject(std::string name);
    void RemoveComponentInternal(Component* c);
    void Teardown();
    void ReplaceTransform(std::unique_ptr<Transform> t);

private:
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !t->IsDestroyed()) out.push_back(t);
        for (Transform* child : transform_->children())
            child->gameObject()->CollectInChildren<T>(out, includeInactive);
    }
    friend class SceneBuilder;
    bool activeSelf_ = true;
    mutable bool activeCached_ = false;
    mutable uint64_t activeEpoch_ = 0;
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
};

// Destroys an object or a component at the end of the frame, or after `delay` seconds.
void Destroy(Object* target, float delay = 0);
template <class T>
void Destroy(const Ref<T>& target, float delay = 0) {
    Destroy(static_cast<Object*>(target.get()), delay);
}
// Deep copy of an object with its components and children; references into the original's
// tree point into the copy.
GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr);
GameObject* Instantiate(const GameObject* original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent = nullptr);
void DontDestroyOnLoad(GameObject* obj);

template <class T>
T* Component::GetComponent() const {
    return gameObject_ ? gameObject_->GetComponent<T>() : nullptr;
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_ ? gameObject_->GetComponentInChildren<T>(includeInactive) : nullptr;
}
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
    return gameObject_ ? gameObject_->GetComponentsInChildren<T>(includeInactive) : std::vector<T*>{};
}
template <class T>
T* Component::GetComponentInParent() const {
    return gameObject_ ? gameObject_->GetComponentInParent<T>() : nullptr;
}

}  // namespace engine
