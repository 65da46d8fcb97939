// The crew screen's skeleton: its objects and run-time rows, the two panels' tabs, the crew
// fields' change messages, the crew entries of the button dispatcher and the crew tick. This
// file also installs the crews into the controller's hooks.
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "garage/Game.h"
#include "garage/InterfaceLookup.h"
#include "services/App.h"

using namespace engine;
using ui::Resolve;
using ui::ResolveComponent;

namespace {

// Builds the crew screen and routes its input. Hooks stored at program start lead the controller
// into CrewStart, CrewButton and CrewTick. CrewStart looks up the scene objects first, because
// AddCrewMenus then builds the run-time rows from the templates found, and it ends by opening tab
// 0 of both panels. The parts of the rows are kept in parallel lists, where one index means the
// same row throughout a group. Later, presses reach CrewButton and field edits reach
// InputFieldChanged by object name, and both hand the work to the matching method or routine.
template <class T>
T* Part(Transform* row, const std::string& path) {
    Transform* t = row ? row->Find(path) : nullptr;
    T* c = t ? t->gameObject()->GetComponent<T>() : nullptr;
    // A missing part gives a warning and a null result. AddCrewMenus still appends that null,
    // which keeps the lists of a row group equally long, so code reading those lists has to expect
    // null entries.
    if (!c) Log::Warning("Crew row '" + (row ? row->gameObject()->name : std::string("?")) + "' has no " + path);
    return c;
}

void SetShown(const Ref<GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}

// A copy of a row's template as the next row under the same parent.
GameObject* CopyRow(GameObject* original) {
    GameObject* copy = Instantiate(original, original->transform()->parent());
    // Join rows keep this name, as AddCrewMenus does not rename them; member rows and icon buttons
    // get a numbered name right after the copy.
    copy->name = original->name;
    return copy;
}

// Sets the scale to 1 and the depth to 0 but keeps x and y. The rotation is reset only on request:
// member rows and icon buttons ask for it, board and join rows keep theirs.
void PlaceRow(Transform* t, bool identityRotation) {
    t->SetLocalScale({1, 1, 1});
    Vector3 p = t->localPosition();
    p.z = 0;
    t->SetLocalPosition(p);
    if (identityRotation) t->SetLocalRotation(Quaternion::identity());
}

// The open tab is the one that cannot be pressed: with cat 2 of four tabs, 0, 1 and 3 react and 2
// does not. A cat outside the list leaves all tabs pressable.
void SelectTab(const std::vector<Ref<Button>>& tabs, int cat) {
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i]) tabs[i]->SetInteractable(static_cast<int>(i) != cat);
}

// The constant exists for its initialiser, which runs at program start. It only stores the
// lambdas; each gets its Game when the controller calls it, so no controller is needed yet.
const bool installed = [] {
    Game::CrewStartHook = [](Game& g) { g.CrewStart(); };
    Game::CrewButtonHook = [](Game& g, const std::string& name) { g.CrewButton(name); };
    Game::TickSteps.push_back([](Game& g) { g.CrewTick(); });
    return true;
}();

}  // namespace

