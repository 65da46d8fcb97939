// Everything that leaves the game for another app: store pages for rating and for the maker's
// other products, text messages and mails for the player to finish, the share forms of two
// social networks, and the bridge a host wrapper may register with.
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Text.h"
#include "engine/platform/Application.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "protocol/Wire.h"
#include "services/App.h"

using namespace engine;

namespace {

// The stores' and networks' addresses; only these kinds of page are ever opened.
struct LinkTable {
    // Most entries are prefixes to which an id or an escaped text is appended directly, so their
    // last character matters.
    const char* googleDetails = "https://play.google.com/store/apps/details?id=";
    const char* amazonDeepLink = "amzn://apps/android?p=";
    const char* amazonWeb = "https://www.amazon.com/gp/mas/dl/android?p=";
    const char* amazonTag = "velmoran-20";
    const char* iosApp = "https://apps.apple.com/app/id";
    const char* windowsApp = "https://www.microsoft.com/store/apps/";
    const char* facebookShare = "https://www.facebook.com/sharer/sharer.php?u=";
    const char* twitterPost = "https://twitter.com/intent/tweet?text=";
};
constexpr LinkTable kLinks;

// For " Amazon\r\n" a is 1 and b is 6, so six characters are kept: "Amazon".
std::string TrimBlanks(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    // Text with nothing but blanks gives npos, and substr would throw on that as a start position.
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

bool HasStoreId(const App::MoreApp& row, Menus::AndroidStorefronts store) {
    return store == Menus::AndroidStorefronts::Amazon ? !row.BundleIDAmazon.empty() : !row.BundleIDGoogle.empty();
}

}  // namespace

// The match is exact apart from blanks at the ends, so "google" is refused. On failure `out` is
// not touched and the caller keeps its default.
bool Menus::ParseStorefront(const std::string& text, AndroidStorefronts& out) {
    const std::string name = TrimBlanks(text);
    if (name != "Google" && name != "Amazon") return false;
    out = name == "Amazon" ? AndroidStorefronts::Amazon : AndroidStorefronts::Google;
    return true;
}

// The asset is read until it parses once; after that the stored answer is returned. The ad ids,
// the store links and the game services all hang on this value.
Menus::AndroidStorefronts Menus::AndroidStorefront() {
    if (RetrievedAndroidStorefrontThisSession) return RetainedAndroidStorefront;
    std::shared_ptr<TextAsset> asset = Resources::Load<TextAsset>(AndroidStorefrontPath);
    AndroidStorefronts store = AndroidStorefronts::Google;
    // The null test comes first so that a missing asset's text is not read.
    if (!asset || !ParseStorefront(asset->text, store)) {
        // Not remembered: the next call looks again.
        Log::Error("Missing Android storefront designation file. Run Velmoran -> Set Up Platform");
        return AndroidStorefronts::Google;
    }
    RetainedAndroidStorefront = store;
    RetrievedAndroidStorefrontThisSession = true;
    return RetainedAndroidStorefront;
}

std::string Menus::GenerateGoogleLink(const std::string& ID) { return kLinks.googleDetails + ID; }

// This form opens the store app on the device. GenerateAllLinks uses the web address instead,
// because its text is read by other people on other devices.
std::string Menus::GenerateAmazonLink(const std::string& ID) {
    return std::string(kLinks.amazonDeepLink) + ID + "&tag=" + kLinks.amazonTag;
}

// The id appears twice: PushName "x" and ID "123" give an address ending in "id123?ct=x123".
std::string Menus::GenerateiOSLink(const std::string& ID) {
    return std::string(kLinks.iosApp) + ID + "?ct=" + App::PushName + ID;
}

std::string Menus::GenerateAllLinks() {
    std::string out;
    // On the Amazon store only the Amazon link is listed; the other stores are left out of the
    // text. The result then begins with a line break, since nothing stands before it.
    if (AndroidStorefront() != AndroidStorefronts::Amazon) {
        out = "iOS: " + std::string(kLinks.iosApp) + App::AppleID + "\nGoogle Play: " + GenerateGoogleLink(App::BundleID);
        if (!App::WindowsStoreBundleID.empty()) out += "\nWindows Store: " + std::string(kLinks.windowsApp) + App::WindowsStoreBundleID;
    }
    out += "\nAmazon: " + std::string(kLinks.amazonWeb) + App::BundleID + "&tag=" + kLinks.amazonTag;
    return out;
}

// The popup's answer goes to NewRate, which opens the store page only on a yes but reports the
// dismissal either way.
void Menus::RateApp() {
    Popup(Loc::L("RateHead") + " " + Loc::L("RateBody"), AnswerCallback([this](bool yes) { NewRate(yes); }));
}

void Menus::NewRate(bool Choice) {
    if (Choice) Rate();
    gameObject()->SendMessage("RatingPopupDismissed", Choice, false);
}

void Menus::Rate() {
    // Sent before the page opens, while the game is still in front.
    gameObject()->SendMessage("RatedApp", {}, false);
    Application::OpenURL(AndroidStorefront() == AndroidStorefronts::Amazon ? GenerateAmazonLink(App::BundleID)
                                                                           : GenerateGoogleLink(App::BundleID));
}

// Shared by the named buttons and the click handlers of ProcessMoreImages. The row number is
// checked here, so callers may pass one that does not exist. A row without an id for the current
// store opens nothing.
void Menus::MoreLinkOpen(int MoreNumber) {
    if (MoreNumber < 0 || MoreNumber >= static_cast<int>(App::MoreApps.size())) {
        Log::Warning("No cross-promotion row " + std::to_string(MoreNumber));
        return;
    }
    const App::MoreApp& row = App::MoreApps[static_cast<size_t>(MoreNumber)];
    AndroidStorefronts store = AndroidStorefront();
    if (store == AndroidStorefronts::Google && !row.BundleIDGoogle.empty())
        Application::OpenURL(GenerateGoogleLink(row.BundleIDGoogle));
    else if (store == AndroidStorefronts::Amazon && !row.BundleIDAmazon.empty())
        Application::OpenURL(GenerateAmazonLink(row.BundleIDAmazon));
}

// Only the last character is read, so names can reach rows 0 to 9: "MORE3" gives '3' - '0' = 3.
void Menus::MoreLink(const std::string& ImageName) {
    // An empty name becomes '\0', which lies below '0' and is refused with the other names that
    // have no digit.
    char last = ImageName.empty() ? '\0' : ImageName.back();
    if (last < '0' || last > '9') {
        Log::Warning("Cross-promotion name without a row number: " + ImageName.substr(0, 40));
        return;
    }
    MoreLinkOpen(last - '0');
}

void Menus::MoreWasPressed(const std::string& Name) {
    // compare also copes with names shorter than four characters: they are simply unequal.
    if (Name.compare(0, 4, "MORE") == 0) MoreLink(Name);
}

// Pairs the buttons with App::MoreApps by position: the first child named "MoreButton" gets row 0,
// the next row 1. The order of the children in the scene therefore decides which product a button
// opens.
void Menus::ProcessMoreImages(Transform* TheParent) {
    MoreButtons.clear();
    MoreCheckmarks.clear();
    for (Transform* child : TheParent->children())
        if (child->gameObject()->name == "MoreButton") MoreButtons.emplace_back(child->gameObject()->GetComponent<Button>());
    // Kept the same length as MoreButtons so that one index serves both lists. A button without a
    // checkmark leaves its slot empty.
    MoreCheckmarks.resize(MoreButtons.size());
    const size_t rows = App::MoreApps.size();
    const AndroidStorefronts store = AndroidStorefront();
    // Stops at the shorter of the two lists. Buttons beyond the last row are not set up and are
    // reported at the end.
    for (size_t i = 0; i < MoreButtons.size() && i < rows; ++i) {
        Button* button = MoreButtons[i].get();
        // A child without a Button component still holds its place in the list, which keeps the
        // later buttons on their own rows.
        if (!button) continue;
        const App::MoreApp& row = App::MoreApps[i];
        if (auto* image = button->GetComponent<Image>()) {
            // A picture that cannot be loaded leaves the one from the scene in place.
            if (auto sprite = Resources::Load<Sprite>("More" + row.ImageName)) image->sprite = sprite;
        }
        GameObject* comingSoon = nullptr;
        for (Transform* c : button->transform()->children()) {
            if (c->gameObject()->name == "MoreComingSoon" && c->gameObject()->GetComponent<engine::Text>())
                comingSoon = c->gameObject();
            if (c->gameObject()->name == "MoreCheckmark") MoreCheckmarks[i] = c->gameObject();
        }
        // A button without this text ends the set-up: it and the ones after it get no click
        // handler.
        if (!comingSoon) {
            Log::Error("Missing MoreComingSoon text on " + row.ImageName);
            return;
        }
        // Without an id for this store the product is shown as coming soon and its button is
        // switched off.
        const bool open = HasStoreId(row, store);
        comingSoon->SetActive(!open);
        if (!open) button->SetInteractable(false);
        // Copied into the handler by value, so each button keeps its own row number after the loop
        // has moved on.
        const int index = static_cast<int>(i);
        button->onClick.AddListener([this, index] { MoreLinkOpen(index); });
    }
    if (MoreButtons.size() > rows)
        Log::Error("Expecting " + std::to_string(MoreButtons.size()) + " App.MoreApps entries. Only " +
                   std::to_string(rows) + " present");
}

void Menus::SendText(const std::string& Message) {
    // Escaped like a mail body: "&", "#" and line breaks would end the address early.
    Application::OpenURL("sms:?body=" + NEscapeURL(Message));
}

void Menus::SendEmail(const std::string& Subject, const std::string& Body) { SendEmail(Subject, Body, false); }

void Menus::SendEmail(const std::string& Subject, const std::string& Body, bool IncludeDownloadLinks) {
    std::string body = Body;
    if (IncludeDownloadLinks) body += "\n\n" + GenerateAllLinks();
    // Subject and body are escaped one by one, while the "&body=" between them must stay as it is
    // to separate the two fields.
    Application::OpenURL("mailto:?subject=" + NEscapeURL(Subject) + "&body=" + NEscapeURL(body));
}

void Menus::SendEmail(const std::string& Subject, const std::string& Body, const std::string& PicPath,
                      bool IncludeDownloadLinks) {
    // Asking for a picture sends nothing at all; the mail is not opened without it.
    if (!PicPath.empty()) {
        Log::Info("Can't send email with attachment on Android");
        return;
    }
    SendEmail(Subject, Body, IncludeDownloadLinks);
}

void Menus::ShareFacebook(const std::string& Link) {
    Application::OpenURL(kLinks.facebookShare + wire::PlainURLEscape(Link));
    // Sent as soon as the form has been opened. Nothing reports back whether the player really
    // posted, so listeners must not take it as proof.
    gameObject()->SendMessage("ShareCompleted", {}, false);
}

void Menus::ShareTwitter(const std::string& Link) {
    Application::OpenURL(kLinks.twitterPost + NEscapeURL(Link));
    gameObject()->SendMessage("ShareCompleted", {}, false);
}

// ---- The bridge of a host wrapper

void Menus::SendToPublishingHost(const std::string& message, const MsgArg& arg) {
    // Without a host the message is dropped, so callers need not check for one.
    if (GameObject* host = PublishingPurchaseReceiver.get()) host->SendMessage(message, arg, false);
}

// A later registration replaces the earlier one. It also redirects gifts of type 0 in
// ProcessRemotePrizes from the game's own purse to the host.
void Menus::PurchaseReceiver(GameObject* host) { PublishingPurchaseReceiver = host; }

// The code is not returned but sent back to the host as a "ReturnFriendCode" message.
void Menus::RetrieveFriendCode() { SendToPublishingHost("ReturnFriendCode", Saver::Get("code")); }

// Takes the board and a whole number joined by a plus sign: "coins+250" becomes HighScore("coins",
// 250).
void Menus::PublishingHighScore(const std::string& BoardAndScore) {
    std::vector<std::string> parts = text::Split(BoardAndScore, '+');
    int32_t value = 0;
    // The count is tested before parts[1] is read. The log line uses parts[0], which relies on
    // Split giving at least one piece even without a plus sign.
    if (parts.size() < 2 || !text::TryParseInt(parts[1], value)) {
        Log::Error("Couldn't report " + parts[0] + " high score because supplied value is not a float");
        return;
    }
    HighScore(parts[0], value);
}

// Same format as PublishingHighScore, but the value may have a fraction. It is a percentage, which
// Achievement limits to 0 to 100.
void Menus::PublishingAchievement(const std::string& AchievementAndScore) {
    std::vector<std::string> parts = text::Split(AchievementAndScore, '+');
    float value = 0;
    if (parts.size() < 2 || !text::TryParseFloat(parts[1], value)) {
        Log::Error("Couldn't report " + parts[0] + " achievement because supplied value is not a float");
        return;
    }
    Achievement(parts[0], value);
}

Routine Menus::InitializePush() { co_return; }
