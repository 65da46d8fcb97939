/*
 * Answers questions about the device: a persistent identifier, screen density and size, safe area,
 * language and vibration. The answers live in one DeviceState, where values set by the caller take
 * precedence over what SDL reports. The identifier is kept in a file in the application's data
 * folder and cached along with that folder's name. Reset drops the cache and the overrides, so
 * later calls work the answers out afresh.
 */
#include "engine/platform/Device.h"

#include <SDL.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/platform/Application.h"

namespace engine {
namespace {

constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;
constexpr float kUnknownDpi = 0;
constexpr const char* kIdFile = "DeviceID.txt";

struct DeviceState {
    std::string id;
    std::string idFolder;  // the data folder the id was read from
    // Empty means no override: Dpi() then asks SDL.
    std::optional<float> dpi;
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    std::optional<Rect> safeArea;
    std::optional<std::string> language;
    int vibrations = 0;
};

DeviceState& D() {
    static DeviceState s;
    return s;
}

// Guards against a damaged or hand-edited file. The lambda takes unsigned char because isalnum is
// undefined for negative char values.
bool ValidId(const std::string& id) {
    if (id.size() < 8 || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// Turns 16 random bytes into 32 lower-case hex digits, a form that ValidId accepts.
std::string NewId() {
    unsigned char bytes[16];
    // OpenSSL returns 1 only on success; otherwise the bytes come from the standard library's
    // random device.
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        std::random_device rd;
        for (auto& b : bytes) b = static_cast<unsigned char>(rd());
    }
    static const char* hex = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bytes) {
        // High half first: byte 0xA7 gives "a" (10) and then "7".
        id += hex[b >> 4];
        id += hex[b & 15];
    }
    return id;
}

// Reuses the stored identifier if it is valid, otherwise writes a new one over it. The folder
// should already exist, as it is not created here.
std::string LoadOrMakeId(const std::string& folder) {
    std::filesystem::path file = std::filesystem::path(folder) / kIdFile;
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        std::ifstream in(file, std::ios::binary);
        std::string text;
        // Room for the longest valid identifier, 64 characters, plus line endings.
        char buffer[80];
        in.read(buffer, sizeof buffer);
        // A short file makes read() fail, so gcount() tells how much arrived. A file that cannot
        // be opened gives 0 and so counts as invalid.
        text.assign(buffer, static_cast<size_t>(in.gcount()));
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
        if (ValidId(text)) return text;
        Log::Warning("Device: unreadable identifier in " + file.string() + ", making a new one");
    }
    std::string id = NewId();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << id << '\n';
    // Closed before the check because buffered data may reach the disk only here, and a failure
    // then shows in the stream state.
    out.close();
    if (!out) Log::Error("Device: cannot write " + file.string() + "; the identifier lasts only this run");
    return id;
}

struct LanguageName {
    const char* code;
    const char* name;
};

// ISO 639-1 codes (and a few old aliases) to the English names the game's tables use.
constexpr LanguageName kLanguages[] = {
    {"af", "Afrikaans"}, {"ar", "Arabic"},      {"be", "Belarusian"}, {"bg", "Bulgarian"},
    {"bs", "SerboCroatian"}, {"ca", "Catalan"}, {"cs", "Czech"},      {"da", "Danish"},
    {"de", "German"},    {"el", "Greek"},       {"en", "English"},    {"es", "Spanish"},
    {"et", "Estonian"},  {"eu", "Basque"},      {"fi", "Finnish"},    {"fo", "Faroese"},
    {"fr", "French"},    {"he", "Hebrew"},      {"hi", "Hindi"},      {"hr", "SerboCroatian"},
    {"hu", "Hungarian"}, {"id", "Indonesian"},  {"in", "Indonesian"}, {"is", "Icelandic"},
    {"it", "Italian"},   {"iw", "Hebrew"},      {"ja", "Japanese"},   {"ko", "Korean"},
    {"lt", "Lithuanian"}, {"lv", "Latvian"},    {"ms", "Malay"},      {"nb", "Norwegian"},
    {"nl", "Dutch"},     {"nn", "Norwegian"},   {"no", "Norwegian"},  {"pl", "Polish"},
    {"pt", "Portuguese"}, {"ro", "Romanian"},   {"ru", "Russian"},    {"sk", "Slovak"},
    {"sl", "Slovenian"}, {"sr", "SerboCroatian"}, {"sv", "Swedish"},  {"th", "Thai"},
    {"tr", "Turkish"},   {"uk", "Ukrainian"},   {"vi", "Vietnamese"}, {"zh", "Chinese"},
};

std::string ReadSystemLanguage() {
    SDL_Locale* locales = SDL_GetPreferredLocales();
    if (!locales) return "Unknown";
    std::string name = "Unknown";
    // SDL lists locales in order of preference and ends with an entry whose language is null. The
    // first one found in the table wins: an unlisted language followed by "de" gives "German".
    for (SDL_Locale* l = locales; l->language; ++l) {
        name = Device::LanguageNameForLocale(l->language);
        if (name != "Unknown") break;
    }
    // One call frees the whole array, including the strings the entries point to.
    SDL_free(locales);
    return name;
}

}  // namespace

