#pragma once
// The build's compiled-in configuration: the identity texts that name the product towards the
// server, the stores and the ad network; the ad units; the leaderboards, achievements and
// cross-promotion tables; the supported languages.
#include <string>
#include <vector>

class App {
public:
    struct LeaderboardClass {
        std::string Name;            // a localisation key, replaced by its text at start-up
        std::string ID;              // also its save key
        std::string GameServicesID;
        int Score = 0;
        bool GameCenterOnly = false;
        bool Invisible = false;

        LeaderboardClass(std::string name, std::string id, std::string gameServicesId, bool gameCenterOnly,
                         bool invisible)
            : Name(std::move(name)), ID(std::move(id)), GameServicesID(std::move(gameServicesId)),
              GameCenterOnly(gameCenterOnly), Invisible(invisible) {}
    };

    struct AchievementClass {
        std::string Name;         // localisation key
        std::string Description;  // localisation key
        std::string ID;           // also the save key of its progress
        std::string GameServicesID;
        float Progress = 0;       // 0 to 100
        int Value = 0;            // diamonds paid on completion
        bool LocalReported = false;
        bool GameCenterOnly = false;
        int TrophyImage = 0;

        AchievementClass(std::string name, std::string description, std::string id, std::string gameServicesId,
                         int value, int trophyImage, bool gameCenterOnly)
            : Name(std::move(name)), Description(std::move(description)), ID(std::move(id)),
              GameServicesID(std::move(gameServicesId)), Value(value), GameCenterOnly(gameCenterOnly),
              TrophyImage(trophyImage) {}
    };

    // One other product of the maker, addressed by its row index.
    struct MoreApp {
        std::string ImageName;  // the product's key; its picture is "More" + this
        std::string AppleID;
        std::string BundleIDGoogle;
        std::string BundleIDAmazon;
        std::string BundleIDWindowsStore;
        std::string BundleIDWindowsPhone;
    };

    // Identity and store texts, filled by Initialize().
    static inline std::string Name;
    static inline std::string BundleDisplayName;
    static inline std::string BundleID;
    static inline std::string VelmoranURL;
    static inline std::string SystemName;
    static inline std::string MultiplayerName;
    static inline std::string PushName;
    static inline std::string AppleID;
    static inline std::string AdiOSID;
    static inline std::string AdGoogleID;
    static inline std::string AdAmazonID;
    static inline std::string AdiOSRewardedID;
    static inline std::string AdiOSHouseID;
    static inline std::string AdGoogleRewardedID;
    static inline std::string AdGoogleHouseID;
    static inline std::string AdAmazonRewardedID;
    static inline std::string AdAmazonHouseID;
    // The rewarded unit of development builds: the stand-in network always fills it.
    static inline const std::string AdTestRewardedID = "blockbout-test-rewarded";
    static inline std::string WindowsStoreBundleID;
    static inline std::string WindowsPhoneBundleID;
    static inline std::string BundleIDiOS;
    static inline std::string BundleIDAndroid;

    static inline bool IsPortrait = false;
    static inline std::string TrailerThumbnail;
    static inline std::string TrailerYoutube;

    // Store-listing fields; nothing fills or reads them.
    static inline std::string PrimaryFirstSubCategory;
    static inline std::string PrimarySecondSubCategory;
    static inline std::vector<std::string> Titles;
    static inline std::vector<std::string> Subtitles;
    static inline std::vector<std::string> ShortDescriptions;
    static inline std::vector<std::string> PromotionalText;
    static inline std::vector<std::string> Keywords;
    static inline std::vector<std::string> ReleaseNotes;

    // Index + 1 is the board number the score server knows.
    static inline std::vector<LeaderboardClass> Leaderboards = {
        {"Top 3 Finishes", "top3", "CgkIu9Xq4rAeEAIQAQ", false, false},
        {"Diamonds Earned", "totalDiamonds", "CgkIu9Xq4rAeEAIQAg", false, false},
        {"Demolitions", "demolitions", "CgkIu9Xq4rAeEAIQAw", false, false},
    };

    static inline std::vector<AchievementClass> Achievements = {
        {"Newbie", "Win a match", "winamatch", "CgkIu9Xq4rAeEAIQBA", 100, 0, false},
        {"Survivor", "Complete a match without getting demolished", "survivor", "CgkIu9Xq4rAeEAIQBQ", 100, 1, false},
        {"Flawless", "Survive a match without taking damage", "flawless", "CgkIu9Xq4rAeEAIQBg", 200, 2, false},
        {"Prestige", "Give it up for glory", "doaprestige", "CgkIu9Xq4rAeEAIQBw", 500, 3, false},
        {"Full Clan", "Be a member of a full clan", "fullClan", "CgkIu9Xq4rAeEAIQCA", 500, 4, false},
    };

    // Fixed rows: the cross-promotion buttons address them by index. Rows without store
    // identifiers are products not out yet ("coming soon").
    static inline std::vector<MoreApp> MoreApps = {
        {"Stonewake", "", "", "", "", ""},
        {"Emberline", "", "", "", "", ""},
        {"Kickreach", "1458812043", "com.velmoran.kickreach", "com.velmoran.kickreach", "", ""},
        {"Duelreach", "1462093718", "com.velmoran.duelreach", "com.velmoran.duelreach", "", ""},
        {"Hearthloom", "1470335926", "com.velmoran.hearthloom", "com.velmoran.hearthloom", "", ""},
        {"Hearthdig", "1473918254", "com.velmoran.hearthdig", "com.velmoran.hearthdig", "", ""},
        {"Boltsmith", "1481207639", "com.velmoran.boltsmith", "com.velmoran.boltsmith", "", ""},
        {"Grimbrew", "1486650412", "com.velmoran.grimbrew", "com.velmoran.grimbrew", "", ""},
        {"Tidecraft", "", "", "", "", ""},
        {"Skyforge", "", "", "", "", ""},
        {"Runebarrow", "", "", "", "", ""},
    };

    // System languages in the platform's English names; the device language is used only when
    // it is one of these.
    static inline std::vector<std::string> SupportedLanguages = {
        "English", "Spanish", "French", "Chinese", "German", "Japanese", "Russian", "Italian", "Korean",
    };

    // Fills the identity texts; the device settings call it once per run after reading the
    // edition flag.
    static void Initialize();
    static void InitializeMetadata() {}
};
