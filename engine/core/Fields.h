/*
 * Moves component fields between C++ members and a JSON object, in the direction set by FieldIO's
 * mode. Single values go through FieldTraits, which range-checks numbers with NumberInto. Names
 * missing from the data leave their member untouched, and unreadable values are passed to Bad.
 * References are not resolved during the read: a callback is queued for each, and Cast later turns
 * the object it receives into the wanted type.
 */
#pragma once
// Serialisable fields of components, declared once per type:
//   void Fields(FieldIO& io) override { io("speed", speed); io("target", target); }
// The same list reads scene and prefab files and copies components for Instantiate.
// References to objects are written {"ref": "Path/In/File"} in files; they are resolved after
// the whole file has been built.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

// Declarations are enough up to the end of FieldIO; the full GameObject header comes after it,
// just before Cast, which needs the complete types.
class GameObject;
class Component;

void to_json(nlohmann::json& j, const Vector2& v);
void from_json(const nlohmann::json& j, Vector2& v);
void to_json(nlohmann::json& j, const Vector3& v);
void from_json(const nlohmann::json& j, Vector3& v);
void to_json(nlohmann::json& j, const Vector4& v);
void from_json(const nlohmann::json& j, Vector4& v);
void to_json(nlohmann::json& j, const Quaternion& v);
void from_json(const nlohmann::json& j, Quaternion& v);
void to_json(nlohmann::json& j, const Color& v);
void from_json(const nlohmann::json& j, Color& v);
void to_json(nlohmann::json& j, const Rect& v);
void from_json(const nlohmann::json& j, Rect& v);

// A JSON number into an arithmetic T, refused when T cannot hold it (converting would be
// undefined for a float and wrap for an integer).
template <class T>
bool NumberInto(const nlohmann::json& j, T& v) {
    const double d = j.get<double>();
    if constexpr (std::is_integral_v<T>) {
        if (j.is_number_float()) {
            // The open bounds lie one beyond the range because the cast drops the fraction. For
            // uint8_t they are -1 and 256: 255.9 gives 255, -0.5 gives 0, and 256.0 is refused.
            const double lo = static_cast<double>(std::numeric_limits<T>::min()) - 1.0;
            const double hi = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
            // Written as a negation so that NaN, which fails both comparisons, is refused too.
            if (!(d > lo && d < hi)) return false;
            v = static_cast<T>(d);
        } else if (j.is_number_unsigned()) {
            const uint64_t u = j.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
            v = static_cast<T>(u);
        } else {
            const int64_t i = j.get<int64_t>();
            // For an unsigned T the minimum is 0, so negative numbers stop here. The upper test
            // compares as uint64_t because the maximum of a 64-bit unsigned T does not fit
            // int64_t.
            if (i < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                (i > 0 && static_cast<uint64_t>(i) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
                return false;
            v = static_cast<T>(i);
        }
    } else {
        // Refuses NaN and infinity as well as numbers too large for T, such as 1e39 for a float.
        if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<T>::max()))) return false;
        v = static_cast<T>(d);
    }
    return true;
}

// How a field type is read from and written to JSON; specialise for asset handles.
template <class T, class = void>
struct FieldTraits {
    static void Write(nlohmann::json& j, const T& v) {
        if constexpr (std::is_enum_v<T>)
            j = static_cast<std::underlying_type_t<T>>(v);
        else
            j = v;
    }
    static bool Read(const nlohmann::json& j, T& v) {
        if constexpr (std::is_enum_v<T>) {
            // Only the range of the underlying type is checked, so a number matching no enumerator
            // is still accepted.
            std::underlying_type_t<T> u{};
            if (!j.is_number() || !NumberInto(j, u)) return false;
            v = static_cast<T>(u);
            return true;
        } else if constexpr (std::is_same_v<T, bool>) {
            if (j.is_boolean()) v = j.get<bool>();
            else if (j.is_number()) v = j.get<double>() != 0;
            else return false;
            return true;
        } else if constexpr (std::is_arithmetic_v<T>) {
            if (j.is_boolean()) {
                // Booleans count as numbers here: true reads as 1 and false as 0.
                v = static_cast<T>(j.get<bool>());
                return true;
            }
            return j.is_number() && NumberInto(j, v);
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (!j.is_string()) return false;
            v = j.get<std::string>();
            return true;
        } else {
            // Other types rely on their from_json. A JSON exception becomes false, and v is
            // assigned only once get has succeeded, so it keeps its old value on failure.
            try {
                v = j.get<T>();
                return true;
            } catch (const nlohmann::json::exception&) {
                return false;
            }
        }
    }
};

// A reference still to be resolved, with the callback that stores the found object. The callbacks
// made by FieldIO hold the address of the member, so the component must stay alive and in place
// until they have run.
struct PendingRef {
    nlohmann::json ref;
    std::function<void(Object*)> assign;
};