const std::string& Device::UniqueIdentifier() {
    DeviceState& s = D();
    const std::string& folder = Application::PersistentDataPath();
    // Also reloads when the data folder has changed, since each folder has its own identifier
    // file.
    if (s.id.empty() || s.idFolder != folder) {
        s.id = LoadOrMakeId(folder);
        s.idFolder = folder;
    }
    return s.id;
}

float Device::Dpi() {
    DeviceState& s = D();
    if (s.dpi) return *s.dpi;
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        float ddpi = 0;
        // Asked afresh on each call, for the first display only. Zero or non-finite answers fall
        // through to "unknown".
        if (SDL_GetDisplayDPI(0, &ddpi, nullptr, nullptr) == 0 && ddpi > 0 && std::isfinite(ddpi)) return ddpi;
    }
    return kUnknownDpi;
}

void Device::SetDpi(float dpi) {
    // Written as !(dpi >= 0) so that NaN, which fails every comparison, is rejected along with
    // negatives.
    if (!(dpi >= 0) || !std::isfinite(dpi)) {
        Log::Warning("Device: ignoring screen density " + std::to_string(dpi));
        return;
    }
    // Zero removes the override, so Dpi() goes back to asking SDL.
    if (dpi == kUnknownDpi)
        D().dpi.reset();
    else
        D().dpi = dpi;
}

int Device::ScreenWidth() { return D().width; }
int Device::ScreenHeight() { return D().height; }

void Device::SetScreenSize(int width, int height) {
    // Both sides are checked before either is stored, so 1920 x 0 leaves the previous size whole.
    if (width <= 0 || height <= 0) {
        Log::Warning("Device: ignoring screen size " + std::to_string(width) + " x " + std::to_string(height));
        return;
    }
    D().width = width;
    D().height = height;
}

Rect Device::SafeArea() {
    DeviceState& s = D();
    // An override is returned as it was set and does not follow later size changes; without one
    // the area is the full current screen.
    if (s.safeArea) return *s.safeArea;
    return Rect(0, 0, static_cast<float>(s.width), static_cast<float>(s.height));
}

void Device::SetSafeArea(Rect area) { D().safeArea = area; }
void Device::ClearSafeArea() { D().safeArea.reset(); }

const std::string& Device::SystemLanguage() {
    DeviceState& s = D();
    // Read once and kept, so a change of system language goes unnoticed until Reset.
    if (!s.language) s.language = ReadSystemLanguage();
    return *s.language;
}

// Stored unchecked: the name need not be one from the table.
void Device::SetSystemLanguage(std::string name) { D().language = std::move(name); }

// "pt-BR" is cut to "pt" and gives "Portuguese". Empty or unlisted codes give "Unknown".
std::string Device::LanguageNameForLocale(std::string_view locale) {
    // The language subtag: up to the first "-", "_", "." or "@", lower-cased.
    std::string code;
    for (char c : locale) {
        if (c == '-' || c == '_' || c == '.' || c == '@') break;
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The table holds only two-letter codes, so a fourth letter already rules out a match.
        if (code.size() > 3) return "Unknown";
    }
    for (const auto& l : kLanguages)
        if (code == l.code) return l.name;
    return "Unknown";
}

// This desktop has no vibration motor: the requests are only counted.
bool Device::SupportsVibration() { return false; }
void Device::Vibrate() { ++D().vibrations; }
int Device::VibrateCount() { return D().vibrations; }

// The identifier file is left alone, so the next UniqueIdentifier call reads the same value back
// if it was saved.
void Device::Reset() { D() = DeviceState(); }

}  // namespace engine
