#pragma once
// Components live on a GameObject in the order they were added. Behaviours have the lifecycle
// calls, the enabled flag and routines.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <type_traits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Message.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {

class GameObject;
class Transform;
class FieldIO;
class Collider;
struct Collision;

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    const std::string& name() const;
    const std::string& tag() const;
    bool CompareTag(std::string_view tag) const;

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;

    void SendMessage(const std::string& message, const MsgArg& arg = {}, bool required = false) const;

    // Message handlers, registered in the constructor by name.
    void OnMessage(std::string message, std::function<void(const MsgArg&)> handler);
    void OnMessage(std::string message, std::function<void()> handler);
    bool HasHandler(std::string_view message) const;

    // Serialisable fields, declared once per type: io("speed", speed); io("target", target);
    virtual void Fields(FieldIO& io);

    // Internal: called by GameObject.
    void Attach(GameObject* owner) { gameObject_ = owner; }
    virtual bool IsBehaviour() const { return false; }
    // Delivers a message; true when this component has a receiver of that name.
    virtual bool Receive(const std::string& message, const MsgArg& arg);

protected:
    struct Handler {
        std::string name;
        std::function<void(const MsgArg&)> plain;
        std::function<Routine(MsgArg)> routine;
    };
    // A deque: routines made from handler lambdas refer to the closures, which must not move.
    std::deque<Handler> handlers_;

private:
    GameObject* gameObject_ = nullptr;
};

template <class M>
struct ArgIsReference : std::false_type {};
template <class C, class R, class A>
struct ArgIsReference<R (C::*)(A) const> : std::is_reference<A> {};
template <class C, class R, class A>
struct ArgIsReference<R (C::*)(A)> : std::is_reference<A> {};

class Behaviour : public Component {
public:
    Behaviour() = default;
    ~Behaviour() override;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool value);
    bool isActiveAndEnabled() const;

    // Lifecycle.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}

    // Physics notices.
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}
    virtual void OnCollisionStay(const Collision& /*collision*/) {}
    virtual void OnCollisionExit(const Collision& /*collision*/) {}
    virtual void OnTriggerEnter(Collider* /*other*/) {}
    virtual void OnTriggerStay(Collider* /*other*/) {}
    virtual void OnTriggerExit(Collider* /*other*/) {}
    virtual void OnJointBreak(float /*breakForce*/) {}

    // Routines. Starting on an inactive object logs an error and starts nothing.
    RoutineHandle StartCoroutine(Routine routine);
    RoutineHandle StartCoroutine(const std::string& name, const MsgArg& arg = {});
    void StopCoroutine(const std::string& name);
    void StopCoroutine(RoutineHandle handle);
    void StopAllCoroutines();
    int RunningRoutines() const;

    // A routine that can be started by name (and as a message receiver). The lambda takes its
    // argument by value: the routine outlives the caller's copy.
    template <class F>
    void OnRoutine(std::string name, F routine) {
        if constexpr (std::is_invocable_v<F>) {
            AddRoutine(std::move(name), [r = std::move(routine)](MsgArg) { return r(); });
        } else {
            static_assert(!ArgIsReference<decltype(&F::operator())>::value,
                          "routine handlers take their MsgArg by value");
            AddRoutine(std::move(name), std::function<Routine(MsgArg)>(std::move(routine)));
        }
    }
    void AddRoutine(std::string name, std::function<Routine(MsgArg)> routine);

    bool IsBehaviour() const override { return true; }
    bool Receive(const std::string& message, const MsgArg& arg) override;

    // Frame phases the type has code of its own for (see PhasesOf): a phase walks only the
    // behaviours that have one. Types made without their static type known get every phase.
    enum Phase : uint8_t { kFixedUpdate = 1, kUpdate = 2, kLateUpdate = 4, kEveryPhase = 7 };
    uint8_t phases = kEveryPhase;

    // Lifecycle bookkeeping, driven by the world.
    bool awoken = false;
    bool started = false;
    bool enableDelivered = false;  // OnEnable ran without a matching OnDisable

private:
    bool enabled_ = true;
};

// Whether T (or a class between it and Behaviour) overrides a phase; one it cannot name (an
// override out of reach) counts as overridden.
template <class T>
concept InheritsFixedUpdate = requires { requires std::is_same_v<decltype(&T::FixedUpdate), void (Behaviour::*)()>; };
template <class T>
concept InheritsUpdate = requires { requires std::is_same_v<decltype(&T::Update), void (Behaviour::*)()>; };
template <class T>
concept InheritsLateUpdate = requires { requires std::is_same_v<decltype(&T::LateUpdate), void (Behaviour::*)()>; };

template <class T>
constexpr uint8_t PhasesOf() {
    uint8_t m = 0;
    if constexpr (!InheritsFixedUpdate<T>) m |= Behaviour::kFixedUpdate;
    if constexpr (!InheritsUpdate<T>) m |= Behaviour::kUpdate;
    if constexpr (!InheritsLateUpdate<T>) m |= Behaviour::kLateUpdate;
    return m;
}

// Every route that makes a component from its type goes through here.
template <class T>
std::unique_ptr<T> NewComponent() {
    auto c = std::make_unique<T>();
    if constexpr (std::is_base_of_v<Behaviour, T>) c->phases = PhasesOf<T>();
    return c;
}

}  // namespace engine
