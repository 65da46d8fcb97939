/*
 * Builds a controller scene from JSON text and lets a test start it, step it, press its buttons
 * and read what it shows. A test writes its saved values first and then calls Boot(), which resets
 * the framework's statics, builds the scene, runs one frame and stores the controller in g;
 * Press() needs that pointer. Frames() moves the test clock and the engine by the same step, so
 * timers of both kinds stay together. The framework's state and the device settings are
 * process-wide, so TearDown() resets the first and restores the second from the copy made in
 * SetUp().
 */
#pragma once
// A small game scene: the framework and the game controller on the FrameworkObject (with its
// camera), an interface with the screens and controls the controller shows, hides and fills by
// name, the opponents' health bar template and the blob-shadow template. Boot() starts it the
// way the game scene starts; Frames() steps it.
#include <string>

#include "GarageFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/platform/Device.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "framework/Menus.h"
#include "framework/Settings.h"

namespace controller_scene {

// Objects are looked up by these names, so a renamed object is no longer found. Some starting
// values differ on purpose from a plain default, such as the fill of 0.5, the bar scales of 0.2 to
// 0.4, the text "9" and the red InGameLeft: a test can then tell a value the controller wrote from
// one it left alone. In the same way InventoryExtensionMenu, DebugMenu and HealthBarPrefab start
// active, so finding them hidden after Boot() shows that start-up switched them off.
inline const char* kScene = R"({"objects": [
 {"name": "FrameworkObject", "components": [{"type": "Menus", "ModeChangeFadeOut": false}, {"type": "Game"},
                                            {"type": "Camera"}]},
 {"name": "UI", "layer": 5,
  "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1]},
  "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"},
                 {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [1920, 1080],
                  "matchWidthOrHeight": 1}],
  "children": [
   {"name": "MainMenu", "transform": {"type": "RectTransform"}, "children": [
     {"name": "MainPlay", "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}, {"type": "Button"}]},
     {"name": "MainShop", "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}, {"type": "Button"}]},
     {"name": "MainAvatar", "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}, {"type": "Button"}]},
     {"name": "MainCrew", "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}, {"type": "Button"}]},
     {"name": "MainFriend", "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}, {"type": "Button"}]},
     {"name": "MainPrestigeBox", "transform": {"type": "RectTransform"}},
     {"name": "MainPrestigeValue", "transform": {"type": "RectTransform"}, "components": [{"type": "Text"}]}]},
   {"name": "TickerMenu", "active": false, "transform": {"type": "RectTransform"}},
   {"name": "AvatarMenu", "active": false, "transform": {"type": "RectTransform"}},
   {"name": "CarMenu", "active": false, "transform": {"type": "RectTransform"}},
   {"name": "PlayMenu", "active": false, "transform": {"type": "RectTransform"}},
   {"name": "User", "active": false, "transform": {"type": "RectTransform"}},
   {"name": "Friend", "active": false, "transform": {"type": "RectTransform"}, "children": [
     {"name": "FriendMyBoxCode", "transform": {"type": "RectTransform"}, "components": [{"type": "Text"}]}]},
   {"name": "SlotsMenu", "active": false, "transform": {"type": "RectTransform"}, "children": [
     {"name": "SlotsButton0", "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}, {"type": "Button"}]},
     {"name": "SlotsButton1", "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}, {"type": "Button"}]},
     {"name": "SlotsButton2", "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}, {"type": "Button"}]},
     {"name": "SlotsButton3", "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}, {"type": "Button"}]},
     {"name": "SlotsButton4", "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}, {"type": "Button"}]}]},
   {"name": "InventoryExtensionMenu", "transform": {"type": "RectTransform"}},
   {"name": "DebugMenu", "transform": {"type": "RectTransform"}},
   {"name": "InGameMenu", "transform": {"type": "RectTransform"}, "children": [
     {"name": "InGamePause", "active": false, "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}, {"type": "Button"}]},
     {"name": "InGameFlip", "active": false, "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}, {"type": "Button"}],
      "children": [{"name": "InGameFlipBlackout", "transform": {"type": "RectTransform"}, "components": [{"type": "Image", "fillAmount": 0.5}]}]},
     {"name": "InGameNitro", "active": false, "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}, {"type": "Button"}],
      "children": [{"name": "InGameNitroBlackout", "transform": {"type": "RectTransform"}, "components": [{"type": "Image", "fillAmount": 0.5}]}]},
     {"name": "InGamePowerup", "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}, {"type": "Button"}]},
     {"name": "InGameLeft", "active": false, "transform": {"type": "RectTransform"}, "components": [{"type": "Image", "color": [1, 0, 0, 1]}]},
     {"name": "InGameRight", "active": false, "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}]},
     {"name": "InGameGo", "active": false, "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}]},
     {"name": "InGameStop", "active": false, "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}]},
     {"name": "InGameHealthBar", "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}], "children": [
       {"name": "Bar", "transform": {"type": "RectTransform"}, "children": [
         {"name": "Red", "transform": {"type": "RectTransform", "scale": [0.3, 1, 1]}},
         {"name": "White", "transform": {"type": "RectTransform", "scale": [0.2, 1, 1]}}]}]},
     {"name": "InGameStat", "transform": {"type": "RectTransform"}, "components": [{"type": "Text"}]},
     {"name": "InGameSpeedValue", "transform": {"type": "RectTransform"}, "components": [{"type": "Text"}]},
     {"name": "InGameDemolitionsValue", "transform": {"type": "RectTransform"}, "components": [{"type": "Text", "text": "9"}]},
     {"name": "InGameDamageValue", "transform": {"type": "RectTransform"}, "components": [{"type": "Text", "text": "9"}]}]},
   {"name": "PauseMenu", "active": false, "transform": {"type": "RectTransform"}},
   {"name": "Popup", "active": false, "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1]},
    "components": [{"type": "Image"}, {"type": "Button"}], "children": [
     {"name": "PopupImage", "transform": {"type": "RectTransform"}, "children": [
       {"name": "PopupHeadText", "transform": {"type": "RectTransform"}, "components": [{"type": "Text"}]},
       {"name": "PopupText", "transform": {"type": "RectTransform"}, "components": [{"type": "Text"}]}]},
     {"name": "PopupButtons", "transform": {"type": "RectTransform"}, "children": [
       {"name": "PopupTwo1", "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}, {"type": "Button"}],
        "children": [{"name": "PopupButton1Text", "transform": {"type": "RectTransform"}, "components": [{"type": "Text"}]}]},
       {"name": "PopupTwo2", "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}, {"type": "Button"}],
        "children": [{"name": "PopupButton2Text", "transform": {"type": "RectTransform"}, "components": [{"type": "Text"}]}]}]}]}]},
 {"name": "Bars", "children": [
   {"name": "HealthBarPrefab", "transform": {"scale": [0.01, 0.01, 0.01]}, "components": [{"type": "Image"}], "children": [
     {"name": "Fill", "children": [{"name": "Red", "transform": {"scale": [0.4, 1, 1]}}, {"name": "White", "transform": {"scale": [0.4, 1, 1]}}]},
     {"name": "Frame"},
     {"name": "Name", "components": [{"type": "Text"}]},
     {"name": "Stat", "children": [{"name": "StatIcon"}, {"name": "StatValue", "components": [{"type": "Text"}]}]},
     {"name": "Flip", "children": [{"name": "FlipIcon", "components": [{"type": "Image"}]}]},
     {"name": "Debug", "components": [{"type": "Text"}]},
     {"name": "Badge", "children": [{"name": "BadgeValue", "components": [{"type": "Text"}]}]}]}]},
 {"name": "CreationShadowPrefab", "components": [{"type": "MeshRenderer", "materials": ["Blocks/Materials/Shadow"]}]},
 {"name": "DirectionalLight", "transform": {"rotation": [50, 330, 0]}}
]})";

}  // namespace controller_scene

// The clock and the save folder come from GarageTest, so the base SetUp() runs first and the base
// TearDown() last.
class ControllerTest : public GarageTest {
protected:
    void SetUp() override {
        GarageTest::SetUp();
        engine::Device::Reset();
        // The same size as the canvas's reference resolution: matched on height, the scaler works
        // out at 1080 / 1080 = 1, so canvas units equal pixels.
        engine::Device::SetScreenSize(1920, 1080);
        // The list is static and would otherwise still hold steps added by an earlier test.
        Game::TickSteps.clear();
        // Copied before a scene is booted, because the framework's start-up writes to these
        // settings.
        savedSettings = {Settings::DPI, Settings::Scale, Settings::Language, Settings::Suffix, Settings::SuffixInteger,
                         Settings::Quality, Settings::IsPro};
    }
    void TearDown() override {
        // A step may capture a local of its test by reference, as the tick test's counter does, so
        // it must not stay in the list once the test body has ended.
        Game::TickSteps.clear();
        ResetFramework();
        // The device settings the framework's start-up set are process-wide.
        Settings::DPI = savedSettings.dpi;
        Settings::Scale = savedSettings.scale;
        Settings::Language = savedSettings.language;
        Settings::Suffix = savedSettings.suffix;
        Settings::SuffixInteger = savedSettings.suffixInteger;
        Settings::Quality = savedSettings.quality;
        Settings::IsPro = savedSettings.isPro;
        // This flag is not part of the saved copy. It goes back to false, the value with which
        // start-up hides DebugMenu.
        engine::Application::isDevelopmentBuild = false;
        GarageTest::TearDown();
    }

    // Framework statics back to a first start.
    static void ResetFramework() {
        // These statics can still point into the previous scene. A test may call Boot() more than
        // once, as the launch cases do, and the new scene must not start with pointers to the old
        // one.
        Menus::Menu = nullptr;
        Menus::InstanceExists = false;
        Menus::NewUI = nullptr;
        Menus::GameScript = nullptr;
        Menus::Remote = nullptr;
        Menus::RootParents.clear();
        // Mode 0 is also the mode in which the start-up test finds the main menu.
        Menus::GameMode = 0;
        Menus::LastMode = 0;
        Menus::HasLastFrame = false;
        Menus::SelectedButton.clear();
        Menus::PopupMenu = nullptr;
        Menus::LoadingMenu = nullptr;
        Menus::FadeMenu = nullptr;
        // Unlike the fields around them, these two start out true, so clearing everything alike
        // would not give a first start.
        Menus::IsSim = true;
        Menus::IsSinglePlayer = true;
        Menus::PendingFadeAudio.clear();
        // Left empty so that start-up has to supply the name itself; a name from an earlier test
        // would hide a failure to do so.
        Menus::PlayerName.clear();
        Settings::RetrievedPro = false;
    }

    // Starts the scene: the framework, then the controller's start-up and the switch to the menus.
    void Boot() {
        // Done here as well as in TearDown(), so that a second Boot() in the same test begins like
        // the first.
        ResetFramework();
        // ASSERT returns from the enclosing function, which must therefore return void. It ends
        // Boot() only, not the test that called it.
        ASSERT_TRUE(engine::SceneManager::BuildFromText(controller_scene::kScene, "controller-test.json"));
        // One frame is enough for start-up and the switch to the menus: the tick test already
        // counts one tick when Boot() returns. It also moves the clock by 0.25 s.
        Frames(1);
        // Looked up anew at each boot, since a pointer from an earlier scene no longer applies.
        g = engine::GameObject::Find("FrameworkObject")->GetComponent<Game>();
        ASSERT_NE(g, nullptr);
    }

    // With the default step four frames make one second. 0.25 is exact in binary, so the sums
    // carry no rounding error and a timer fires on the expected frame.
    void Frames(int n, float dt = 0.25f) {
        for (int i = 0; i < n; ++i) {
            // The clock moves first, so code that reads it during the step sees the time at the
            // end of that step.
            clock->Advance(dt);
            engine::Engine::Step(dt);
        }
    }

    static engine::GameObject* UI(const std::string& name) { return Game::UIObject(name); }
    // Looks at the whole parent chain: an active child of a hidden menu is not shown. A name that
    // is not found also gives false, so names in checks for hidden objects must match the scene.
    static bool Shown(const std::string& name) {
        engine::GameObject* go = UI(name);
        return go && go->activeInHierarchy();
    }
    // False as well when the object or its Button is missing, so a true result proves that both
    // exist.
    static bool Interactable(const std::string& name) {
        engine::GameObject* go = UI(name);
        auto* b = go ? go->GetComponent<engine::Button>() : nullptr;
        return b && b->interactable();
    }
    // A missing object or Text gives an empty string, the same as a text that is empty.
    static std::string TextOf(const std::string& name) {
        engine::GameObject* go = UI(name);
        auto* t = go ? go->GetComponent<engine::Text>() : nullptr;
        return t ? t->text : std::string();
    }
    // A press as the framework delivers it.
    void Press(const std::string& name) {
        // Set before the message goes out, so that a handler reading SelectedButton finds the
        // button just pressed.
        Menus::SelectedButton = name;
        // Sent to the object that carries both Menus and Game instead of calling the controller
        // directly, so the press takes the message route.
        g->gameObject()->SendMessage("ButtonWasPressed", name, false);
    }

    // Null until Boot() has succeeded. The scene owns the component, so tests must not delete it.
    Game* g = nullptr;

private:
    // SetUp() fills this with a braced list, so the order of the members must match the order of
    // the values there.
    struct SavedSettings {
        float dpi, scale;
        std::string language, suffix;
        int suffixInteger, quality;
        bool isPro;
    } savedSettings{};
};
