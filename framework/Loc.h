#pragma once
// The text table of the current language, loaded from one packaged language file. Lookups
// ignore letter case; a missing key gives the key itself.
//
// Language file: one entry per line, "key" = "text"; — the second and fourth pieces between
// double quotes; lines with fewer than four pieces are skipped.
#include <string>
#include <unordered_map>

namespace engine {
class TextAsset;
}

class Loc {
public:
    // Lower-cased key -> text; replaced as a whole by each load.
    static inline std::unordered_map<std::string, std::string> LocalizationDictionary;
    static inline bool ShowWarnings = false;

    static std::string L(const std::string& key);
    // L(key) with "_XXX_", "_YYY_" and "_ZZZ_" filled in that order.
    static std::string L(const std::string& key, const std::string& Rep0);
    static std::string L(const std::string& key, const std::string& Rep0, const std::string& Rep1);
    static std::string L(const std::string& key, const std::string& Rep0, const std::string& Rep1,
                         const std::string& Rep2);

    // Fills the placeholders in one pass, so a value that itself holds a placeholder is kept as
    // it is. A placeholder the text lacks is logged.
    static std::string ReplaceValue(const std::string& text, const std::string& Rep0);
    static std::string ReplaceValue(const std::string& text, const std::string& Rep0, const std::string& Rep1);
    static std::string ReplaceValue(const std::string& text, const std::string& Rep0, const std::string& Rep1,
                                    const std::string& Rep2);
    static std::string ReplaceValueExecute(const std::string& text, const std::string& placeholder,
                                           const std::string& replacement);

    static bool ContainsL(const std::string& key);

    // The current language's file: "Localization/<language>/<language>", else
    // "Localization/<language>/Localizable".
    static void LoadResource();
    static void LoadResource(const std::string& path);
    // Empties the table and reads the file into it; `source` names the file in messages.
    static void LoadLanguage(const engine::TextAsset& file, const std::string& source = "");
};
