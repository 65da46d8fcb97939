// The framework's start-up, the walk over the interface tree, screens by name and the mode switch.
#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Text.h"
#include "engine/core/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/SafeArea.h"
#include "framework/Saver.h"
#include "framework/Settings.h"

using namespace engine;

// Turns the objects under the interface root "UI" into working menus and switches between game
// modes. Start claims the single instance, finds the root and runs the set-up steps in a fixed
// order, because later steps use what earlier ones stored. The walk over the tree hooks up
// buttons, input fields and sliders, translates labels and fills MenusObjects, whose entries share
// their index with OriginalState; RestartMenus relies on that pairing. LoadGame runs as a
// coroutine: it can fade out first, moves the shared mode state over, then sends the messages that
// reset and set up the game.
BLOCKBOUT_COMPONENT(Menus);

// The strings are the names by which SendMessage, StartCoroutine and StopCoroutine reach these
// methods, so they must match the callers letter for letter: LoadGame starts "Fade", FadeColor
// stops and starts "FadeInOut".
Menus::Menus() {
    OnMessage("ButtonWasPressed", [this](const MsgArg& a) { ButtonWasPressed(a.AsString()); });
    OnMessage("FadeAudio", [this]() {
        // The queue is moved out before the loop, so a request added while these are being started
        // lands in a fresh queue and does not disturb the iteration.
        auto pending = std::move(PendingFadeAudio);
        PendingFadeAudio.clear();
        for (auto& p : pending) FadeAudio(p);
    });
    OnRoutine("LoadGame", [this](MsgArg a) { return LoadGame(a.AsInt()); });
    OnRoutine("Fade", [this](MsgArg a) { return Fade(a.AsFloat()); });
    OnRoutine("FadeInOut", [this](MsgArg a) { return FadeInOut(a.AsFloat()); });
    OnRoutine("PopupExitDelaySingle", [this](MsgArg a) { return PopupExitDelaySingle(a.AsFloat()); });
    OnRoutine("PopupExitDelayMulti", [this](MsgArg a) { return PopupExitDelayMulti(a.AsFloat()); });
    OnRoutine("RetainRandomSeed", [this]() { return RetainRandomSeed(); });
    OnRoutine("MultiplayerYouDisconnectedMidMatch", [this]() { return MultiplayerYouDisconnectedMidMatch(); });
    OnRoutine("CheckController", [this]() { return CheckController(); });
    OnRoutine("RematchHideButton", [this]() { return RematchHideButton(); });
    OnRoutine("RematchRequestedByOpponent", [this](MsgArg a) { return RematchRequestedByOpponent(a.AsString()); });
    OnMessage("RematchDeniedByOpponent", [this]() { RematchDeniedByOpponent(); });
    OnMessage("StartMatch", [this](const MsgArg& a) { StartMatch(a.AsString()); });
    OnMessage("GameCenterPlayerConnected", [this](const MsgArg& a) { GameCenterPlayerConnected(a.AsString()); });
    OnRoutine("GameCenterSendWelcome", [this]() { return GameCenterSendWelcome(); });
    OnRoutine("GameCenterTimeoutCountdown", [this]() { return GameCenterTimeoutCountdown(); });
    OnRoutine("CycleWheel", [this]() { return CycleWheel(); });
}

void Menus::Fields(FieldIO& io) {
    io("ModeChangeFadeOut", ModeChangeFadeOut);
    io("NewUIFadeDepth", NewUIFadeDepth);
    // The key "TapSound" fills TapSoundPath, which is only a path; the member TapSound is the clip
    // that InitializeAudio loads from it.
    io("TapSound", TapSoundPath);
    io("TapVolume", TapVolume);
    io("MinActionForReporting", MinActionForReporting);
    io("MinimumModeForMultiplayerSync", MinimumModeForMultiplayerSync);
    io("DebugMultiplayer", DebugMultiplayer);
    io("MultiplayerAllowRematch", MultiplayerAllowRematch);
    io("WaitForRematchCue", WaitForRematchCue);
    io("NewMultiplayerSystem", NewMultiplayerSystem);
    io("PlayNameMaxLength", PlayNameMaxLength);
    io("kMaxLevel", kMaxLevel);
    io("kFactor", kFactor);
    io("ExperienceFunction", ExperienceFunction);
    io("UseVelmoranLeaderboards", UseVelmoranLeaderboards);
    io("PayOutAchievementValue", PayOutAchievementValue);
    io("TimeBetweenPrizes", TimeBetweenPrizes);
}

