// The my-crew page: the crew's identity, totals and member rows, leaving the crew after a
// question, and the leader's kick list.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "garage/Game.h"
#include "garage/InterfaceLookup.h"
#include "protocol/Wire.h"

using namespace engine;

namespace {

// Draws the player's own crew from YourCrew and carries out kicking and leaving. InCrew rebuilds
// the page from that record, so whatever replaces it calls InCrew afterwards, as CrewKick does
// once the reply has been parsed. The position in YourCrew.Members links a member's row, kick
// button and label, and AddCrewKickButtons has to fill the button lists before InCrew can show or
// name them. CrewLeave clears the local crew state and then lets CheckCrew settle what is shown
// next.
const Color kNameGrey(135.0f / 255.0f, 135.0f / 255.0f, 135.0f / 255.0f, 1.0f);
const Color kNameRed(1.0f, 0.0f, 0.0f, 1.0f);

void SetShown(const Ref<GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}

void SetText(const Ref<Text>& t, const std::string& value) {
    if (t) t->text = value;
}

void SetAlpha(Graphic* g, float a) {
    if (g) g->color.a = a;
}

// Gives null for an index outside the list as well as for an unset entry, so loops up to
// CrewMembersLimit may run past a shorter widget list.
template <class T>
T* At(const std::vector<Ref<T>>& list, int i) {
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)].get() : nullptr;
}

void ShowKickButton(Game& g, int i, bool on) {
    if (Button* b = At(g.CrewKickButtons, i)) b->gameObject()->SetActive(on);
}

}  // namespace

void Game::InCrew() {
    SetShown(CrewLoadingWheel, false);
    SetShown(CrewOutMenu, false);
    SetShown(CrewInMenu, true);
    ChangeInCrewCategory(0);
    // ScrollMessage can be restarted before the motto is written, since it waits a frame before it
    // measures the texts.
    StopCoroutine("ScrollMessage");
    StartCoroutine("ScrollMessage");

    const Crew& c = YourCrew;
    const bool lead = c.IsAdmin;
    // A leader alone in the crew has nobody to kick, so a count of 1 hides the button.
    SetShown(CrewMineKickButton, lead && c.MemberCount > 1);
    SetShown(CrewMineMottoButton, lead);
    SetText(CrewMineTag, CrewDisplayText(c.Tag));
    SetText(CrewMineName, CrewDisplayText(c.Name));
    // Other languages get the date without a word before it. A date of 2020-01-05 shows as
    // 2020.01.05.
    const std::string founded = Settings::Language == "English" ? "Founded" : "";
    SetText(CrewMineDescription, founded + " " + CrewDisplayText(text::Replace(c.FoundingDate, "-", ".")));
    SetText(CrewMineMembersValue, text::FormatInt(c.MemberCount) + "/" + text::FormatInt(CrewMembersLimit));
    SetText(CrewMineInviteCodeValue, CrewDisplayText(c.InviteCode));
    if (Image* icon = CrewMineIcon.get()) {
        const bool known = c.Icon >= 0 && static_cast<size_t>(c.Icon) < CrewIcons.size();
        icon->SetEnabled(known);
        if (known) icon->sprite = CrewIcons[static_cast<size_t>(c.Icon)];
    }
    SetText(CrewMineCareer, text::FormatInt(c.Career));
    SetText(CrewMineWeekly, text::FormatInt(c.Weekly));
    // The bonus grows with the member count: at 5 percent each, four members show +20%.
    SetText(CrewMineProductionFormula, "+" + text::FormatInt(CrewBonusPercentage * c.MemberCount) + "%");
    CrewMineShowMotto();

    const std::string lord = Loc::L("Lord");
    // The rows follow the records actually received, while the count shown above comes from
    // MemberCount.
    const int members = static_cast<int>(c.Members.size());
    for (int i = 0; i < CrewMembersLimit; ++i) {
        Text* name = At(CrewMineMembersNames, i);
        Image* row = At(CrewMineMemberRows, i);
        // The colour is reset first because a row that was red for the player may now hold another
        // member or nobody. This also resets the alpha, so the dimming has to come after it.
        if (name) name->color = kNameGrey;
        if (i >= members) {
            ShowKickButton(*this, i, false);
            SetAlpha(row, 0.5f);
            SetAlpha(name, 0.5f);
            // Unused rows show their place counted from one, so index 3 reads "4.".
            if (name) name->text = text::FormatInt(i + 1) + ".";
            if (Text* t = At(CrewMineMembersWeekly, i)) t->text = "-";
            if (Text* t = At(CrewMineMembersCareer, i)) t->text = "-";
            continue;
        }
        const CrewMember& m = c.Members[static_cast<size_t>(i)];
        const std::string shownName = CrewDisplayText(m.Name);
        if (name) {
            if (i == c.IndexYou) name->color = kNameRed;
            name->text = i == c.IndexAdmin ? "[" + lord + "] " + shownName : shownName;
            name->color.a = 1.0f;
        }
        // Leaders get a button for each member but themselves. For others the buttons are left
        // alone, since the button that opens the kick list is hidden above.
        if (lead) {
            ShowKickButton(*this, i, i != c.IndexYou);
            if (i != c.IndexYou)
                if (Text* label = At(CrewKickButtonTexts, i)) label->text = shownName;
        }
        SetAlpha(row, 1.0f);
        if (Text* t = At(CrewMineMembersWeekly, i)) t->text = text::FormatInt(m.Weekly);
        if (Text* t = At(CrewMineMembersCareer, i)) t->text = text::FormatInt(m.Career);
    }
}

