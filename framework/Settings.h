#pragma once
// Device values every part reads (identifier, screen scale and density, quality, language, the
// build's edition flag), and the component that sets them up when it is added and keeps the
// save store backed up while it lives.
#include <string>
#include <vector>

#include "engine/core/Component.h"

// What the device settings need from the application configuration.
struct SettingsAppLink {
    void (*Initialize)() = nullptr;  // fills the identity texts (after the edition flag)
    const std::vector<std::string>* SupportedLanguages = nullptr;
    const bool* IsPortrait = nullptr;
};

class Settings : public engine::Behaviour {
public:
    // Dots per inch; 163 when the platform reports none.
    static inline float DPI = 0;
    // Interface scale against a 480 x 320 reference screen.
    static inline float Scale = 1;
    // Texture-name suffix for the scale: "", "@2x" or "@2x~ipad", with 1, 2 or 4.
    static inline std::string Suffix;
    static inline int SuffixInteger = 1;
    // 1 on small screens, else 5; effects compare it with their own thresholds.
    static inline int Quality = 0;
    // Selects the language file and localised art.
    static inline std::string Language;
    // Identifies the player to the game's server.
    static inline std::string DeviceID;
    // The edition flag, read once per run from the packaged text at ProPath.
    static inline bool IsPro = false;
    static inline bool RetrievedPro = false;
    static inline const std::string ProPath = "Velmoran/ProSetting";
    // Set by the platform side through ReceiveLanguage.
    static inline bool ChineseTraditional = false;
    // A language chosen at launch (the desktop player's --language), one of PackagedLanguages;
    // when set it wins over the system language.
    static inline std::string ChosenLanguage;
    // The languages the game has texts for, by their folder names under Localization/.
    static inline const std::vector<std::string> PackagedLanguages = {
        "English", "Spanish", "French", "Chinese", "ChineseTraditional",
        "German", "Japanese", "Russian", "Italian", "Korean",
    };

    // The application configuration lives a layer up; it plugs itself in here when linked.
    static inline SettingsAppLink AppConfig{};

    // Game time of the last backup write, and how long the backup must still wait.
    float BackupTime = 0;
    float BackupDelay = 0;

    Settings();

    void Awake() override;
    void Update() override;
    void OnApplicationFocus(bool focused) override;

    static void Initialize();
    static void GetScale();
    static void SetLanguage();
    static bool SupportsTraditionalChinese();
    // One of PackagedLanguages for a language name ("Russian") or a locale code ("ru-RU",
    // "zh-TW", "zh_Hans_CN"); empty when the game has no texts in that language.
    static std::string PackagedLanguageFor(const std::string& nameOrLocale);
    void ReceiveLanguage(const std::string& Message);

    // The platform's identifier kept to word characters, "." and "_".
    static std::string CleanDeviceID(const std::string& id);
};
