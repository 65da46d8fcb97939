#include "framework/Loc.h"

#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Text.h"
#include "framework/Settings.h"

using namespace engine;

namespace {

const char* const kPlaceholders[3] = {"_XXX_", "_YYY_", "_ZZZ_"};

// One pass over the content: what a replacement brings in is never looked at again.
std::string Fill(const std::string& content, const std::string* const* reps, int count) {
    for (int k = 0; k < count; ++k)
        if (!text::Contains(content, kPlaceholders[k]))
            Log::Error(std::string("Couldn't find ") + kPlaceholders[k] + " in: " + content);
    std::string out;
    out.reserve(content.size());
    for (size_t i = 0; i < content.size();) {
        bool replaced = false;
        for (int k = 0; k < count && !replaced; ++k) {
            std::string_view p = kPlaceholders[k];
            if (content.compare(i, p.size(), p) == 0) {
                out += *reps[k];
                i += p.size();
                replaced = true;
            }
        }
        if (!replaced) out += content[i++];
    }
    return out;
}

}  // namespace

std::string Loc::L(const std::string& key) {
    auto it = LocalizationDictionary.find(text::ToLowerInvariant(key));
    if (it != LocalizationDictionary.end()) return it->second;
    if (ShowWarnings) Log::Warning("Couldn't find key " + key + " in language dictionary");
    return key;
}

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

std::string Loc::ReplaceValueExecute(const std::string& content, const std::string& placeholder,
                                     const std::string& replacement) {
    if (placeholder.empty() || !text::Contains(content, placeholder)) {
        Log::Error("Couldn't find " + placeholder + " in: " + content);
        return content;
    }
    return text::Replace(content, placeholder, replacement);
}

bool Loc::ContainsL(const std::string& key) {
    return LocalizationDictionary.count(text::ToLowerInvariant(key)) > 0;
}

void Loc::LoadResource() {
    const std::string& language = Settings::Language;
    std::string path = "Localization/" + language + "/" + language;
    auto file = Resources::Load<TextAsset>(path);
    if (!file) {
        path = "Localization/" + language + "/Localizable";
        file = Resources::Load<TextAsset>(path);
    }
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
        size_t end = content.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = content.substr(start, end - start);
        start = end + 1;
        std::vector<std::string> pieces = text::Split(line, '"');
        if (pieces.size() < 4) continue;
        std::string key = text::ToLowerInvariant(pieces[1]);
        if (LocalizationDictionary.count(key)) {
            Log::Warning("Duplicate key '" + pieces[1] + "' in language file '" + name + "' detected.");
            Log::Info("Error: An item with the same key has already been added. - Key is: " + key);
            continue;
        }
        LocalizationDictionary.emplace(std::move(key), std::move(pieces[3]));
    }
}
