/*
 * Holds the table that groups store languages under system languages, and turns a language value
 * into its code. GooglePlayLanguageCode handles the differing spellings itself and leaves the
 * others to Name.
 */
#include "framework/Metadata.h"

#include <iterator>

namespace {

using L = Metadata::Language;

// One blurb fills all three storefront fields.
Metadata::LanguageTree Row(const char* system, L primary, std::vector<L> langs, const char* blurb) {
    return {system, primary, std::move(langs), blurb, blurb, blurb};
}

}  // namespace

// Each Language value appears in exactly one row, and the primary language is also the first in
// its row's list.
const std::vector<Metadata::LanguageTree> Metadata::Langs = {
    Row("English", L::en_US, {L::en_US, L::en_AU, L::en_CA, L::en_GB}, "Build a car from blocks and smash your rivals!"),
    Row("Spanish", L::es_ES, {L::es_ES, L::es_MX}, "¡Construye un coche con bloques y destroza a tus rivales!"),
    Row("French", L::fr_FR, {L::fr_FR, L::fr_CA}, "Construis une voiture en blocs et écrase tes rivaux !"),
    Row("Chinese", L::zh_Hans, {L::zh_Hans}, "用方块造车，撞翻你的对手！"),
    Row("German", L::de_DE, {L::de_DE}, "Bau ein Auto aus Blöcken und schrotte deine Gegner!"),
    Row("Russian", L::ru, {L::ru}, "Собери машину из блоков и разбей соперников!"),
    Row("Japanese", L::ja, {L::ja}, "ブロックで車を作って、ライバルをぶっ壊せ！"),
    Row("Italian", L::it, {L::it}, "Costruisci un'auto a blocchi e distruggi i tuoi rivali!"),
    Row("Korean", L::ko, {L::ko}, "블록으로 자동차를 만들고 라이벌을 박살내세요!"),
};

std::string Metadata::Name(Language Lang) {
    // Indexed by the enum's number, so the order must match the declaration: es_MX is 6 and picks
    // the seventh entry.
    static const char* const names[] = {"de_DE", "en_AU", "en_CA", "en_GB", "en_US", "es_ES", "es_MX",
                                        "fr_CA", "fr_FR", "it",    "ja",    "ko",    "ru",    "zh_Hans"};
    int i = static_cast<int>(Lang);
    // A value outside the table comes back as its decimal number instead of reading past the
    // array.
    return i >= 0 && i < static_cast<int>(std::size(names)) ? names[i] : std::to_string(i);
}

std::string Metadata::GooglePlayLanguageCode(Language Lang) {
    switch (Lang) {
        case Language::es_MX: return "es_US";
        case Language::it: return "it_IT";
        case Language::ja: return "ja_JP";
        case Language::ko: return "ko_KR";
        case Language::ru: return "ru_RU";
        case Language::zh_Hans: return "zh_CN";
        default: return Name(Lang);
    }
}