// Order matters: the templates must be resolved before AddCrewMenus copies them, and the tabs
// before the two category calls at the end set their state.
void Game::CrewStart() {
    Resolve(CrewMenu, "CrewMenu");
    Resolve(CrewLoadingWheel, "CrewLoadingWheel");
    Resolve(CrewLocked, "CrewLocked");
    Resolve(CrewOutMenu, "CrewOutMenu");
    Resolve(CrewJoinMenu, "CrewJoinMenu");
    Resolve(CrewCreateMenu, "CrewCreateMenu");
    Resolve(CrewChooseIconMenu, "CrewChooseIconMenu");
    Resolve(CrewInMenu, "CrewInMenu");
    Resolve(CrewMineMenu, "CrewMineMenu");
    Resolve(CrewChatMenu, "CrewChatMenu");
    Resolve(CrewBoardsMenu, "CrewBoardsMenu");
    Resolve(CrewKickMenu, "CrewKickMenu");
    Resolve(CrewMottoMenu, "CrewMottoMenu");
    Resolve(CrewJoinRow, "CrewJoinRow");
    Resolve(CrewMineMembersRow, "CrewMineMembersRow");
    Resolve(CrewChooseIconButton, "CrewChooseIconButton");
    // A list that already has entries is left as it is, so a second pass adds no duplicate tabs.
    if (CrewOutTabs.empty())
        for (int i = 0; i < 2; ++i)
            if (GameObject* go = UIObject("CrewOutTab" + std::to_string(i))) CrewOutTabs.emplace_back(go->GetComponent<Button>());
    if (CrewInTabs.empty())
        for (int i = 0; i < 4; ++i)
            if (GameObject* go = UIObject("CrewInTab" + std::to_string(i))) CrewInTabs.emplace_back(go->GetComponent<Button>());
    ResolveComponent(CrewMineMessage, "CrewMineMessage");
    ResolveComponent(CrewMineMessage2, "CrewMineMessage2");
    ResolveComponent(CrewJoinSearchInput, "CrewJoinSearchInput");
    ResolveComponent(CrewJoinSearchButton, "CrewJoinSearchButton");
    ResolveComponent(CrewJoinSearchCancelButton, "CrewJoinSearchCancel");
    ResolveComponent(CrewCreateName, "CrewCreateName");
    ResolveComponent(CrewCreateNameError, "CrewCreateNameError");
    ResolveComponent(CrewCreateTag, "CrewCreateTag");
    ResolveComponent(CrewCreateTagError, "CrewCreateTagError");
    ResolveComponent(CrewCreateMotto, "CrewCreateMotto");
    ResolveComponent(CrewCreatePrivacy, "CrewCreatePrivacy");
    ResolveComponent(CrewCreateIcon, "CrewCreateIcon");
    ResolveComponent(CrewCreateIconImage, "CrewCreateIconImage");
    ResolveComponent(CrewCreateIconTag, "CrewCreateIconTag");
    ResolveComponent(CrewCreateButton, "CrewCreateButton");
    // These two come from the template, which AddCrewMenus later uses as join row 0, so they
    // belong to that row and not to its copies. The cast gives null if the object has a plain
    // transform.
    if (CrewJoinRow) {
        if (Transform* t = CrewJoinRow->transform()->Find("PurchaseCenter"))
            CrewJoinPurchaseCenter = dynamic_cast<RectTransform*>(t);
        if (Transform* t = CrewJoinRow->transform()->Find("PurchaseCenter/MessageMask"))
            CrewJoinPurchaseCenterMessageMask = dynamic_cast<RectTransform*>(t);
    }

    ResolveComponent(CrewMineTag, "CrewMineTag");
    ResolveComponent(CrewMineName, "CrewMineName");
    ResolveComponent(CrewMineDescription, "CrewMineDescription");
    ResolveComponent(CrewMineMembersValue, "CrewMineMembersValue");
    ResolveComponent(CrewMineInviteCodeValue, "CrewMineInviteCodeValue");
    ResolveComponent(CrewMineCareer, "CrewMineCareer");
    ResolveComponent(CrewMineWeekly, "CrewMineWeekly");
    ResolveComponent(CrewMineProductionFormula, "CrewMineProductionFormula");
    ResolveComponent(CrewMineIcon, "CrewMineIcon");
    Resolve(CrewMineKickButton, "CrewMineKickButton");
    Resolve(CrewMineMottoButton, "CrewMineMottoButton");
    ResolveComponent(CrewMineMessageParent, "CrewMineMessageParent");
    ResolveComponent(CrewMottoPrivacy, "CrewMottoPrivacy");
    ResolveComponent(CrewMottoSubmitBox, "CrewMottoSubmitBox");
    ResolveComponent(CrewChatInput, "CrewChatInput");
    Resolve(CrewChatMessageObject, "CrewChatMessageObject");
    Resolve(CrewBoardsScroll, "CrewBoardsScroll");
    Resolve(CrewBoardsWeeklyBanner, "CrewBoardsWeeklyBanner");
    Resolve(CrewBoardsCareerBanner, "CrewBoardsCareerBanner");
    ResolveComponent(CrewBoardsConquestEnds, "CrewBoardsConquestEnds");
    // There is no fixed count: the loop ends at the first number without an object, so headers 0,
    // 1 and 2 with no 3 give three entries. The numbering must have no gap.
    if (CrewBoardsRewardHeaders.empty())
        for (int i = 0; GameObject* go = UIObject("CrewBoardsRewardHeader" + std::to_string(i)); ++i)
            CrewBoardsRewardHeaders.emplace_back(go);
    // Both amount lists grow together, with null for a missing object, so index i means the same
    // prize in each. The test looks at the first list alone and stands for both.
    if (CrewBoardsWeeklyPrizeAmounts.empty())
        for (int i = 0; i < 4; ++i) {
            GameObject* diamonds = UIObject("CrewBoardsWeeklyPrizeAmount" + std::to_string(i));
            GameObject* gold = UIObject("CrewBoardsWeeklyPrizeGold" + std::to_string(i));
            CrewBoardsWeeklyPrizeAmounts.emplace_back(diamonds ? diamonds->GetComponent<Text>() : nullptr);
            CrewBoardsWeeklyPrizeAmounts2.emplace_back(gold ? gold->GetComponent<Text>() : nullptr);
        }
    if (CrewBoardsValueIcons.empty())
        for (int i = 0; i < 18; ++i)
            if (GameObject* go = UIObject("CrewBoardsValueIcon" + std::to_string(i)))
                CrewBoardsValueIcons.emplace_back(go->GetComponent<Image>());

    // The message carries the name of the edited field, which InputFieldChanged compares with the
    // names it knows.
    OnMessage("InputFieldChanged", [this](const MsgArg& a) { InputFieldChanged(a.AsString()); });
    OnRoutine("ScrollCrewJoinMottos", [this] { return ScrollCrewJoinMottos(); });
    OnRoutine("ScrollMessage", [this] { return ScrollMessage(); });
    // The name is a contract: ChangeInCrewCategory stops this routine with the same string, so
    // both places must change together.
    OnRoutine("ChatRefresh", [this] { return ChatRefresh(); });
    // Nothing acts on the outcome of a progress report.
    OnMessage("CrewAdvanceSucceeded", [] {});
    OnMessage("CrewAdvanceFailed", [] {});

    if (CrewMineMessage) CrewMineMessageRect = dynamic_cast<RectTransform*>(CrewMineMessage->transform());
    if (CrewMineMessage2) CrewMineMessageRect2 = dynamic_cast<RectTransform*>(CrewMineMessage2->transform());
    // Also drops the earlier leader's name, which ParseYourCrew would otherwise hand on as the
    // fallback for a record without a matching leader.
    YourCrew = Crew{};
    AddCrewMenus();
    AddCrewKickButtons();
    // Category 0 is chosen in both panels because it only switches objects; in the crew panel, 1
    // to 3 would start a routine at once.
    ChangeNotInCrewCategory(0);
    ChangeInCrewCategory(0);
}

