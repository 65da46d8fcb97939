#pragma once
// Base of scene objects and components, and Ref<T>: a handle that reads as null once its
// target is destroyed.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace engine {

class Object;

namespace detail {
struct Life {
    Object* target = nullptr;
};
}  // namespace detail

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    uint64_t GetInstanceID() const { return id_; }
    // True from the moment Destroy takes effect.
    bool IsDestroyed() const { return life_->target == nullptr; }

    const std::shared_ptr<detail::Life>& life() const { return life_; }

protected:
    // Called by the owner when the object is torn down: handles read as null from here.
    void Kill() { life_->target = nullptr; }

private:
    uint64_t id_;
    std::shared_ptr<detail::Life> life_;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) {
        if (target) life_ = static_cast<const Object*>(target)->life();
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : life_(other.life_) {}

    T* get() const {
        if (!life_ || !life_->target) return nullptr;
        return static_cast<T*>(life_->target);
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    operator T*() const { return get(); }

    bool operator==(const Ref& other) const { return get() == other.get(); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const T* other) const { return get() == other; }
    // An exact match for plain pointers, or clang finds the built-in comparison as good.
    bool operator==(T* other) const { return get() == other; }

    // Dynamic cast along the hierarchy; null when the target is of another type.
    template <class U>
    Ref<U> As() const {
        return Ref<U>(dynamic_cast<U*>(get()));
    }

private:
    template <class U>
    friend class Ref;
    std::shared_ptr<detail::Life> life_;
};

}  // namespace engine
