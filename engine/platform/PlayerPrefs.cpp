/*
 * Keeps typed values by key in one map and converts that map to and from JSON. The calls work
 * through Current(), which loads the file when needed, while Reload reads it unconditionally. In
 * the file each value is an object whose single member names its type, as in {"int": 5}, so it
 * comes back with the type it was set with. Setters and deletes touch memory only, and Save writes
 * the whole map.
 */
#include "engine/platform/PlayerPrefs.h"

#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <variant>

#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/PlatformFiles.h"

namespace engine {
namespace {

using Value = std::variant<int, float, std::string>;
using json = nlohmann::json;

// 1048576 bytes; Load treats a larger file as unreadable and starts empty.
constexpr size_t kMaxFileBytes = 1 << 20;

struct Store {
    std::map<std::string, Value> values;
    std::string loadedFrom;
    bool loaded = false;
};

Store& S() {
    static Store s;
    return s;
}

// JSON has no NaN or infinity, and the library would write them as null, which FloatFromJson
// rejects. Their names as text survive the round trip.
json FloatToJson(float f) {
    if (std::isnan(f)) return "NaN";
    if (std::isinf(f)) return f > 0 ? "Infinity" : "-Infinity";
    return f;
}

bool FloatFromJson(const json& j, float& out) {
    if (j.is_number()) {
        double d = j.get<double>();
        // Checked before narrowing, since converting a double outside the float range is
        // undefined. 1e39 is refused, as the largest float is about 3.4e38.
        if (std::fabs(d) > std::numeric_limits<float>::max()) return false;
        out = static_cast<float>(d);
        return true;
    }
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        if (s == "NaN") out = std::numeric_limits<float>::quiet_NaN();
        else if (s == "Infinity") out = std::numeric_limits<float>::infinity();
        else if (s == "-Infinity") out = -std::numeric_limits<float>::infinity();
        else return false;
        return true;
    }
    return false;
}

void Load(Store& s, const std::string& path) {
    s.values.clear();
    s.loadedFrom = path;
    // Set before the read, so a missing or broken file is not read again on each access.
    s.loaded = true;
    std::string why;
    std::optional<std::string> text = detail::ReadSmallFile(path, kMaxFileBytes, why);
    if (!text) {
        if (!why.empty()) Log::Warning("PlayerPrefs: " + path + " unreadable (" + why + "), starting empty");
        return;
    }
    json root = json::parse(*text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        Log::Warning("PlayerPrefs: " + path + " is not a preference file, starting empty");
        return;
    }
    int skipped = 0;
    for (auto& [key, entry] : root.items()) {
        // An entry must hold exactly one member; {"int": 5, "float": 1} names two types and is
        // skipped.
        if (!entry.is_object() || entry.size() != 1) {
            ++skipped;
            continue;
        }
        // Read as 64 bits so the range can be tested before the cast. A value like 3000000000
        // passes the type test but not the range, drops out of the chain and is counted as
        // skipped.
        if (auto it = entry.find("int"); it != entry.end() && it->is_number_integer()) {
            auto v = it->get<int64_t>();
            if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) {
                s.values[key] = static_cast<int>(v);
                continue;
            }
        } else if (auto it = entry.find("float"); it != entry.end()) {
            float f = 0;
            if (FloatFromJson(*it, f)) {
                s.values[key] = f;
                continue;
            }
        } else if (auto it = entry.find("string"); it != entry.end() && it->is_string()) {
            s.values[key] = it->get<std::string>();
            continue;
        }
        ++skipped;
    }
    if (skipped) Log::Warning("PlayerPrefs: skipped " + std::to_string(skipped) + " unreadable entries in " + path);
}

// The store for the current data folder, read on first use and again when the folder changes.
Store& Current() {
    Store& s = S();
    std::string path = PlayerPrefs::FilePath();
    // Load clears the map, so values not saved before the folder changes are lost.
    if (!s.loaded || s.loadedFrom != path) Load(s, path);
    return s;
}

// Converts nothing: after SetInt("x", 7), asking GetFloat("x", 1) finds an int in the variant,
// get_if gives null, and the result is 1.
template <class T>
T GetAs(const std::string& key, T fallback) {
    Store& s = Current();
    auto it = s.values.find(key);
    if (it == s.values.end()) return fallback;
    if (const T* v = std::get_if<T>(&it->second)) return *v;
    return fallback;
}

}  // namespace

std::string PlayerPrefs::FilePath() { return Application::PersistentDataPath() + "/PlayerPrefs.json"; }

// Setting a key replaces its type along with its value, so SetInt over a stored text leaves only
// the int.
void PlayerPrefs::SetInt(const std::string& key, int value) { Current().values[key] = value; }
void PlayerPrefs::SetFloat(const std::string& key, float value) { Current().values[key] = value; }
void PlayerPrefs::SetString(const std::string& key, const std::string& value) { Current().values[key] = value; }

int PlayerPrefs::GetInt(const std::string& key, int defaultValue) { return GetAs<int>(key, defaultValue); }
float PlayerPrefs::GetFloat(const std::string& key, float defaultValue) { return GetAs<float>(key, defaultValue); }
std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
    return GetAs<std::string>(key, defaultValue);
}

// Looks at the key alone, so it can be true while a getter for another type returns its default.
bool PlayerPrefs::HasKey(const std::string& key) { return Current().values.count(key) != 0; }
void PlayerPrefs::DeleteKey(const std::string& key) { Current().values.erase(key); }
void PlayerPrefs::DeleteAll() { Current().values.clear(); }

bool PlayerPrefs::Save() {
    Store& s = Current();
    json root = json::object();
    for (auto& [key, value] : s.values) {
        if (auto* i = std::get_if<int>(&value)) root[key] = {{"int", *i}};
        else if (auto* f = std::get_if<float>(&value)) root[key] = {{"float", FloatToJson(*f)}};
        else root[key] = {{"string", std::get<std::string>(value)}};
    }
    std::string why;
    // Invalid UTF-8 in a key or text is replaced by a substitute character instead of throwing, so
    // such text does not come back byte for byte.
    std::string text = root.dump(1, '\t', false, json::error_handler_t::replace);
    if (!detail::WriteFileAtomically(s.loadedFrom, text + "\n", why)) {
        Log::Error("PlayerPrefs: save failed: " + why);
        return false;
    }
    return true;
}

void PlayerPrefs::Reload() { Load(S(), FilePath()); }

}  // namespace engine