void Game::AddCrewMenus() {
    // Board rows are scene objects, only looked up.
    if (CrewBoardsMenu) {
        Transform* boards = CrewBoardsMenu->transform();
        // Each pass appends to the lists and nothing here clears them, so this method is meant to
        // run once per controller.
        for (int i = 0; i < 18; ++i) {
            const std::string name = "BoardRow" + std::to_string(i);
            Transform* row = boards->Find("Panel/CrewBoardsScroll/CrewBoardsRowHolder/" + name);
            // A board row may sit in either of two holders; the scrolling one is tried first, then
            // the nearby one.
            if (!row) row = boards->Find("Panel/CrewBoardsNearbyRowHolder/" + name);
            if (!row) {
                Log::Warning("Crew boards: no " + name);
                // A missing row is left out of all seven lists, so they stay parallel. Later rows
                // then sit one lower: without BoardRow5, BoardRow6 has index 5.
                continue;
            }
            PlaceRow(row, false);
            CrewBoardsRows.emplace_back(row->gameObject());
            CrewBoardsNumbers.emplace_back(Part<Text>(row, "Number"));
            CrewBoardsNames.emplace_back(Part<Text>(row, "NameBox/CrewBoardsName"));
            CrewBoardsValues.emplace_back(Part<Text>(row, "ValueBox/CrewBoardsValue"));
            CrewBoardsValueBoxes.emplace_back(Part<Image>(row, "ValueBox"));
            CrewBoardsIcons.emplace_back(Part<Image>(row, "CrewBoardsIcon"));
            CrewBoardsTags.emplace_back(Part<Text>(row, "CrewBoardsIcon/CrewBoardsTag"));
        }
    }

    // Copies bring no press listeners: each row binds its own index.
    if (CrewJoinRow) {
        for (int i = 0; i < NumberOfJoinableCrews; ++i) {
            // The template itself serves as row 0 and only the rest are copies, so five joinable
            // crews need four copies and no unused template stays on screen.
            GameObject* row = i == 0 ? CrewJoinRow.get() : CopyRow(CrewJoinRow.get());
            Transform* t = row->transform();
            PlaceRow(t, false);
            JoinCrewRows.emplace_back(row);
            JoinCrewTops.emplace_back(Part<Text>(t, "PurchaseCenter/MessageMask/PurchaseCenterTop"));
            JoinCrewTops2.emplace_back(Part<Text>(t, "PurchaseCenter/MessageMask/PurchaseCenterTop2"));
            JoinCrewNames.emplace_back(Part<Text>(t, "PurchaseCenter/PurchaseCenterValue"));
            JoinCrewIcons.emplace_back(Part<Image>(t, "PurchaseCenter/PurchaseCenterImage"));
            JoinCrewMembers.emplace_back(Part<Text>(t, "PurchaseCenter/Stats/MembersBox/Members"));
            JoinCrewCareer.emplace_back(Part<Text>(t, "PurchaseCenter/Stats/CareerBox/Career"));
            JoinCrewWeekly.emplace_back(Part<Text>(t, "PurchaseCenter/Stats/WeeklyBox/Weekly"));
            JoinCrewTags.emplace_back(Part<Text>(t, "PurchaseCenter/PurchaseCenterImage/CrewTag"));
            // The loop index is handed over as the listener's argument, so JoinCrewButton receives
            // the same index that JoinCrewRows and its sister lists use.
            Menus::AddButtonListener(Part<Button>(t, "PurchaseCenter"), [this](int n) { JoinCrewButton(n); }, i);
        }
    }

    if (CrewMineMembersRow) {
        GameObject* original = CrewMineMembersRow.get();
        // Rows for a full crew are made up front. The loop runs to the member limit and not to the
        // current member count, which is not known yet at this point.
        for (int i = 0; i < CrewMembersLimit; ++i) {
            GameObject* row = i == 0 ? original : CopyRow(original);
            // Has to follow the copy: row 0 is renamed first, so a later copy starts out with the
            // name ending in 0 and gets its own number here.
            row->name = "CrewMineMembersRow" + std::to_string(i);
            Transform* t = row->transform();
            PlaceRow(t, true);
            // Taken from the row itself, so unlike the parts below, a missing image is stored as
            // null without a warning.
            CrewMineMemberRows.emplace_back(row->GetComponent<Image>());
            CrewMineMembersNames.emplace_back(Part<Text>(t, "Name"));
            CrewMineMembersWeekly.emplace_back(Part<Text>(t, "Weekly"));
            CrewMineMembersCareer.emplace_back(Part<Text>(t, "Career"));
        }
    }

    if (CrewChooseIconButton) {
        GameObject* original = CrewChooseIconButton.get();
        // Without icons there is nothing to choose.
        if (CrewIcons.empty()) original->SetActive(false);
        for (size_t n = 0; n < CrewIcons.size(); ++n) {
            GameObject* button = n == 0 ? original : CopyRow(original);
            button->name = "CrewChooseIconButton" + std::to_string(n);
            PlaceRow(button->transform(), true);
            // Copies are made from button 0, which already shows icon 0, so each button needs its
            // own sprite set.
            if (auto* image = button->GetComponent<Image>()) image->sprite = CrewIcons[n];
            auto* b = button->GetComponent<Button>();
            CrewChooseIconButtons.emplace_back(b);
            // The button number is the position in CrewIcons, the same numbering that
            // ReadCrewRecord clamps a crew's icon to. Reordering the icons would change what
            // stored icon numbers show.
            Menus::AddButtonListener(b, [this](int i) { CrewChooseIconSelect(i); }, static_cast<int>(n));
        }
    }
}

