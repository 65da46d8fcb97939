#pragma once
// The object store behind scenes: ownership, scene order, lifecycle and deferred destroys.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/GameObject.h"

namespace engine {

class World {
public:
    static GameObject* NewObject(std::string name);
    // Root objects of every scene in scene order (persistent ones first).
    static const std::vector<GameObject*>& Roots();
    static void AddRoot(GameObject* go);
    static void RemoveRoot(GameObject* go);
    static int RootIndex(const GameObject* go);
    static void MoveRoot(GameObject* go, int index);

    // Active behaviours in scene order (objects depth first, components in order). Kept
    // between calls until something changes what is active (see Changed).
    static const std::vector<Behaviour*>& ActiveBehaviours();
    // The same set held by references, shared until the next change: a frame phase walks it
    // while its calls change the world, without copying it every phase.
    static std::shared_ptr<const std::vector<Ref<Behaviour>>> ActiveSnapshot();
    // The part of that set whose types have code for one frame phase (Behaviour::Phase).
    static std::shared_ptr<const std::vector<Ref<Behaviour>>> PhaseSnapshot(uint8_t phase);
    // Counts changes (see Changed): what is derived from the hierarchy is kept while it stands.
    static uint64_t Epoch() { return epoch_; }
    // Counts the changes that may bring a behaviour new to a phase or yet to start.
    static uint64_t SetEpoch() { return setEpoch_; }
    // Marks the active set stale: objects made, destroyed, moved, (de)activated, components
    // added, removed, enabled or disabled.
    static void Changed();
    // Activity changed where no behaviour lives: the active set stands.
    static void HierarchyChanged();
    // Every object, active or not, depth first in scene order.
    static void ForEachObject(const std::function<void(GameObject*)>& fn);

    // Lifecycle is held back while a scene or a copy is being assembled.
    static bool Suspended();
    static void SetSuspended(bool suspended);
    // Runs Awake and OnEnable for the active part of a freshly assembled tree.
    static void Activate(GameObject* root);
    // Activation changes of a subtree (SetActive).
    static void OnBecameActive(GameObject* go);
    static void OnBecameInactive(GameObject* go);

    static void QueueDestroy(Object* target, float delay);
    // Destroys what is due; called at the end of every frame.
    static void FlushDestroys();
    // Destroys an object tree at once (scene unloading, reset).
    static void DestroyNow(GameObject* go);
    static void DestroyComponentNow(Component* c);
    // Destroys every object whose scene slot is not -1.
    static void UnloadSceneObjects();
    static void Clear();

    static int activeScene;

    static Object* FindByID(uint64_t id);
    static void RegisterObject(Object* o);
    static void UnregisterObject(Object* o);

private:
    static inline uint64_t epoch_ = 1;
    static inline uint64_t setEpoch_ = 1;
};

}  // namespace engine
