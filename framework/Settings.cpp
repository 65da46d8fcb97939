/*
 * Prepares application-wide settings at start-up and keeps the save files fresh while the
 * application runs. Awake loads the configuration, opens Saver, settles the device identifier,
 * then derives scale, quality and language; the later steps use what the configuration supplied.
 * Update writes the backup at intervals, and losing focus writes the main file. Messages can rerun
 * the language choice or set the flag that it consults.
 */
#include "framework/Settings.h"

#include <locale>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/platform/Application.h"
#include "engine/platform/Device.h"
#include "framework/Saver.h"

using namespace engine;

BLOCKBOUT_COMPONENT(Settings);

namespace {
constexpr const char* kStoredDeviceIDKey = "StoredDeviceID";
constexpr float kBackupInterval = 60;
// Seconds without a backup after focus loss, so that the backup does not directly follow the main
// file's save.
constexpr float kBackupHoldAfterFocusLoss = 2;
}  // namespace

Settings::Settings() {
    OnMessage("SetLanguage", [](const MsgArg&) { SetLanguage(); });
    OnMessage("ReceiveLanguage", [this](const MsgArg& a) { ReceiveLanguage(a.AsString()); });
}

void Settings::Awake() {
    // Number and date texts are culture-independent everywhere from here on.
    std::locale::global(std::locale::classic());
    Application::targetFrameRate = 60;
    Initialize();
    // The store opens only after the configuration is in place.
    if (!Saver::isOpen()) Saver::Open();

    DeviceID = CleanDeviceID(Device::UniqueIdentifier());
    std::string stored = Saver::Get(kStoredDeviceIDKey);
    if (!stored.empty()) {
        // The save file is outside input: the identifier goes to the server as it stands.
        std::string clean = CleanDeviceID(stored);
        if (clean != stored) Log::Warning("Settings: the stored device identifier holds characters it may not");
        // A stored identifier wins over the device's own. If cleaning leaves nothing of it, the
        // device's stays, and the line below stores whichever was taken.
        if (!clean.empty()) DeviceID = clean;
        if (clean != stored) Saver::Set(kStoredDeviceIDKey, DeviceID);
    } else {
        Saver::Set(kStoredDeviceIDKey, DeviceID);
    }

    DPI = Device::Dpi();
    GetScale();
    Quality = Scale <= 1 ? 1 : 5;
    if (DPI == 0) DPI = 163;
    SetLanguage();
}

void Settings::Update() {
    if (Time::time - BackupTime > kBackupInterval && BackupDelay <= 0) {
        BackupTime = Time::time;
        Saver::Save(true);
    }
    // Runs on below zero, which is why Update tests for <= 0 rather than for equality.
    BackupDelay -= Time::deltaTime;
}

void Settings::OnApplicationFocus(bool focused) {
    if (focused) return;
    BackupDelay = kBackupHoldAfterFocusLoss;
    Saver::Save();
}

void Settings::Initialize() {
    if (RetrievedPro) return;
    // Set before the work, so a repeated call, even one made from AppConfig.Initialize, returns at
    // once.
    RetrievedPro = true;
    IsPro = false;
    if (auto content = Resources::Load<TextAsset>(ProPath)) {
        bool value = false;
        if (text::TryParseBool(content->text, value)) {
            IsPro = value;
        } else {
            Log::Warning("Settings: " + ProPath + " holds neither true nor false; taking false");
        }
    } else {
        Log::Warning("Settings: no " + ProPath + " in the resources; taking false");
    }
    if (AppConfig.Initialize) {
        AppConfig.Initialize();
    } else {
        Log::Warning("Settings: no application configuration is linked");
    }
}