namespace {
// Finds the game script by its registered component name, so the framework needs no header of it.
// Null is a valid result: LoadGame tests GameScript before using it.
Behaviour* FindGameController(GameObject* go) {
    for (auto& c : go->components())
        if (c->IsBehaviour() && ComponentRegistry::NameOf(*c) == "Game") return static_cast<Behaviour*>(c.get());
    return nullptr;
}

}  // namespace

void Menus::Start() {
    // 1-2. One framework per run.
    if (InstanceExists) {
        // A second framework removes itself before it touches Menu or any other shared state. It
        // also leaves before Done exists, so its own startedUp is not set here.
        Destroy(gameObject());
        return;
    }
    InstanceExists = true;
    Menu = this;
    // Also when a step below stops it: what waits for the framework then goes on.
    struct Done {
        Menus* m;
        ~Done() { m->startedUp = true; }
    } done{this};

    // 3. Device settings (their start-up runs when they are added).
    if (!GetComponent<Settings>()) gameObject()->AddComponent<Settings>();

    // 4. The unlock check starts here when the app did not come through the start-up scene.
    if (!Remote && StartRemote) StartRemote(*this);

    // 5-6.
    GameScript = FindGameController(gameObject());
    InitializeTouch();

    // 7. The interface root.
    // Found among the active objects of the scene.
    GUI = GameObject::Find("GUI");
    // Both roots are looked up, but only "UI" can carry the start-up on; a lone "GUI" ends it with
    // its own error.
    NewUI = GameObject::Find("UI");
    if (!GUI && !NewUI) {
        Log::Error("Missing interface root \"UI\": the framework start-up stops here");
        return;
    }
    if (!NewUI) {
        Log::Error("The older interface generation rooted at \"GUI\" is not supported");
        return;
    }

    // 8.
    InitializeMenus();
    // 9. Tunables.
    if (StartTunes) StartTunes(*this);
    // 10-13.
    InitializePopup();
    InitializeLoading();
    // Needs ScreenSafeArea, which InitializeMenus has set. The overlay made here comes after the
    // walk, so it is in neither MenusObjects nor RootParents, and RestartMenus and HideRootParents
    // leave it alone.
    InitializeFade();
    InitializeAudio();
    // 14-17: prizes, achievements, boards, push and the ad cache (steps of the layers above).
    for (auto& step : ExtraStartupSteps) step(*this);
    // 18. The name dialog and the saved name.
    InitializeUser();
    // 19. The friend screen.
    for (auto& step : LateStartupSteps) step(*this);
    // 20-21.
    InitializeRematch();
    InitializePublishing();
}

// Runs the registered steps once per frame, in the order they were added.
void Menus::Update() {
    for (auto& step : FrameSteps) step(*this);
}

void Menus::InitializeTouch() {
    Touches.clear();
    TouchesAll.clear();
    ActiveButtonsLastFrame.clear();
    HasLastFrame = false;
}

void Menus::InitializeMenus() {
    // The texts must be loaded before the walk, which translates labels through Loc::L.
    Loc::LoadResource();
    ScreenSafeArea = SafeArea::GetSafeArea();
    // All four lists are emptied together: OriginalMenuNames and OriginalState are filled one
    // entry per walked object, and leftovers would shift the pairing by index.
    MenusObjects.clear();
    OriginalMenuNames.clear();
    OriginalState.clear();
    RootParents.clear();
    MainCanvas = NewUI->GetComponent<Canvas>();
    MainCanvasRect = dynamic_cast<RectTransform*>(NewUI->transform());
    TraverseMenuHierarchy(NewUI->transform());
    for (auto& ref : MenusObjects) {
        GameObject* go = ref.get();
        // The full name and the active state are recorded before the name is cut. With "Shop 12 4"
        // the list keeps "Shop 12 4" while the object becomes "Shop", the name that Sho and Hid
        // then have to use.
        OriginalMenuNames.push_back(go->name);
        OriginalState.push_back(go->activeSelf());
        // Names are cut at the first blank: what follows was layout data of older screens.
        size_t blank = go->name.find(' ');
        if (blank != std::string::npos) go->name = go->name.substr(0, blank);
    }
    // Passing the saved value back in only loads the field: the toggle finds no difference and
    // writes nothing.
    ToggleMusic(Saver::GetBoolean("MuteMusic"));
    ToggleSounds(Saver::GetBoolean("MuteSounds"));
}