// The menu's first child is both the template and button 0; the rest are clones of it. Button i
// passes i to CrewKickButtonEvent, which takes it as an index into YourCrew.Members. Run this once
// per menu: clearing empties only the reference lists and does not remove buttons already cloned.
void Game::AddCrewKickButtons() {
    CrewKickButtons.clear();
    CrewKickButtonTexts.clear();
    Transform* first = CrewKickMenu && CrewKickMenu->transform()->childCount() > 0 ? CrewKickMenu->transform()->GetChild(0)
                                                                                      : nullptr;
    if (!first) {
        Log::Warning("Crew kick list has no button template");
        return;
    }
    GameObject* original = first->gameObject();
    for (int i = 0; i < CrewMembersLimit; ++i) {
        GameObject* button = original;
        if (i > 0) {
            button = Instantiate(original, original->transform()->parent());
            button->transform()->SetLocalScale({1, 1, 1});
            Vector3 p = button->transform()->localPosition();
            p.z = 0;
            button->transform()->SetLocalPosition(p);
        }
        // The sorting below tells buttons from other children by this name prefix, so change both
        // together.
        button->name = "KickButton" + std::to_string(i);
        auto* b = button->GetComponent<Button>();
        Transform* labelT = button->transform()->childCount() > 0 ? button->transform()->GetChild(0) : nullptr;
        CrewKickButtons.emplace_back(b);
        CrewKickButtonTexts.emplace_back(labelT ? labelT->gameObject()->GetComponent<Text>() : nullptr);
        Menus::AddButtonListener(b, [this](int n) { CrewKickButtonEvent(n); }, i);
    }
    // The copies went in after the template: the list's title and close button stay last.
    Transform* parent = first->parent();
    // The children are collected before they are moved, because SetAsLastSibling shifts the
    // indices and a direct walk would skip some. Moving them in the order found keeps their order
    // among themselves.
    std::vector<Transform*> others;
    for (int k = 0; parent && k < parent->childCount(); ++k)
        if (parent->GetChild(k)->gameObject()->name.rfind("KickButton", 0) != 0) others.push_back(parent->GetChild(k));
    for (Transform* t : others) t->SetAsLastSibling();
}

void Game::CrewKickButtonEvent(int Index) { StartCoroutine(CrewKick(Index)); }

