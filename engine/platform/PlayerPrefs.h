#pragma once
// A small preference store (int, float and text values by key) in its own file,
// "PlayerPrefs.json" in the data folder. Changes stay in memory until Save(). An unreadable
// file reads as an empty store (with a log line) and is only replaced by the next Save().
#include <string>

namespace engine {

class PlayerPrefs {
public:
    static void SetInt(const std::string& key, int value);
    static void SetFloat(const std::string& key, float value);
    static void SetString(const std::string& key, const std::string& value);

    // A missing key, or one holding another type, gives the default.
    static int GetInt(const std::string& key, int defaultValue = 0);
    static float GetFloat(const std::string& key, float defaultValue = 0);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");

    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();

    // Writes the store to its file (replacing it whole); false, with a log line, on failure.
    static bool Save();
    // Drops unsaved changes and reads the file again.
    static void Reload();
    static std::string FilePath();
};

}  // namespace engine