// Visits the tree depth first, parent before children, inactive objects included. It adds
// listeners without removing old ones, so walking the same tree twice would make each press report
// twice.
void Menus::TraverseMenuHierarchy(Transform* root) {
    bool atRoot = root == NewUI->transform();
    for (Transform* childT : root->children()) {
        GameObject* child = childT->gameObject();
        if (atRoot) RootParents.emplace_back(child);
        // The listeners hold a Ref instead of the raw pointer and test it, so an event that
        // arrives after the object is gone is dropped.
        Ref<GameObject> self(child);
        // The name is read at the moment of the event: the walk trims names afterwards.
        if (auto* button = child->GetComponent<Button>())
            button->onClick.AddListener([this, self] {
                if (self) ButtonWasPressedBroadcast(self->name);
            });
        if (auto* field = child->GetComponent<InputField>())
            field->onValueChanged.AddListener([this, self](const std::string&) {
                if (self) InputFieldChangedBroadcast(self->name);
            });
        if (auto* slider = child->GetComponent<Slider>())
            slider->onValueChanged.AddListener([this, self](float value) {
                if (self) SliderChangedBroadcast(self->name, value);
            });
        if (auto* label = child->GetComponent<engine::Text>()) label->text = QuotedKeyLocalization(label->text);
        // Names are still uncut here, so both must match exactly. The hook runs before the
        // recursion below, so children it adds to this object right away are walked too.
        if (child->name == "MoreButtons" && root->gameObject()->name == "More" && ProcessMoreImagesHook)
            ProcessMoreImagesHook(*this, childT);
        MenusObjects.emplace_back(child);
        TraverseMenuHierarchy(childT);
    }
}

// Replaces keys in double quotes by their translation and leaves the rest of the text as it is.
// For 'Press "Play" now' the split gives three parts, part 1 is the key Play, and the quotes
// vanish with it.
std::string Menus::QuotedKeyLocalization(const std::string& original) {
    std::string textNow = original;
    std::vector<std::string> parts = text::Split(textNow, '"');
    // Each pass replaces at least one quoted key; bounded by the text's quotes.
    for (size_t guard = 0; parts.size() >= 2 && guard <= original.size(); ++guard) {
        const std::string key = parts[1];
        std::string replaced = text::Replace(textNow, "\"" + key + "\"", Loc::L(key));
        // The case of the key's second character decides the case of the whole text: "PLAY" has L
        // there and gives capitals, "Play" has l and leaves the translation as it is. The first
        // character would not tell the two apart.
        auto keyPoints = text::CodePoints(key);
        if (keyPoints.size() >= 2) {
            std::string second = text::FromCodePoint(keyPoints[1]);
            if (second == text::ToUpperInvariant(second)) replaced = text::ToUpperInvariant(replaced);
        }
        // A lone quote also yields two parts, but the key with both quotes around it is not found.
        // The text then stops changing, and this ends the loop.
        if (replaced == textNow) break;
        textNow = replaced;
        parts = text::Split(textNow, '"');
    }
    return textNow;
}

// Goes through the transforms, so hidden objects are found as well. The first match in depth-first
// order wins: a child's whole subtree is searched before its next sibling. The root itself is not
// compared.
GameObject* Menus::FindActiveOrInactive(Transform* root, const std::string& name) {
    if (!root) return nullptr;
    for (Transform* child : root->children()) {
        if (child->gameObject()->name == name) return child->gameObject();
        if (GameObject* found = FindActiveOrInactive(child, name)) return found;
    }
    return nullptr;
}

// An unknown name is ignored without a log line. Showing an object does not activate its parents,
// so it stays invisible under a hidden one.
void Menus::Sho(const std::string& menuName) {
    if (!NewUI) return;
    if (GameObject* go = FindActiveOrInactive(NewUI->transform(), menuName)) go->SetActive(true);
}

