// The game scene's interface: it loads cleanly, holds every screen and control the game addresses
// by name, keeps to the interface's conventions, and every language carries the texts it shows.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/Text.h"
#include "engine/core/World.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Settings.h"
#include "tests/harness/GameHarness.h"

using namespace engine;
using nlohmann::json;

namespace {

// clang-format off
// Screens and panels shown and hidden by name.
const char* const kScreens[] = {
    "MainMenu", "TickerMenu", "PlayMenu", "LevelUpMenu", "ShopMenu", "AvatarMenu", "CharacterMenu", "DrawMenu",
    "ColorMenu", "UnlockMenu", "CarMenu", "SlotsMenu", "GridMenu", "ShareMenu", "FeatureMenu", "InGameMenu",
    "PauseMenu", "VersusMenu", "CountdownMenu", "LetterboxMenu", "InventoryMenu", "InventoryExtensionMenu",
    "SaveOrTrashMenu", "SettingsMenu", "User", "Friend", "CrewMenu", "CrewOutMenu", "CrewInMenu", "CrewJoinMenu",
    "CrewCreateMenu", "CrewChooseIconMenu", "CrewMineMenu", "CrewChatMenu", "CrewBoardsMenu", "CrewKickMenu",
    "CrewMottoMenu", "GameOverMenu", "GameOverBonusMenu", "More", "DebugMenu", "Login", "Popup", "Loading",
};

// Single controls and texts the game reads, writes or receives presses from.
const char* const kControls[] = {
    "TickerImage", "TickerCurrency", "TickerCurrency2", "TickerWeekly", "TickerCareer", "MainPlay", "MainCar",
    "MainAvatar", "MainShop", "MainCrew", "MainFriend", "MainFeature", "MainSettings", "MainLevelValue",
    "MainPrestigeBox", "MainPrestigeValue", "PlayCompete", "PlayUpgrade", "PlayBack", "PlayPrestige",
    "PlayPrestigeEarnValue", "PlayRegular", "PlayAllStar", "PlayAllStarRequirement", "PlayStageCurrentTitle",
    "PlayStageCurrentImage", "PlayStageNextImage", "PlayStagePreviousImage", "PlayProgressNextBox",
    "PlayStageProgressNextLevel", "PlayStageProgressBar", "PlayStageProgressValue", "PlayStatWins", "PlayStatKills",
    "PlayStatTop3", "PlayStatFinishes", "PlayStatRank", "PlayChallengeBox", "PlayHourlyBox", "PlayChallengeValue",
    "PlayChallengeRequirement", "PlayHourlyRequirement", "LevelUpMenuButton", "LevelUpCareerBox",
    "LevelUpCareerValue", "LevelUpWeeklyInfo", "LevelUpWeeklyValue", "LevelUpValue", "ShopPrize", "ShopPrizeText",
    "ShopPrizePayouts", "ShopFacebook", "ShopTwitter", "ShopBack", "AvatarFace", "AvatarSkin", "AvatarBack",
    "CharacterBack", "CharacterName", "CharacterRecoveryValue", "DrawSpacePanel", "DrawSpace", "DrawColors",
    "DrawUndo", "DrawRedo", "DrawSizerSmall", "DrawSizerLarge", "DrawSizerSmallHighlight",
    "DrawSizerLargeHighlight", "DrawEraser", "DrawEraserHighlight", "DrawColor0Highlight", "DrawBack", "DrawDone",
    "DrawColorPicker", "DrawPreviewDraw", "DrawPreviewRotatingObject", "GridHorizontal", "GridVertical",
    "ColorHolder", "ColorPickerMenu", "UnlockBack", "UnlockArrowPrevious", "UnlockArrowNext", "UnlockSet",
    "UnlockSetPrevious", "UnlockSetNext", "CarBack", "CarBuild", "CarUpgrade", "CarShare", "SlotsBack", "GridBack",
    "ShareBack", "ShareTake", "FeatureBack", "InventoryButtonPanel", "InventoryExtension", "InventorySelector",
    "InventoryX", "InventoryXHighlight", "InventoryRotate", "InventoryRotateHighlight", "InventoryCycle",
    "InventoryColorButton", "InventoryColor", "InventoryColorIndicator", "InventoryStatSlider",
    "InventoryWeightValue", "InventoryChallengeBox", "InventoryChallengeValue", "InventoryChallengeStatus",
    "InventoryChallengeCheckmark", "InventoryTest", "InventoryBack", "InventoryExtensionExit", "SaveOrTrashSave",
    "SaveOrTrashTest", "SaveOrTrashTrash", "SaveOrTrashBack", "SettingsBack", "SettingsMusic", "SettingsMusicMuted",
    "SettingsFriendCode", "SettingsHelp", "SettingsAchievements", "SettingsLeaderboards", "MoreBoltsmith",
    "MoreGrimbrew", "MoreHearthloom", "MoreDuelreach", "MoreHearthdig", "MoreKickreach", "UserFriends",
    "UserLeaderboards", "UserBack", "FriendBack", "FriendMyBoxCode", "FriendEnterBoxBody", "FriendAdd",
    "FriendCodeText", "FriendEmailCode", "InGameStats", "InGameTimer", "InGamePause", "InGameFlip",
    "InGameFlipBlackout", "InGameNitro", "InGameNitroBlackout", "InGameNitroTimer", "InGamePowerup",
    "InGamePowerupIcon", "InGamePowerupText", "InGamePowerupProgress", "InGameLeft", "InGameRight", "InGameGo",
    "InGameStop", "InGameHealthBar", "InGameStat", "InGameSpeedValue", "InGameRemainingValue",
    "InGameDemolitionsValue", "InGameDamageValue", "InGameFeedPrefab", "PauseBack", "PauseReset", "PauseEndGame",
    "LetterboxTop", "LetterboxBottom", "GameOverResult", "GameOverBonusValue", "GameOverMedalInfo",
    "GameOverPayoutCareerTitle", "GameOverPayoutWeeklyValue", "GameOverPayoutCareerValue",
    "GameOverPayoutCurrency1Value", "GameOverPayoutXPValue", "GameOverPayoutBonusWeekly",
    "GameOverPayoutBonusCareer", "GameOverPayoutBonusCurrency1", "GameOverContinue", "GameOverBonusVideo",
    "GameOverBonusExit", "GameOverProgressBar", "GameOverProgressValue", "GameOverLevelPrevious",
    "GameOverLevelNext", "GameOverLevelNextBox", "GameOverChallenge", "GameOverHourly", "GameOverResultsNames",
    "GameOverResultsValues0", "GameOverResultsValues1", "GameOverResultsValues3", "DebugCurrency", "DebugXP",
    "CrewBack", "CrewLoadingWheel", "CrewLocked", "CrewJoinRow", "CrewJoinSearchInput", "CrewJoinSearchButton",
    "CrewJoinSearchCancel", "CrewCreateName", "CrewCreateNameError", "CrewCreateTag", "CrewCreateTagError",
    "CrewCreateMotto", "CrewCreatePrivacy", "CrewCreateIcon", "CrewCreateIconImage", "CrewCreateIconTag",
    "CrewCreateButton", "CrewMineTag", "CrewMineName", "CrewMineDescription",
    "CrewMineMembersValue", "CrewMineInviteCodeValue", "CrewMineIcon", "CrewMineCareer", "CrewMineWeekly",
    "CrewMineProductionFormula", "CrewMineKickButton", "CrewMineKick", "CrewMineMottoButton", "CrewMineMotto",
    "CrewMineLeave", "CrewMineInviteEmail", "CrewMineInviteText", "CrewMineInviteTweet", "CrewMineInviteShare",
    "CrewMineMessageParent", "CrewMineMessage", "CrewMineMessage2", "CrewMottoPrivacy",
    "CrewMottoSubmitBox", "CrewMottoSubmit", "CrewChatInput", "CrewChatSend", "CrewChatMessageObject",
    "CrewBoardsScroll", "CrewBoardsRowHolder", "CrewBoardsNearbyRowHolder", "CrewBoardsWeeklyBanner",
    "CrewBoardsCareerBanner", "CrewBoardsConquestEnds",
};

// Lists whose items end in their index.
struct IndexedList {
    // The object name without its number. The index is appended in plain decimal, with no
    // separator and no leading zero, so {"GridButton", 5} stands for GridButton0 to GridButton4.
    const char* prefix;
    // How many items to look for, not the last index: 10 asks for the suffixes 0 to 9. Items in
    // the scene beyond the count are not looked at, so a list that grows needs its count raised
    // here to stay covered.
    int count;
};
const IndexedList kLists[] = {
    {"SlotsButton", 5}, {"SlotsButtonCost", 5}, {"SlotsButtonDate", 5}, {"SlotsChallengeBox", 5},
    {"SlotsChallengeCheckmark", 5}, {"GridButton", 5}, {"GridUnlockValue", 5}, {"GridUnlockBox", 5},
    {"PlayStageLevelBox", 10}, {"PlayStageLevelNumber", 10}, {"ShopPrizeIcon", 5}, {"CharacterButton", 8},
    {"DrawColor", 8}, {"UnlockTab", 10}, {"UnlockButton", 10}, {"UnlockButtonCost", 10},
    {"UnlockButtonCurrencyIcon", 10}, {"UnlockButtonValue", 10}, {"UnlockButtonValueBox", 10},
    {"UnlockButtonValueTitle", 10}, {"UnlockLockBox", 10}, {"UnlockLevelValue", 10}, {"UnlockUnlockedBox", 10},
    {"UnlockFill", 4}, {"UnlockValue", 4}, {"InventoryButton", 10}, {"InventoryLock", 10}, {"InventoryAmount", 10},
    {"InventoryMinimumArrow", 10}, {"InventoryExtensionButton", 6}, {"InventoryExtensionLock", 6},
    {"VersusName", 8}, {"VersusFlag", 8}, {"VersusFlagNoClan", 8}, {"VersusPrestigeValue", 8},
    {"VersusLevelValue", 8}, {"VersusStatValue", 8}, {"CountdownNumber", 4}, {"GameOverResultsName", 8},
    {"GameOverResultsPlace", 8}, {"GameOverResultsDamage", 8}, {"GameOverResultsAtkValue", 8},
    {"GameOverResultsAtkIcon", 8}, {"CrewOutTab", 2}, {"CrewInTab", 4}, {"BoardRow", 18},
    {"CrewMineMembersRow", 20}, {"CrewChooseIconButton", 60},
    {"CrewBoardsWeeklyPrizeAmount", 4}, {"CrewBoardsWeeklyPrizeGold", 4},
};

// Scene objects outside the interface.
const char* const kSceneObjects[] = {
    "TheGrid", "GridCubePrefab", "GridArrow", "BuildIndicatorPrefab", "DirectionalLight", "MenuMusic",
    "BattleMusic", "HealthBarPrefab", "DamageTextPrefab", "CratePrefab", "WheelParticleEmitterPrefab",
    "CreationShadowPrefab", "CameraDustParticles",
};

// clang-format on

GameObject* FindAnywhere(const std::string& name) {
    // Searches depth first and tests a child before that child's own children, so the first match
    // in that order wins when names repeat. It is a std::function because the lambda has to call
    // itself by name.
    std::function<GameObject*(Transform*)> below = [&](Transform* t) -> GameObject* {
        for (Transform* c : t->children()) {
            if (c->gameObject()->name == name) return c->gameObject();
            // A hit is handed straight up through all levels. Null only means this branch has no
            // match, and the loop goes on with the next sibling.
            if (GameObject* g = below(c)) return g;
        }
        return nullptr;
    };
    // Roots are compared here because `below` looks at the children of the transform it is given,
    // not at the transform's own object.
    for (GameObject* root : World::Roots()) {
        if (root->name == name) return root;
        if (GameObject* g = below(root->transform())) return g;
    }
    return nullptr;
}

// Calls fn for every descendant of t, parents before children, but not for t itself. fn cannot
// stop the walk: when a callback returns early, only that object is skipped and its children are
// still visited.
void EachBelow(Transform* t, const std::function<void(GameObject*)>& fn) {
    for (Transform* c : t->children()) {
        fn(c->gameObject());
        EachBelow(c, fn);
    }
}

// The language keys quoted in the texts of an object tree as the files give it, prefabs included.
void QuotedKeys(const json& node, std::set<std::string>& out, int depth = 0) {
    // Depth grows by one for each child level and for each step into a prefab. Nodes at depth 0 to
    // 8 are read and deeper ones add no keys, which also ends the recursion should a prefab lead
    // back to itself.
    if (!node.is_object() || depth > 8) return;
    // A node that names a prefab is read through the prefab's tree alone. The return below leaves
    // the node's own components and children out of the collection.
    if (node.contains("prefab") && node["prefab"].is_string()) {
        auto prefab = Resources::Load<Prefab>(node["prefab"].get<std::string>());
        // A failed ASSERT leaves only this call, which is possible because the function returns
        // void. The test is marked as failed, the null prefab is never dereferenced, and the
        // callers carry on with their remaining nodes.
        ASSERT_TRUE(prefab) << node["prefab"];
        QuotedKeys(prefab->tree, out, depth + 1);
        return;
    }
    if (node.contains("components"))
        for (const json& c : node["components"])
            if (c.value("type", "") == "Text" && c.contains("text") && c["text"].is_string()) {
                // Cutting at the quote marks puts the text outside quotes at even indexes and the
                // keys at odd ones. With empty pieces kept, "Level" 5 "Play" becomes an empty
                // piece, Level, 5, Play and an empty piece, so the keys sit at 1 and 3.
                std::vector<std::string> parts = text::Split(c["text"].get<std::string>(), '"');
                // A key counts only if another piece follows it, which means its closing quote is
                // there: Say "Hi gives two pieces and no key. Adding to i rather than subtracting
                // from size() keeps the unsigned arithmetic from wrapping.
                for (size_t i = 1; i + 1 < parts.size(); i += 2) out.insert(parts[i]);
            }
    if (node.contains("children"))
        for (const json& k : node["children"]) QuotedKeys(k, out, depth + 1);
}

TEST(Screens, GameSceneLoadsCleanWithEveryScreenAndControlTheGameAddresses) {
    // Has to be declared before the harness, whose construction loads the scene. Declared after
    // it, the capture would miss the messages logged during loading.
    LogCapture log;
    GameHarness game;
    // Stops the test here, since without the interface root the lookups below would only add a
    // long list of follow-on failures.
    ASSERT_TRUE(Menus::NewUI);
    // Only errors fail the test; other kinds of entry pass. The log is read before the lookups, so
    // it reflects loading and nothing the checks below might log.
    for (const LogEntry& e : log.entries()) EXPECT_NE(e.type, LogType::Error) << e.text;

    // EXPECT rather than ASSERT, so one run reports every missing name. Hidden screens must be
    // found as well: PauseMenu is in this list and is expected to be hidden further down.
    for (const char* name : kScreens) EXPECT_TRUE(game.Find(name)) << name;
    for (const char* name : kControls) EXPECT_TRUE(game.Find(name)) << name;
    for (const IndexedList& list : kLists)
        for (int i = 0; i < list.count; ++i)
            EXPECT_TRUE(game.Find(list.prefix + std::to_string(i))) << list.prefix << i;
    // These objects are not part of the interface, so they are searched for from the roots of the
    // whole scene.
    for (const char* name : kSceneObjects) EXPECT_TRUE(FindAnywhere(name)) << name;

    // Presses arrive by name, so the pressed controls are buttons.
    for (const char* name : {"MainPlay", "SlotsButton4", "UnlockButton9", "InventoryExtensionButton5", "CrewInTab3",
                             "CrewMineKick", "InventoryColor", "MoreGrimbrew", "GameOverBonusExit"}) {
        // Several of the names are the last item of their list, such as SlotsButton4 of five and
        // UnlockButton9 of ten, so a list whose tail is not made of buttons is caught.
        GameObject* go = game.Find(name);
        // The null test comes first so that a missing control fails with its name instead of
        // crashing the run.
        EXPECT_TRUE(go && go->GetComponent<Button>()) << name;
    }
    // Screens that sit over others start hidden; the framework and the controller show them.
    for (const char* name : {"PauseMenu", "GameOverMenu", "LevelUpMenu", "SaveOrTrashMenu", "ColorMenu", "Friend"})
        EXPECT_FALSE(game.IsShown(name)) << name;
}

TEST(Screens, InterfaceObjectsAreLaidOutOnTheInterfaceLayer) {
    GameHarness game;
    ASSERT_TRUE(Menus::NewUI);
    // Counts only the objects that reach the full check; models and their holders return before
    // it.
    int checked = 0;
    EachBelow(Menus::NewUI->transform(), [&](GameObject* go) {
        // Models shown on buttons are the only 3-D children the game hangs under the interface.
        if (go->GetComponent<Renderer>()) return;
        // Their holders (a preview copy of a block's inventory model) are 3-D too.
        if (!dynamic_cast<RectTransform*>(go->transform()) && go->GetComponentInChildren<Renderer>(true)) {
            // A holder may have a plain transform, but it must still be on layer 5 like everything
            // else that is checked here. Only a renderer somewhere below it earns the exemption.
            EXPECT_EQ(go->layer, 5) << go->name;
            return;
        }
        ++checked;
        EXPECT_EQ(go->layer, 5) << go->name;
        // The cast gives null for a plain transform. An object that has neither a RectTransform
        // nor a renderer on or below it therefore ends up here and fails with its name.
        EXPECT_TRUE(dynamic_cast<RectTransform*>(go->transform())) << go->name;
    });
    // Keeps the test from passing on an interface that is empty or only partly built, where the
    // walk would find little to object to. It is a lower bound, so adding objects does not break
    // it.
    EXPECT_GT(checked, 1000);
}

// Works in two halves. The first gathers the keys from the scene and prefab files and looks each
// one up in every language's table; the second starts the game in one language and checks the
// texts it really shows.
TEST(Screens, EveryQuotedTextResolvesInEveryLanguage) {
    std::string scene;
    auto path = Resources::Locate("Scenes/Game", {".json"});
    ASSERT_TRUE(path);
    ASSERT_TRUE(Resources::ReadFile(*path, scene));
    json doc = json::parse(scene);
    std::set<std::string> keys;
    // All roots add to one set, so a key used by many texts is looked up once per language.
    for (const json& root : doc["objects"]) QuotedKeys(root, keys);
    // With an empty set the language loop would pass without checking anything, so a clear minimum
    // is required first.
    ASSERT_GT(keys.size(), 100u);

    // The setting is static and outlives this test, so its value is copied before the loop
    // overwrites it.
    const std::string saved = Settings::Language;
    for (const char* language : {"English", "Spanish", "French", "Chinese", "ChineseTraditional", "German", "Japanese",
                                 "Russian", "Italian", "Korean"}) {
        // The language has to be set before the load, because LoadResource takes no argument and
        // goes by the setting.
        Settings::Language = language;
        Loc::LoadResource();
        for (const std::string& key : keys) EXPECT_TRUE(Loc::ContainsL(key)) << language << ": " << key;
    }
    // Only the setting is put back; the texts are not loaded again here. The game started below
    // gets its language through its own options.
    Settings::Language = saved;

    // Started in another language, no text keeps a quoted key.
    GameHarness::Options options;
    // Must be filled in before the harness is built, since the constructor is what receives the
    // options.
    options.language = "Russian";
    GameHarness game(options);
    ASSERT_TRUE(Menus::NewUI);
    // Confirms that the option took effect. Otherwise the checks below could pass in a different
    // language.
    EXPECT_EQ(Settings::Language, "Russian");
    // The expected text comes from the loaded table, so a changed translation does not break the
    // test. It is put in capitals because the button shows its text that way.
    EXPECT_EQ(game.TextOf("MainPlay"), text::ToUpperInvariant(Loc::L("Play")));
    EachBelow(Menus::NewUI->transform(), [&](GameObject* go) {
        if (auto* t = go->GetComponent<engine::Text>()) {
            // A quote mark still present means that a key was left as written in the scene and not
            // replaced by its text.
            EXPECT_EQ(t->text.find('"'), std::string::npos) << go->name;
        }
    });
}

}  // namespace
