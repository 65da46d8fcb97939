// Joining a listed crew and founding one with the create form, whose name and tag are checked
// while they are typed.
#include <memory>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "framework/Menus.h"
#include "framework/Settings.h"
#include "garage/Game.h"

using namespace engine;

namespace {

// The server ignores this field; the request carries it unchanged.
constexpr const char* kHearthName = "gkxx";

void SetInteractable(Selectable* s, bool on) {
    if (s) s->SetInteractable(on);
}

void SetShown(Component* c, bool on) {
    if (c) c->gameObject()->SetActive(on);
}

// Every two blanks in a row become one, in one pass from the left ("   " gives "  ").
std::string HalveBlankPairs(const std::string& s) { return text::Replace(s, "  ", " "); }

// The typed-text clean-up both checks share.
// Putting a corrected text back runs the check again on it (the change message is synchronous),
// so the caller carries on from what the field holds afterwards.
void CleanField(InputField& field, bool upper) {
    std::string t = HalveBlankPairs(Menus::KeyboardLetNumSpace(field.text()));
    if (upper) t = text::ToUpperInvariant(t);
    if (t == " ") t.clear();
    if (t != field.text()) field.SetText(t);
}

// A one-part reply, or one whose second part is not a record, is no success.
bool Accepted(Game& g, const std::string& body) {
    const Menus::ReplyParts parts = Menus::ColonReply(body);
    return parts.size() >= 2 && parts[0] == "1" && g.ParseYourCrew(parts[1]);
}

}  // namespace

void Game::JoinCrewButton(int Index) { StartCoroutine(JoinCrew(Index)); }

Routine Game::JoinCrew(int Index) {
    // Row 0 can be pressed before any list arrived; empty slots are not crews.
    if (!ListedCrews || Index < 0 || Index >= static_cast<int>(ListedCrews->size())) co_return;
    const Crew& crew = (*ListedCrews)[static_cast<size_t>(Index)];
    if (crew.EmptySlot) co_return;
    if (CrewOutMenu) CrewOutMenu->SetActive(false);
    if (CrewLoadingWheel) CrewLoadingWheel->SetActive(true);

    HttpForm form;
    form.AddField("DeviceID", Settings::DeviceID);
    form.AddField("PlayerName", Menus::NEscapeURL(Menus::PlayerName));
    form.AddField("HearthName", kHearthName);
    form.AddField("CrewID", crew.ID);
    form.AddField("InviteCode", CrewJoinSearchInput ? CrewJoinSearchInput->text() : std::string());
    auto reply = std::make_shared<CrewReply>();
    Routine post = CrewPost("CrewJoin", std::move(form), reply);
    co_await post;
    if (!reply->ok) {
        CrewConnectionError();
    } else if (reply->text == "-1") {
        CrewFormatError("3");
    } else if (reply->text == "-2") {
        if (Menu) Menu->Popup("This clan is full");
        if (CrewLoadingWheel) CrewLoadingWheel->SetActive(false);
        // The list stays usable: the player may pick another crew at once.
        if (CrewOutMenu) CrewOutMenu->SetActive(true);
    } else if (Accepted(*this, reply->text)) {
        InCrew();
    } else {
        CrewFormatError("4");
    }
}

Routine Game::CrewCreate() {
    if (CrewOutMenu) CrewOutMenu->SetActive(false);
    if (CrewLoadingWheel) CrewLoadingWheel->SetActive(true);

    auto textOf = [](const Ref<InputField>& f) { return f ? f->text() : std::string(); };
    HttpForm form;
    form.AddField("DeviceID", Settings::DeviceID);
    form.AddField("PlayerName", Menus::NEscapeURL(Menus::PlayerName));
    form.AddField("CrewName", Menus::NEscapeURL(textOf(CrewCreateName)));
    form.AddField("HearthName", kHearthName);
    form.AddField("CrewTag", Menus::NEscapeURL(textOf(CrewCreateTag)));
    form.AddField("CrewIcon", CrewCreateIconIndex);
    form.AddField("CrewMotto", Menus::NEscapeURL(textOf(CrewCreateMotto)));
    form.AddField("CrewPrivacy", CrewCreatePrivacy && CrewCreatePrivacy->isOn() ? "1" : "0");
    auto reply = std::make_shared<CrewReply>();
    Routine post = CrewPost("CrewCreate", std::move(form), reply);
    co_await post;
    if (!reply->ok)
        CrewConnectionError();
    else if (Accepted(*this, reply->text))
        InCrew();
    else
        CrewFormatError("5");
}

void Game::CrewCheckName() {
    InputField* field = CrewCreateName.get();
    if (!field) return;
    CleanField(*field, false);
    CrewNameApproved = text::Utf16Length(field->text()) > 3;
    SetShown(CrewCreateNameError.get(), !CrewNameApproved);
    SetInteractable(CrewCreateTag.get(), CrewNameApproved);
    if (!CrewNameApproved) SetInteractable(CrewCreateButton.get(), false);
    CrewCheckBadge();
}

void Game::CrewCheckTag() {
    InputField* field = CrewCreateTag.get();
    if (!field) return;
    CleanField(*field, true);
    CrewTagApproved = text::Utf16Length(field->text()) > 2;
    SetShown(CrewCreateTagError.get(), !CrewTagApproved);
    if (!CrewTagApproved) SetInteractable(CrewCreateButton.get(), false);
    if (text::Utf16Length(field->text()) > 3) field->SetText(text::Utf16Substring(field->text(), 0, 3));
    if (CrewCreateIconTag) CrewCreateIconTag->text = CrewDisplayText(field->text());
    CrewCheckBadge();
}

void Game::CrewCheckBadge() {
    const bool on = CrewNameApproved && CrewTagApproved;
    SetInteractable(CrewCreatePrivacy.get(), on);
    SetInteractable(CrewCreateIcon.get(), on);
    SetInteractable(CrewCreateMotto.get(), on);
    CrewCheckCreate();
}

void Game::CrewCheckCreate() { SetInteractable(CrewCreateButton.get(), CrewNameApproved && CrewTagApproved); }

void Game::CrewCreateReset() {
    CrewNameApproved = false;
    CrewTagApproved = false;
    // Emptying a field runs its check, which shows its hint; the hints go after.
    if (CrewCreateName) CrewCreateName->SetText("");
    SetShown(CrewCreateNameError.get(), false);
    SetInteractable(CrewCreateTag.get(), false);
    if (CrewCreateTag) CrewCreateTag->SetText("");
    SetShown(CrewCreateTagError.get(), false);
    SetInteractable(CrewCreatePrivacy.get(), false);
    SetInteractable(CrewCreateIcon.get(), false);
    SetInteractable(CrewCreateButton.get(), false);
    SetInteractable(CrewCreateMotto.get(), false);
    if (CrewCreateIconTag) CrewCreateIconTag->text.clear();
}

void Game::CrewChooseIconSelect(int IconIndex) {
    IconIndex = ClampCrewIcon(IconIndex, static_cast<int>(CrewIcons.size()));
    if (Image* image = CrewCreateIconImage.get()) {
        image->SetEnabled(!CrewIcons.empty());
        if (!CrewIcons.empty()) image->sprite = CrewIcons[static_cast<size_t>(IconIndex)];
    }
    if (CrewChooseIconMenu) CrewChooseIconMenu->SetActive(false);
    CrewCreateIconIndex = IconIndex;
}