void Menus::Hid(const std::string& menuName) {
    if (!NewUI) return;
    if (GameObject* go = FindActiveOrInactive(NewUI->transform(), menuName)) go->SetActive(false);
}

// Looks only at the direct children of the root, while Sho and Hid search at any depth.
bool Menus::MenuParentExists(const std::string& name) {
    if (!NewUI) return false;
    for (Transform* child : NewUI->transform()->children())
        if (child->gameObject()->name == name) return true;
    return false;
}

// Puts the walked objects back to the active state they had at start-up, matching both lists by
// index. Objects created after the walk are not touched.
void Menus::RestartMenus() {
    std::string last;
    for (size_t i = 0; i < MenusObjects.size(); ++i) {
        if (GameObject* go = MenusObjects[i].get()) {
            go->SetActive(OriginalState[i]);
            last = go->name;
        } else {
            // A destroyed object leaves an empty Ref. The loop goes on, and the last name that was
            // still there helps to find the gap in the tree.
            Log::Error("Missing menu item. Last one was: " + last);
        }
    }
}

void Menus::HideRootParents() {
    for (auto& go : RootParents)
        if (go) go->SetActive(false);
}

void Menus::InitializePublishing() {
    if (!IsPublishingProject) return;
    DontDestroyOnLoad(gameObject());
    if (GUI) DontDestroyOnLoad(GUI.get());
    gameObject()->SendMessage("SetLanguage", Settings::Language, false);
    // InitializeFade leaves the overlay opaque black, so this fade is what uncovers the first
    // screen.
    StartCoroutine(Fade(0));
}

// Switches to the given mode: 0 also clears the online match state, values below 0 count as single
// player too, and values above 0 are the multiplayer ones.
Routine Menus::LoadGame(int mode) {
    gameObject()->SendMessage("LoadingGame", {}, false);
    if (ModeChangeFadeOut) {
        // Fade targets are doubled in FadeInOut, so 0.5 means fully opaque. The state below
        // changes only once the wait is over, behind the covered screen.
        RoutineHandle fade = StartCoroutine("Fade", 0.5f);
        // A fade that another fade stops still releases this wait.
        co_await fade;
    }
    IsSinglePlayer = mode <= 0;
    if (mode <= 0) IsSim = false;
    if (mode == 0) {
        IsRematch = false;
        IsFriendMatch = false;
        OnlinePlayers.clear();
        StopCoroutine("GameCenterTimeoutCountdown");
    }
    // Must come before GameMode is overwritten. Going from mode 2 to 0 gives LastMode 2 and a
    // disconnect below; going from 0 to 2 gives 0 and none.
    LastMode = GameMode;
    GameEnded = false;
    GameMode = mode;
    MatchAction.clear();
    Saver::Save();
    if (mode == 0) FoundOpponent = false;
    if (LastMode != 0) GameCenterDisconnect();
    // Stops take effect at the next resume, so a switch running as one of these routines still
    // completes every step below.
    if (Behaviour* game = GameScript.get()) game->StopAllCoroutines();
    // The reset goes out before "SetupGame", so that the new mode's set-up is not wiped again.
    gameObject()->SendMessage("ResetVariables", {}, false);
    RematchReset();
    // Not awaited: the set-up message is sent without waiting for the screen to clear.
    StartCoroutine("Fade", 0.0f);
    gameObject()->SendMessage("SetupGame", mode, false);
}

// This getter and the two below only log and return null, so a caller has to test the result
// before using it.
engine::Text* Menus::GetText(const std::string& name) {
    Log::Error("Get() isn't supported by our new UI");
    Log::Info(name + " not found");
    return nullptr;
}

engine::Texture* Menus::GetTexture(const std::string& name) {
    Log::Error("Get() isn't supported by our new UI");
    Log::Info(name + " not found");
    return nullptr;
}

engine::Transform* Menus::GetTransform(const std::string& name) {
    Log::Error("Get() isn't supported by our new UI");
    Log::Info(name + " not found");
    return nullptr;
}

void Menus::ShoRec(const std::string&) { Log::Error("ShoRec() not supported in new UI"); }
void Menus::HidRec(const std::string&) { Log::Error("HidRec() not supported in New UI"); }
