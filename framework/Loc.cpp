/*
 * Turns keys into display text through one static table shared by the whole program. A load splits
 * a language file into lines and fills the table; L looks a key up, and its longer overloads pass
 * the text on to Fill for the placeholders. Loading and lookup lower-case keys with the same
 * function, which is what makes them match. Until a load has succeeded, L hands back the key it
 * was given.
 */
#include "framework/Loc.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Text.h"
#include "framework/Settings.h"

using namespace engine;

namespace {

// Position k here takes replacement k, so Fill's count may not exceed three. Its scan relies on
// every entry starting with '_'.
const char* const kPlaceholders[3] = {"_XXX_", "_YYY_", "_ZZZ_"};

// One pass over the content: what a replacement brings in is never looked at again.
std::string Fill(const std::string& content, const std::string* const* reps, int count) {
    // A missing placeholder is only logged; the others are still filled.
    for (int k = 0; k < count; ++k)
        if (!text::Contains(content, kPlaceholders[k]))
            Log::Error(std::string("Couldn't find ") + kPlaceholders[k] + " in: " + content);
    // Every placeholder starts with '_': the text between two of those is copied whole.
    std::string out;
    out.reserve(content.size());
    const std::string_view in = content;
    size_t i = 0;
    while (i < in.size()) {
        const size_t mark = in.find('_', i);
        if (mark == std::string_view::npos) break;
        out.append(in, i, mark - i);
        i = mark;
        int hit = -1;
        // An underscore that opens no placeholder is copied alone and the scan moves one
        // character, so a placeholder right behind it is still found: "a__XXX_" with "7" gives
        // "a_7".
        for (int k = 0; k < count && hit < 0; ++k)
            if (in.substr(i).starts_with(kPlaceholders[k])) hit = k;
        if (hit < 0) {
            out += '_';
            ++i;
            continue;
        }
        out += *reps[hit];
        i += std::string_view(kPlaceholders[hit]).size();
    }
    // Copies the tail after the last underscore handled, or the whole text if it has none.
    out.append(in, std::min(i, in.size()));
    return out;
}

}  // namespace

std::string Loc::L(const std::string& key) {
    auto it = LocalizationDictionary.find(text::ToLowerInvariant(key));
    if (it != LocalizationDictionary.end()) return it->second;
    if (ShowWarnings) Log::Warning("Couldn't find key " + key + " in language dictionary");
    return key;
}

// For a missing key, L returns the key itself, so the fill runs on that and logs an error if it
// holds no placeholder.
std::string Loc::L(const std::string& key, const std::string& Rep0) { return ReplaceValue(L(key), Rep0); }

std::string Loc::L(const std::string& key, const std::string& Rep0, const std::string& Rep1) {
    return ReplaceValue(L(key), Rep0, Rep1);
}

std::string Loc::L(const std::string& key, const std::string& Rep0, const std::string& Rep1, const std::string& Rep2) {
    return ReplaceValue(L(key), Rep0, Rep1, Rep2);
}

std::string Loc::ReplaceValue(const std::string& content, const std::string& Rep0) {
    const std::string* reps[] = {&Rep0};
    return Fill(content, reps, 1);
}

std::string Loc::ReplaceValue(const std::string& content, const std::string& Rep0, const std::string& Rep1) {
    const std::string* reps[] = {&Rep0, &Rep1};
    return Fill(content, reps, 2);
}

std::string Loc::ReplaceValue(const std::string& content, const std::string& Rep0, const std::string& Rep1,
                              const std::string& Rep2) {
    const std::string* reps[] = {&Rep0, &Rep1, &Rep2};
    return Fill(content, reps, 3);
}

// Takes a placeholder of the caller's choosing; if it is empty or absent, the content comes back
// unchanged.
std::string Loc::ReplaceValueExecute(const std::string& content, const std::string& placeholder,
                                     const std::string& replacement) {
    if (placeholder.empty() || !text::Contains(content, placeholder)) {
        Log::Error("Couldn't find " + placeholder + " in: " + content);
        return content;
    }
    return text::Replace(content, placeholder, replacement);
}

// Tells a missing key from an entry whose text equals its key, which L's result cannot, and logs
// no warning.
bool Loc::ContainsL(const std::string& key) {
    return LocalizationDictionary.count(text::ToLowerInvariant(key)) > 0;
}

void Loc::LoadResource() {
    const std::string& language = Settings::Language;
    std::string path = "Localization/" + language + "/" + language;
    auto file = Resources::Load<TextAsset>(path);
    if (!file) {
        // The path is reassigned, not just tried, because LoadLanguage names it in its messages.
        path = "Localization/" + language + "/Localizable";
        file = Resources::Load<TextAsset>(path);
    }
    // Returning here leaves the previous table in place, since only LoadLanguage clears it.
    if (!file) {
        Log::Error("Missing localization file!");
        return;
    }
    LoadLanguage(*file, path);
}

void Loc::LoadResource(const std::string& path) {
    auto file = Resources::Load<TextAsset>(path);
    if (!file) {
        Log::Error("Missing localization file at " + path +
                   ". Did you mean to use the no-argument version of LoadResource()?");
        return;
    }
    LoadLanguage(*file, path);
}

void Loc::LoadLanguage(const TextAsset& file, const std::string& source) {
    const std::string& name = source.empty() ? file.name : source;
    LocalizationDictionary.clear();
    std::string_view content = file.text;
    if (text::StartsWith(content, "\xEF\xBB\xBF")) content.remove_prefix(3);
    size_t start = 0;
    while (start < content.size()) {
        // Either character ends a line, so "\r\n" yields an extra empty line, which the quote test
        // below skips.
        size_t end = content.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = content.substr(start, end - start);
        start = end + 1;
        // "key" = "value": the key follows the first quote, the value the third (to the fourth
        // or the end of the line).
        const size_t q1 = line.find('"');
        // Carries npos forward: npos + 1 wraps to 0 and would restart the search at the line's
        // beginning.
        const size_t q2 = q1 == std::string_view::npos ? q1 : line.find('"', q1 + 1);
        const size_t q3 = q2 == std::string_view::npos ? q2 : line.find('"', q2 + 1);
        if (q3 == std::string_view::npos) continue;
        const size_t q4 = line.find('"', q3 + 1);
        // In "Play" = "Start"; the quotes sit at 0, 5, 9 and 15, so the key is the 4 characters
        // from 1 and the value the 5 from 10; the semicolon is ignored.
        const std::string_view rawKey = line.substr(q1 + 1, q2 - q1 - 1);
        std::string key = text::ToLowerInvariant(rawKey);
        // The first entry wins. Keys are compared lower-cased, so "Play" and "PLAY" count as
        // duplicates.
        if (LocalizationDictionary.count(key)) {
            Log::Warning("Duplicate key '" + std::string(rawKey) + "' in language file '" + name + "' detected.");
            Log::Info("Error: An item with the same key has already been added. - Key is: " + key);
            continue;
        }
        const std::string_view value =
            q4 == std::string_view::npos ? line.substr(q3 + 1) : line.substr(q3 + 1, q4 - q3 - 1);
        LocalizationDictionary.emplace(std::move(key), std::string(value));
    }
}