void Settings::GetScale() {
    const int width = Device::ScreenWidth(), height = Device::ScreenHeight();
    if (width <= 0 || height <= 0) {
        Log::Warning("Settings: the screen reports no size; taking scale 1");
        Scale = 1;
    } else {
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        const bool portrait = AppConfig.IsPortrait && *AppConfig.IsPortrait;
        // A screen longer than 3 : 2 is scaled by its short side, a squarer one by its long side.
        if (!portrait) {
            // In landscape, 1136 by 640 has ratio 1.78 and gives 640 / 320 = 2, hence "@2x"; 1024
            // by 768 has ratio 1.33 and gives 1024 / 480 = 2.13, hence "@2x~ipad".
            Scale = w / h > 1.5f ? h / 320 : w / 480;
        } else {
            Scale = h / w > 1.5f ? w / 320 : h / 480;
        }
    }
    if (Scale <= 1) {
        Suffix = "";
        SuffixInteger = 1;
    } else if (Scale <= 2) {
        Suffix = "@2x";
        SuffixInteger = 2;
    } else {
        Suffix = "@2x~ipad";
        SuffixInteger = 4;
    }
}

void Settings::SetLanguage() {
    // An explicit choice wins and is not checked against the supported languages.
    if (!ChosenLanguage.empty()) {
        Language = ChosenLanguage;
        return;
    }
    const std::string& system = Device::SystemLanguage();
    if (AppConfig.SupportedLanguages) {
        for (const std::string& supported : *AppConfig.SupportedLanguages) {
            if (supported != system) continue;
            if (system != "Chinese" || !ChineseTraditional) {
                Language = system;
            } else if (SupportsTraditionalChinese()) {
                Language = "ChineseTraditional";
            } else {
                Language = "English";
            }
        }
    }
    // With no match an earlier Language stays; English fills in only when there is none.
    if (Language.empty()) Language = "English";
}

// Tries a packaged name first, ignoring case, then reads the text as a locale. An empty result
// means no packaged language fits.
std::string Settings::PackagedLanguageFor(const std::string& nameOrLocale) {
    for (const std::string& name : PackagedLanguages)
        if (text::ToLowerInvariant(name) == text::ToLowerInvariant(nameOrLocale)) return name;
    // Subtags after the language: "zh-Hant-TW", "zh_TW.UTF-8", "pt@euro".
    std::vector<std::string> tags;
    std::string tag;
    // The added "-" closes the last tag. "zh_TW.UTF-8" gives "zh" and "tw", then stops at the dot,
    // so the encoding does not become a tag.
    for (char c : nameOrLocale + "-") {
        if (c == '-' || c == '_' || c == '.' || c == '@') {
            tags.push_back(text::ToLowerInvariant(tag));
            tag.clear();
            if (c == '.' || c == '@') break;
        } else {
            tag += c;
        }
    }
    if (tags.empty() || tags[0].empty()) return "";
    if (tags[0] == "zh") {
        // The first telling tag decides: "zh-Hans-HK" stops at "hans" and gives Chinese, although
        // "hk" alone would give ChineseTraditional.
        for (size_t i = 1; i < tags.size(); ++i) {
            if (tags[i] == "hant" || tags[i] == "tw" || tags[i] == "hk" || tags[i] == "mo") return "ChineseTraditional";
            if (tags[i] == "hans") return "Chinese";
        }
        return "Chinese";
    }
    std::string name = Device::LanguageNameForLocale(tags[0]);
    for (const std::string& packaged : PackagedLanguages)
        if (packaged == name) return name;
    return "";
}

bool Settings::SupportsTraditionalChinese() {
    if (!AppConfig.SupportedLanguages) return false;
    for (const std::string& supported : *AppConfig.SupportedLanguages)
        if (supported == "ChineseTraditional") return true;
    return false;
}

// Only sets the flag; Language changes when SetLanguage next runs.
void Settings::ReceiveLanguage(const std::string& /*Message*/) { ChineseTraditional = true; }

std::string Settings::CleanDeviceID(const std::string& id) {
    std::string out;
    // Goes by code points, so a multi-byte character is kept or dropped whole. The result may be
    // empty, which Awake checks for a stored identifier.
    for (char32_t cp : text::CodePoints(id))
        if (text::IsWordChar(cp) || cp == U'.' || cp == U'_') out += text::FromCodePoint(cp);
    return out;
}