// 0 opens the join list and 1 the create form. Another value is stored and frees both tabs but
// leaves the panels as they were.
void Game::ChangeNotInCrewCategory(int Cat) {
    CrewOutCategory = Cat;
    SelectTab(CrewOutTabs, Cat);
    if (Cat == 1) {
        // The form is reset and given its starting icon before it is shown, so whatever was typed
        // earlier is dropped each time the tab is opened.
        CrewCreateReset();
        CrewChooseIconSelect(UnitedStatesCrewIcon);
        SetShown(CrewCreateMenu, true);
        SetShown(CrewJoinMenu, false);
    } else if (Cat == 0) {
        SetShown(CrewCreateMenu, false);
        SetShown(CrewJoinMenu, true);
    }
}

// Hides all three panels before opening one, so two are not left on top of each other when the
// category changes.
void Game::ChangeInCrewCategory(int Cat) {
    CrewInCategory = Cat;
    SelectTab(CrewInTabs, Cat);
    SetShown(CrewMineMenu, false);
    SetShown(CrewBoardsMenu, false);
    SetShown(CrewChatMenu, false);
    // Runs on each change, even to the chat tab itself, so a refresh started earlier does not go
    // on behind another panel.
    StopCoroutine("ChatRefresh");
    // The crew panel needs no request and is shown at once. Tabs 2 and 3 share one routine and
    // differ in its argument: 2 gives CrewBoards(0) and 3 gives CrewBoards(1).
    if (Cat == 0)
        SetShown(CrewMineMenu, true);
    else if (Cat == 1)
        StartCoroutine(CheckChat());
    else if (Cat == 2 || Cat == 3)
        StartCoroutine(CrewBoards(Cat - 2));
}

