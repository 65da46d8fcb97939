#pragma once
// Component lookups for the interface's per-frame walks, without a dynamic_cast per component
// and without building a list.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <typeinfo>
#include <vector>

#include "engine/core/GameObject.h"

namespace engine {

// dynamic_cast, answered once per type: a rebuild asks every component of every row several
// times per axis, and the cast itself was most of a big list's layout. Whether a type is a T,
// and where its T part sits, is the same for every object of that most-derived type.
template <class T, class From>
T* CachedCast(From* p) {
    constexpr std::ptrdiff_t kNot = PTRDIFF_MIN;
    struct Known {
        const std::type_info* type;
        std::ptrdiff_t offset;
    };
    // A few dozen component types at most; the interface is single-threaded.
    static std::vector<Known> known;
    if (!p) return nullptr;
    const std::type_info* type = &typeid(*p);
    std::ptrdiff_t offset = kNot;
    auto it = std::find_if(known.begin(), known.end(), [type](const Known& k) { return k.type == type; });
    if (it != known.end()) {
        offset = it->offset;
    } else {
        if (T* t = dynamic_cast<T*>(p)) offset = reinterpret_cast<const char*>(t) - reinterpret_cast<const char*>(p);
        known.push_back({type, offset});
    }
    if (offset == kNot) return nullptr;
    return reinterpret_cast<T*>(reinterpret_cast<char*>(p) + offset);
}

// Live components of an object that are a T, in component order.
template <class T, class F>
void ForComponents(const GameObject* go, F&& fn) {
    for (auto& c : go->components()) {
        if (c->IsDestroyed()) continue;
        if (T* t = CachedCast<T>(c.get())) fn(*t);
    }
}

// The first live T on the object, or null.
template <class T>
T* FirstComponent(const GameObject* go) {
    for (auto& c : go->components())
        if (!c->IsDestroyed())
            if (T* t = CachedCast<T>(c.get())) return t;
    return nullptr;
}

}  // namespace engine
