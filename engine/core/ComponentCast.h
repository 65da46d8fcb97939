#pragma once
// Component lookups for the interface's per-frame walks, without a dynamic_cast per component
// and without building a list.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <typeinfo>
#include <vector>

#include "engine/core/GameObject.h"

namespace engine {

namespace detail {
// Where a most-derived type keeps its T part, or kNotA.
struct KnownCast {
    static constexpr std::ptrdiff_t kNotA = PTRDIFF_MIN;
    const std::type_info* type = nullptr;
    std::ptrdiff_t offset = kNotA;
};

// An open table on the type's address, kept at most half full: a walk asks several types of
// every component, and a scan of every type seen would cost more than the cast.
inline size_t CastSlot(const std::vector<KnownCast>& t, const std::type_info* type) {
    size_t i = (reinterpret_cast<std::uintptr_t>(type) >> 4) & (t.size() - 1);
    while (t[i].type && t[i].type != type) i = (i + 1) & (t.size() - 1);
    return i;
}
}  // namespace detail

// dynamic_cast, answered once per type: a rebuild asks every component of every row several
// times per axis, and the cast itself was most of a big list's layout. Whether a type is a T,
// and where its T part sits, is the same for every object of that most-derived type.
template <class T, class From>
T* CachedCast(From* p) {
    using detail::KnownCast;
    // One table per pair of types; the interface is single-threaded.
    static std::vector<KnownCast> table(32);
    static size_t used = 0;
    if (!p) return nullptr;
    const std::type_info* type = &typeid(*p);
    size_t i = detail::CastSlot(table, type);
    if (!table[i].type) {
        if (2 * (used + 1) > table.size()) {
            std::vector<KnownCast> bigger(table.size() * 2);
            for (const KnownCast& k : table)
                if (k.type) bigger[detail::CastSlot(bigger, k.type)] = k;
            table.swap(bigger);
            i = detail::CastSlot(table, type);
        }
        KnownCast k;
        k.type = type;
        if (T* t = dynamic_cast<T*>(p)) k.offset = reinterpret_cast<const char*>(t) - reinterpret_cast<const char*>(p);
        table[i] = k;
        ++used;
    }
    const std::ptrdiff_t offset = table[i].offset;
    if (offset == KnownCast::kNotA) return nullptr;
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
