// The word filter applied to other players' names.
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Resources.h"
#include "engine/core/Text.h"
#include "framework/Menus.h"

using namespace engine;

std::vector<std::string> Menus::LoadProfanityList(const std::string& path) {
    auto asset = Resources::Load<TextAsset>(path);
    if (!asset) {
        Log::Error("Missing profanity list \"" + path + "\": names are not filtered");
        return {};
    }
    std::vector<std::string> words;
    for (const std::string& line : text::Split(asset->text, '\n')) {
        std::string word = text::ToLowerInvariant(text::Trim(line));
        if (!word.empty()) words.push_back(std::move(word));
    }
    if (words.empty()) Log::Error("The profanity list \"" + path + "\" holds no words: names are not filtered");
    return words;
}

const std::vector<std::string>& Menus::ProfanityList() {
    static const std::vector<std::string> list = LoadProfanityList("Data/Profanity");
    return list;
}

std::string Menus::Profanity(const std::string& input) {
    // A name with a listed word comes back in lower case; the replacement letters are lower case
    // too, so the text is lowered once for the whole list.
    std::string lower = text::ToLowerInvariant(input);
    bool found = false;
    for (const std::string& word : ProfanityList()) {
        if (!text::Contains(lower, word)) continue;
        found = true;
        // One replacement for every occurrence of this word.
        std::string replacement;
        const int letters = static_cast<int>(ProfanityLetters.size());
        for (size_t i = 0, n = text::CodePoints(word).size(); i < n; ++i)
            replacement += ProfanityLetters[static_cast<size_t>(Random::Range(0, letters))];
        lower = text::Replace(lower, word, replacement);
    }
    return found ? lower : input;
}
