#pragma once
// Store-listing data: which store languages each system language covers, and a short
// promotional line per storefront. Kept for the store pages; the game never reads it.
#include <string>
#include <vector>

class Metadata {
public:
    enum class Genre {
        Action = 0, Adventure, Arcade, Board, Card, Casino, Dice, Educational, Family, Music, Puzzle,
        Racing, RolePlaying, Simulation, Sports, Strategy, Trivia, Word,
    };
    enum class Language {
        de_DE = 0, en_AU, en_CA, en_GB, en_US, es_ES, es_MX, fr_CA, fr_FR, it, ja, ko, ru, zh_Hans,
    };

    struct LanguageTree {
        std::string SystemLang;
        Language Primary;
        std::vector<Language> Lang;
        std::string PromoBlurbiOS;
        std::string PromoBlurbGoogle;
        std::string PromoBlurbAmazon;
    };

    static const std::vector<LanguageTree> Langs;

    // The value's own name ("en_US"), except where Google Play spells it otherwise.
    static std::string GooglePlayLanguageCode(Language Lang);
    static std::string Name(Language Lang);
};