Routine Game::CrewKick(int Index) {
    // A button left over from an earlier list names nobody now.
    if (Index < 0 || Index >= static_cast<int>(YourCrew.Members.size())) co_return;
    if (CrewDebug) Log::Info("KickCrew: " + std::to_string(Index));
    const std::string crewId = text::FormatInt(Saver::GetInt("CrewID"));
    // The member's own ID is sent, not the row index, and it is read before the wait because the
    // member list may have changed by the time the reply arrives.
    const int kickNum = YourCrew.Members[static_cast<size_t>(Index)].ID;
    HttpForm form;
    form.AddField("DeviceID", Settings::DeviceID);
    form.AddField("CrewID", crewId);
    form.AddField("KickNum", kickNum);
    // Signed over the same device, crew ID and member number as the form carries; a change to one
    // of these must reach both.
    form.AddField("scra", wire::CrewKickSignature(Settings::DeviceID, crewId, kickNum));
    auto reply = std::make_shared<CrewReply>();
    Routine post = CrewPost("CrewKick", std::move(form), reply);
    co_await post;
    // The two error codes are tested before the body is parsed. On success the body is the updated
    // crew record itself, so InCrew can redraw without another request.
    if (!reply->ok) {
        CrewConnectionError();
    } else if (reply->text == "-1") {
        if (Menu) Menu->Popup("You are not the lord of this clan.");
    } else if (reply->text == "-2") {
        if (Menu) Menu->Popup("Could not find player with that name in your clan.");
    } else if (ParseYourCrew(reply->text)) {
        InCrew();
    } else {
        CrewFormatError("6");
    }
    // Reached after each kind of reply, so the list closes after a refused kick too.
    SetShown(CrewKickMenu, false);
}

// Without a Menu the question cannot be asked, and then nothing is sent.
void Game::CrewLeaveButtonEvent() {
    if (!Menu) return;
    const std::string question =
        Settings::Language == "English" ? "Are you sure you want to leave your clan?" : Loc::L("Leave") + "?";
    Menu->Popup(question, [this](bool yes) { CrewLeaveConfirm(yes); });
}

void Game::CrewLeaveConfirm(bool Which) {
    if (Which) StartCoroutine(CrewLeave());
}

Routine Game::CrewLeave() {
    if (CrewDebug) Log::Info("CrewLeave()");
    SetShown(CrewLoadingWheel, true);
    SetShown(CrewInMenu, false);
    HttpForm form;
    form.AddField("DeviceID", Settings::DeviceID);
    form.AddField("scra", wire::CrewLeaveSignature(Settings::DeviceID));
    auto reply = std::make_shared<CrewReply>();
    Routine post = CrewPost("CrewLeave", std::move(form), reply);
    co_await post;
    if (!reply->ok) {
        // A failed connection ends here, before the saved crew state is cleared, so the player
        // still counts as a member locally.
        CrewConnectionError();
        co_return;
    }
    // Whatever the reply says, the player is out: the check that follows asks the server.
    CrewChatPlayers.reset();
    CrewChatMessages.reset();
    // Reset together with the messages, so that the position in the old crew's chat is not carried
    // into the next one.
    CrewChatLastMessageID = 0;
    // A refresh timer of the old crew would fetch with no crew.
    StopCoroutine("ChatRefresh");
    Saver::Set("WeeklyRewards", 0);
    Saver::Set("CrewID", 0);
    Saver::Set("CrewTag", std::string());
    ui::SetText("TickerWeekly", "0");
    Saver::Set("CrewMembers", 0);
    CrewMembers = 0;
    TimeSinceLastCrewButton = 60;
    // Saved once the values above are set and before CheckCrew starts, so the check begins from
    // the cleared state.
    Saver::Save();
    StartCoroutine(CheckCrew());
}

void Game::GainedCrewUpgrade() {
    // The unlock is stored before CheckCrew starts, so the check can already read it.
    Saver::Set("UnlockedCrew", true);
    StartCoroutine(CheckCrew());
}

// The links go on a line of their own here, while CrewInviteText keeps everything on one line with
// a single page.
std::string Game::CrewInviteMailBody(const std::string& appName, const std::string& code, const std::string& links) {
    return "Join my clan in " + appName + " with invite code " + code + ". It's free!\n" + links;
}

std::string Game::CrewInviteText(const std::string& appName, const std::string& code, const std::string& webPage) {
    return "Join my clan in " + appName + " with invite code " + code + ". It's free! " + webPage;
}