class FieldIO {
public:
    enum class Mode { Read, Write };

    // Keeps a reference to data and a bare pointer to pending; both must outlive this object.
    FieldIO(Mode mode, nlohmann::json& data, std::vector<PendingRef>* pending = nullptr, std::string where = {})
        : mode_(mode), data_(data), pending_(pending), where_(std::move(where)) {}

    bool reading() const { return mode_ == Mode::Read; }
    bool writing() const { return mode_ == Mode::Write; }
    // Guards each read, since operator[] on a mutable JSON object would insert a null entry for a
    // missing name.
    bool has(const char* name) const { return data_.is_object() && data_.contains(name); }
    nlohmann::json& data() { return data_; }

    template <class T>
    void operator()(const char* name, T& value) {
        if (writing()) {
            FieldTraits<T>::Write(data_[name], value);
            return;
        }
        if (!has(name)) return;
        // A refused number or string leaves value as it was, so the member's default survives bad
        // data.
        if (!FieldTraits<T>::Read(data_[name], value)) Bad(name);
    }

    template <class T>
    void operator()(const char* name, Ref<T>& ref) {
        if (writing()) {
            data_[name] = RefJson(ref.get());
            return;
        }
        if (!has(name)) return;
        // The conversion happens when the callback runs. An object that Cast cannot turn into T
        // leaves the reference null.
        Queue(data_[name], [&ref](Object* o) { ref = Cast<T>(o); });
    }

    template <class T>
    void operator()(const char* name, std::vector<Ref<T>>& refs) {
        if (writing()) {
            nlohmann::json arr = nlohmann::json::array();
            for (auto& r : refs) arr.push_back(RefJson(r.get()));
            data_[name] = arr;
            return;
        }
        if (!has(name)) return;
        const nlohmann::json& arr = data_[name];
        if (!arr.is_array()) return Bad(name);
        // Sized up front so that each reference keeps its position in the list; entries stay empty
        // until their callback runs.
        refs.assign(arr.size(), Ref<T>());
        for (size_t i = 0; i < arr.size(); ++i)
            Queue(arr[i], [&refs, i](Object* o) {
                // The callback holds the vector and an index, not an element address, so it
                // survives a reallocation. The check covers a list that has shrunk in the
                // meantime.
                if (i < refs.size()) refs[i] = Cast<T>(o);
            });
    }

    template <class T>
    void operator()(const char* name, std::vector<T>& values) {
        if (writing()) {
            nlohmann::json arr = nlohmann::json::array();
            for (auto& v : values) {
                nlohmann::json e;
                FieldTraits<T>::Write(e, v);
                arr.push_back(std::move(e));
            }
            data_[name] = arr;
            return;
        }
        if (!has(name)) return;
        const nlohmann::json& arr = data_[name];
        if (!arr.is_array()) return Bad(name);
        // Elements are read into a fresh vector. An unreadable one is passed to Bad and, once Bad
        // returns, keeps its value-initialised state: [1, "x", 3] read as ints gives 1, 0, 3 and
        // still replaces the old list.
        std::vector<T> out(arr.size());
        for (size_t i = 0; i < arr.size(); ++i)
            if (!FieldTraits<T>::Read(arr[i], out[i])) Bad(name);
        values = std::move(out);
    }

    // Objects resolve to themselves; a component reference resolves to that type's first
    // component on the referenced object.
    template <class T>
    static T* Cast(Object* o);

private:
    static nlohmann::json RefJson(const Object* o);
    void Queue(const nlohmann::json& ref, std::function<void(Object*)> assign);
    void Bad(const char* name);

    Mode mode_;
    nlohmann::json& data_;
    std::vector<PendingRef>* pending_;
    std::string where_;
};

}  // namespace engine

#include "engine/core/GameObject.h"

namespace engine {
template <class T>
T* FieldIO::Cast(Object* o) {
    // An object that already is a T wins. Otherwise a component type is looked up on the
    // referenced object, or on the owner of a referenced component, and a GameObject type yields
    // that owner. Other combinations, and a component without an owner, give null.
    if (!o) return nullptr;
    if (auto* t = dynamic_cast<T*>(o)) return t;
    if constexpr (std::is_base_of_v<Component, T>) {
        if (auto* go = dynamic_cast<GameObject*>(o)) return go->GetComponent<T>();
        if (auto* c = dynamic_cast<Component*>(o)) return c->gameObject() ? c->gameObject()->GetComponent<T>() : nullptr;
    } else if constexpr (std::is_same_v<T, GameObject>) {
        if (auto* c = dynamic_cast<Component*>(o)) return c->gameObject();
    }
    return nullptr;
}
}  // namespace engine