// Fields without a check of their own, such as the motto, fall through and do nothing.
void Game::InputFieldChanged(const std::string& Name) {
    if (Name == "CrewCreateName")
        CrewCheckName();
    else if (Name == "CrewCreateTag")
        CrewCheckTag();
    else if (Name == "CrewJoinSearchInput")
        CrewCheckSearchCode();
}

// One chain for all crew buttons, where the first match wins and an unknown name does nothing.
// Names are compared exactly, except for the numbered tabs, which are matched by their beginning.
void Game::CrewButton(const std::string& Name) {
    auto begins = [&Name](const char* prefix) { return Menus::Begins(prefix, Name); };
    if (Name == "MainCrew" || Name == "MainClan") {
        SetShown(CrewMenu, true);
        Menus::Hid("MainMenu");
        Menus::Hid("TickerMenu");
        // Shown once, and the flag is saved before the popup opens. In another language the flag
        // stays unset, so a player who switches to English later still gets the message.
        if (Settings::Language == "English" && !Saver::GetBoolean("CrewTut")) {
            Saver::Set("CrewTut", true);
            Saver::Save();
            if (Menu)
                Menu->Popup(
                    "Join a clan to compete foreach weekly rewards! The more members in your clan, the more diamonds "
                    "you earn from your matches.");
        }
        // Started on each opening of the screen; CheckCrew itself returns early if the last check
        // was under 60 s ago.
        StartCoroutine(CheckCrew());
    } else if (begins("CrewOutTab")) {
        // The value from Trim becomes the category, so it has to agree with the number in the tab
        // names that CrewStart looks up.
        ChangeNotInCrewCategory(Menus::Trim(Name));
    } else if (Name == "CrewJoinSearchCancel") {
        SearchCrewCancel();
    } else if (Name == "CrewJoinSearchButton") {
        StartCoroutine(SearchCrew());
    } else if (Name == "CrewCreateIcon") {
        SetShown(CrewChooseIconMenu, true);
    } else if (Name == "CrewCreateButton") {
        StartCoroutine(CrewCreate());
    } else if (begins("CrewInTab")) {
        ChangeInCrewCategory(Menus::Trim(Name));
    } else if (Name == "CrewMineLeave") {
        CrewLeaveButtonEvent();
    } else if (Name == "CrewMineKick") {
        SetShown(CrewKickMenu, true);
    } else if (Name == "CrewMineMotto") {
        CrewMineOpenMotto();
    } else if (Name == "CrewMineInviteEmail") {
        if (Menu)
            Menu->SendEmail("Join my clan in " + App::Name,
                            CrewInviteMailBody(App::Name, Saver::Get("CrewInviteCode"), Menus::GenerateAllLinks()));
    } else if (Name == "CrewMineInviteText") {
        // The invite code comes from the saved values, where ParseYourCrew put it with the last
        // accepted record, and not from YourCrew.
        if (Menu) Menu->SendText(CrewInviteText(App::Name, Saver::Get("CrewInviteCode"), GamePageURL()));
    } else if (Name == "CrewMineInviteTweet") {
        if (Menu) Menu->ShareTwitter(CrewInviteText(App::Name, Saver::Get("CrewInviteCode"), GamePageURL()));
    } else if (Name == "CrewMineInviteShare") {
        // Passes the page address alone; unlike the other invites, this one carries no invite
        // code.
        if (Menu) Menu->ShareFacebook(GamePageURL());
    } else if (Name == "CrewChatSend") {
        // A missing input field counts as empty text. Empty text and a single space start no
        // request.
        const std::string typed = CrewChatInput ? CrewChatInput->text() : std::string();
        if (typed != "" && typed != " ") StartCoroutine(CrewSendMessage());
    } else if (Name == "CrewMottoSubmit") {
        StartCoroutine(CrewMottoSubmitExecute());
    } else if (Name == "GameOverContinue" || Name == "GameOverBonusExit") {
        // Both ways out of the results screen lead here. AddGameOverClanRewards sets the earned
        // amounts to 0 once they are handed over, so pressing the second button does not report
        // them again.
        AddGameOverClanRewards();
    }
}
