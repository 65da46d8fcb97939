// Text entry: the filters, the "Login" dialog in a started framework, name generation, the
// profanity filter, the keyboard routine and the framework's own level curve.
#include <gtest/gtest.h>

#include <regex>

#include "FrameworkFixture.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/core/Text.h"
#include "engine/input/TouchScreenKeyboard.h"
#include "engine/platform/Device.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/MultiChildControls.h"
#include "framework/Settings.h"

using namespace engine;

namespace {

// Hears what the framework sends to its object.
struct TextEntryProbe : Behaviour {
    // Kept in order of arrival, so a test can compare the whole list and notice a missing,
    // repeated or unexpected message.
    std::vector<std::string> heard;
    TextEntryProbe() {
        OnMessage("LoginSubmitted", [this] { heard.push_back("LoginSubmitted"); });
        OnMessage("GainedLevel",
                  [this](const MsgArg& a) { heard.push_back("GainedLevel:" + std::to_string(a.AsInt())); });
    }
};
// Registered during static initialisation, before any test runs, so that the scene text can name
// the probe as a component type.
const bool probeRegistered = ComponentRegistry::Register<TextEntryProbe>("TextEntryProbe");

// Adds nothing of its own; it gives the keyboard routine an owner apart from Menus, whose running
// routines can be counted.
struct Runner : Behaviour {};

// A started framework whose interface holds the popup it requires and the packaged name dialog.
const char* kScene = R"({"objects": [
  {"name": "FrameworkObject", "components": [{"type": "Menus"}, {"type": "TextEntryProbe"}]},
  {"name": "UI", "layer": 5, "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1]},
   "components": [{"type": "Canvas"}],
   "children": [
    {"name": "Popup", "active": false, "components": [{"type": "Image"}, {"type": "Button"}],
     "children": [
      {"name": "PopupImage", "children": [{"name": "PopupText", "components": [{"type": "Text"}]}]},
      {"name": "PopupButtons", "children": [
        {"name": "PopupTwo1", "components": [{"type": "Image"}, {"type": "Button"}],
         "children": [{"name": "PopupButton1Text", "components": [{"type": "Text"}]},
                      {"name": "PopupButtonIcon", "components": [{"type": "Image"}]}]},
        {"name": "PopupTwo2", "components": [{"type": "Image"}, {"type": "Button"}],
         "children": [{"name": "PopupButton2Text", "components": [{"type": "Text"}]}]}]}]},
    {"prefab": "Prefabs/UI/Login"}
  ]}]})";

// Menus keeps its instance, the player's name, the keyboard and the dialog pointers in statics, so
// both SetUp and TearDown clear what one test could leave for the next. A test calls Start to get
// a running framework, or skips it to see how Menus behaves without one.
class TextEntryTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        (void)probeRegistered;
        Menus::InstanceExists = false;
        Menus::Menu = nullptr;
        Menus::PlayerName.clear();
        Device::SetScreenSize(1920, 1080);
        // Kept here because Start switches the language to English and TearDown has to undo that.
        language = Settings::Language;
    }
    void TearDown() override {
        Menus::InstanceExists = false;
        Menus::Menu = nullptr;
        Menus::PlayerName.clear();
        Menus::Keyboard.reset();
        TouchScreenKeyboard::Reset();
        Loc::LocalizationDictionary.clear();
        Settings::Language = language;
        FrameworkTest::TearDown();
    }
    // Builds the scene and runs the framework's start-up.
    void Start() {
        // The ASSERT macros need a function returning void, which is why the Menus pointer is
        // handed over through a member and not as a result.
        ASSERT_TRUE(SceneManager::BuildFromText(kScene, "text-entry-test.json"));
        // Start-up happens within this frame; Menus::Menu and the dialog pointers checked below
        // are filled in by it.
        Frames(1, 0.02f);
        menus = Menus::Menu;
        ASSERT_NE(menus, nullptr);
        ASSERT_TRUE(Menus::LoginMenu);
        ASSERT_TRUE(Menus::LoginInput);
        ASSERT_TRUE(menus->LoginSubmit);
        ASSERT_TRUE(menus->LoginError);
        // Entered after the start-up frame, so that nothing loaded during start-up replaces the
        // texts the tests expect.
        Loc::LocalizationDictionary["mincharacters"] = "Minimum characters";
        Loc::LocalizationDictionary["choose name"] = "Choose Name";
        Settings::Language = "English";
    }
    TextEntryProbe* probe() { return GameObject::Find("FrameworkObject")->GetComponent<TextEntryProbe>(); }
    InputField* input() { return Menus::LoginInput.get(); }
    bool submitUsable() { return menus->LoginSubmit->interactable(); }
    std::string error() { return menus->LoginError->text; }

    Menus* menus = nullptr;
    std::string language;
};

// Needs a name of at least two characters, as the start position would otherwise wrap round and
// substr would throw. The -1 for text that is not a number would pass an upper limit, so the
// pattern match made beside each call is what demands the digits.
int TwoDigitSuffix(const std::string& name) { return text::ParseIntOr(name.substr(name.size() - 2), -1); }

}  // namespace

TEST(TextFilters, KeepAndReshapeAsEachFilterSays) {
    using Filter = std::string (*)(const std::string&);
    struct Case {
        Filter filter;
        const char* in;
        const char* out;
    };
    const Filter name = &Menus::KeyboardName;
    // Only a blank starts a new capital in KeyboardName: "a.b_c" gives "A.b_c", and the letters
    // after a removed apostrophe or hyphen stay small. KeyboardNameNoSpaces drops blanks without a
    // capital to mark them, and KeyboardNameNoCapRules tidies blanks but leaves the case alone.
    // Accented letters pass KeyboardLetNumUnd but not KeyboardLet, KeyboardLetNum or
    // KeyboardLetNumSpace.
    for (Case c : {
             Case{name, "  jOHN   sMITH", "John Smith"},       // leading and repeated blanks, mixed case
             Case{name, "o'neil-ray", "Oneilray"},             // apostrophe and hyphen removed
             Case{name, "ann ", "Ann "},                       // a trailing blank stays as one
             Case{name, "   ", ""},                            // blanks only
             Case{name, "!?#$%", ""},                          // symbols only
             Case{name, "", ""},
             Case{name, "\u00E9LODIE d\u00FCRR", "\u00C9lodie D\u00FCrr"},  // accents
             Case{name, "\u0438\u0412\u0410\u041D", "\u0418\u0432\u0430\u043D"},  // Cyrillic
             Case{name, "\u5C0F\u660E 42", "\u5C0F\u660E 42"},  // CJK and digits
             Case{name, "a.b_c", "A.b_c"},
             Case{&Menus::KeyboardNameNoSpaces, "big  WHEEL", "Bigwheel"},
             Case{&Menus::KeyboardNameNoCapRules, "  Big   wHEEL ", "Big wHEEL "},
             Case{&Menus::KeyboardLetNumUnd, "a b.c_d-\u00E9!", "ab.c_d\u00E9"},
             Case{&Menus::KeyboardLet, "Ab1 \u00E9c", "Abc"},
             Case{&Menus::KeyboardLetNum, "Ab1 \u00E9-c", "Ab1c"},
             Case{&Menus::KeyboardLetNumSpace, "Ab  1\u00E9 c", "Ab  1 c"},
             Case{&Menus::KeyboardEmail, " a@b.c ", " a@b.c "},
             Case{&Menus::KeyboardAnything, "\u00E9 !", "\u00E9 !"},
         })
        EXPECT_EQ(c.filter(c.in), c.out) << c.in;
    // Over-long input is filtered whole; cutting is left to the dialog and the keyboard.
    EXPECT_EQ(Menus::KeyboardName(std::string(300, 'x')).size(), 300u);
}

TEST_F(TextEntryTest, StartUpFindsTheDialogAndTheSavedName) {
    Saver::Set("PlayerName", "Saved Sam");
    Saver::Save();
    // Begins a new run after the save, so the name found by start-up has to come from the store.
    NewRun();
    // A leftover entry, put in so that the check for an empty list shows that start-up cleared it.
    Menus::OnlinePlayers.push_back({});
    Start();
    EXPECT_EQ(Menus::PlayerName, "Saved Sam");
    EXPECT_TRUE(Menus::OnlinePlayers.empty());
    EXPECT_FALSE(Menus::LoginMenu->activeSelf());
    // The dialog's text label must be the very one the input field draws into, not a second label.
    EXPECT_EQ(input()->textComponent.get(), Menus::LoginText.get());
    // The packaged dialog tints its box and button as one.
    EXPECT_NE(dynamic_cast<MultiChildInputField*>(input()), nullptr);
    EXPECT_NE(dynamic_cast<MultiChildButton*>(menus->LoginSubmit.get()), nullptr);
}

TEST_F(TextEntryTest, ChangeStepShowsTheMinimumAndDisablesSubmit) {
    Start();
    // Opens with no text, a minimum of 4, a maximum of 20, an extra check that refuses "Nope", and
    // the name filter. The submit callback is empty because only the reaction to typing is
    // examined here.
    menus->TextInput("", "Head", 4, 20, [](const std::string& t) { return t != "Nope"; }, &Menus::KeyboardName,
                     [](const std::string&) {});
    EXPECT_TRUE(Menus::LoginMenu->activeSelf());
    EXPECT_EQ(menus->LoginHead->text, "Head");
    EXPECT_TRUE(input()->isFocused());
    struct Case {
        const char* typed;
        const char* shown;
        const char* error;
        bool usable;
    };
    // Submit needs both the minimum length and the extra check. The check sees the filtered text:
    // "nope" is refused because the filter has made it "Nope". An empty field disables the button
    // without showing the minimum, and the last case shows the message returning after a refusal
    // had left it blank.
    for (Case c : {Case{"abc", "Abc", "Minimum characters: 4", false}, Case{"", "", "", false},
                   Case{"abcd", "Abcd", "", true}, Case{"nope", "Nope", "", false},  // long enough, refused
                   Case{"ab", "Ab", "Minimum characters: 4", false}}) {
        // Setting the text fires the field's change event, and that is where the filter, the
        // message and the button state are brought up to date.
        input()->SetText(c.typed);
        EXPECT_EQ(input()->text(), c.shown) << c.typed;
        EXPECT_EQ(error(), c.error) << c.typed;
        EXPECT_EQ(submitUsable(), c.usable) << c.typed;
    }
}

TEST_F(TextEntryTest, ReopeningReplacesTheEarlierFilterAndMinimum) {
    Start();
    auto upper = [](const std::string& t) { return text::ToUpperInvariant(t); };
    // Opened first with a filter and a minimum that would both spoil the last checks: "ab" would
    // turn into "AB" and fall short of 10.
    menus->TextInput("", "First", 10, 20, upper, [](const std::string&) {});
    const int handlers = input()->onValueChanged.listenerCount();
    menus->TextInput("", "Second", 2, 20, &Menus::KeyboardAnything, [](const std::string&) {});
    // An equal count means that the second opening replaced the change handler; an added one would
    // leave both filters running on every key.
    EXPECT_EQ(input()->onValueChanged.listenerCount(), handlers);
    input()->SetText("ab");
    EXPECT_EQ(input()->text(), "ab");
    EXPECT_EQ(error(), "");
    EXPECT_TRUE(submitUsable());
}

TEST_F(TextEntryTest, SubmitHandsOverTheFieldsWholeTextAndHides) {
    Start();
    std::vector<std::string> submitted;
    menus->TextInput("", "Head", 1, 40, &Menus::KeyboardAnything,
                     [&](const std::string& t) { submitted.push_back(t); });
    input()->SetText("A rather long name for the box");
    // Makes the label differ from the field, so the result shows which of the two submit reads: it
    // must be the field.
    Menus::LoginText->text = "name for the box";  // what a narrow box may show
    menus->LoginSubmit->onClick.Invoke();
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0], "A rather long name for the box");
    EXPECT_FALSE(Menus::LoginMenu->activeSelf());
    // Each opening binds submit afresh: one press, one callback.
    menus->TextInput("x", "Head", 1, 40, &Menus::KeyboardAnything,
                     [&](const std::string& t) { submitted.push_back("again:" + t); });
    menus->LoginSubmit->onClick.Invoke();
    // Had the first callback stayed bound, the second press would have added another entry to this
    // list.
    EXPECT_EQ(submitted, (std::vector<std::string>{"A rather long name for the box", "again:x"}));
}

TEST_F(TextEntryTest, FirstRunNameEntryGeneratesFiltersAndSavesTheName) {
    Start();
    // Fixes the random draws, so the generated name is the same on each run of the test.
    Random::InitState(11);
    menus->Login();
    ASSERT_FALSE(Menus::PlayerName.empty());
    EXPECT_EQ(Saver::Get("PlayerName"), Menus::PlayerName);  // generated before the dialog
    EXPECT_TRUE(Menus::LoginMenu->activeSelf());
    EXPECT_EQ(menus->LoginHead->text, "CHOOSE NAME");
    // A generated name such as "AbleBaker42" holds a capital inside, which the filter lowers to
    // "Ablebaker42". The field therefore shows the filtered form, while PlayerName keeps the
    // generated one until submit.
    EXPECT_EQ(input()->text(), Menus::KeyboardName(Menus::PlayerName));
    input()->SetText("rACE kING the third and more");  // cut at 20
    // The limit counts the blank after "Third" as the twentieth character, and it is kept through
    // submit and in the store.
    EXPECT_EQ(input()->text(), "Race King The Third ");
    menus->LoginSubmit->onClick.Invoke();
    EXPECT_EQ(Menus::PlayerName, "Race King The Third ");
    // A new run and a fresh opening drop what is in memory, so the name read next shows that
    // submit wrote it to disk.
    NewRun();
    Saver::Open();
    EXPECT_EQ(Saver::Get("PlayerName"), "Race King The Third ");
    EXPECT_EQ(probe()->heard, std::vector<std::string>{"LoginSubmitted"});
}

TEST_F(TextEntryTest, WithoutTheDialogTheNameIsStillGenerated) {
    Menus::NewUI = nullptr;
    Menus::LoginMenu = nullptr;
    Menus::LoginInput = nullptr;
    auto* go = GameObject::Create("FrameworkObject");
    // Deactivated before Menus is added, and no frame runs afterwards, so Login is called while
    // the dialog pointers are still null. It has to log an error and still leave a name behind.
    go->SetActive(false);
    Menus* bare = go->AddComponent<Menus>();
    LogCapture log;
    bare->Login();
    EXPECT_FALSE(Menus::PlayerName.empty());
    EXPECT_TRUE(log.Contains(LogType::Error, "UI"));
}

TEST(PlayerNames, GeneratedFromASeededSourceInEnglishAndAnotherLanguage) {
    // This test stands outside the fixture, so it keeps the language itself and at the end
    // restores it and empties the dictionary.
    const std::string language = Settings::Language;
    Settings::Language = "English";
    Random::InitState(2024);
    const std::string first = Menus::GeneratePlayerName();
    Random::InitState(2024);
    EXPECT_EQ(Menus::GeneratePlayerName(), first);  // the same draws give the same name
    // Two capitalised words and a number from 10 upwards. The pattern would also let 99 through,
    // so the upper limit of 98 is checked separately.
    const std::regex english("[A-Z][a-z]+[A-Z][a-z]+[1-9][0-9]");
    for (int seed = 0; seed < 40; ++seed) {
        Random::InitState(seed);
        std::string name = Menus::GeneratePlayerName();
        EXPECT_TRUE(std::regex_match(name, english)) << name;
        EXPECT_LE(TwoDigitSuffix(name), 98) << name;
    }
    // In a language other than English the two words give way to the localized word for "player",
    // here "Jugador", followed by the same kind of number.
    Settings::Language = "Spanish";
    Loc::LocalizationDictionary["player"] = "Jugador";
    for (int seed = 0; seed < 40; ++seed) {
        Random::InitState(seed);
        std::string name = Menus::GeneratePlayerName();
        EXPECT_TRUE(std::regex_match(name, std::regex("Jugador[1-9][0-9]"))) << name;
        EXPECT_LE(TwoDigitSuffix(name), 98) << name;
    }
    Loc::LocalizationDictionary.clear();
    Settings::Language = language;
}

TEST(ProfanityFilter, ListedWordsInCapitalsBecomeReplacementLettersCleanNamesStay) {
    const auto& words = Menus::ProfanityList();
    ASSERT_EQ(words.size(), 9u);
    Random::InitState(5);
    for (const std::string& word : words) {
        ASSERT_TRUE(std::regex_match(word, std::regex("[a-z]{4,7}"))) << word;
        // Puts three letters before the word and two after it, hence the length of word.size() +
        // 5: a replacement must keep the length. The capitals show that the search ignores case.
        std::string out = Menus::Profanity("Big" + text::ToUpperInvariant(word) + "Er");
        ASSERT_EQ(out.size(), word.size() + 5) << word;
        // A name with a listed word comes back in small letters throughout, including the parts
        // around the word. A clean name such as "GoodHive42" keeps its capitals.
        EXPECT_EQ(out.substr(0, 3), "big");
        EXPECT_EQ(out.substr(out.size() - 2), "er");
        // The replacement letters are drawn at random, so the seed above keeps this check
        // repeatable.
        EXPECT_EQ(out.find(word), std::string::npos) << out;
        for (char c : out.substr(3, word.size())) EXPECT_NE(std::string("fandrult").find(c), std::string::npos) << out;
    }
    EXPECT_EQ(Menus::Profanity("GoodHive42"), "GoodHive42");
    EXPECT_EQ(Menus::Profanity(""), "");
    LogCapture log;
    EXPECT_TRUE(Menus::LoadProfanityList("Data/NoSuchList").empty());
    EXPECT_TRUE(log.Contains(LogType::Error, "Data/NoSuchList"));
}

TEST_F(TextEntryTest, KeyboardRoutineFiltersAndCutsAPasteTo20) {
    Start();
    auto* holder = GameObject::Create("Entry");
    auto* target = holder->AddComponent<engine::Text>();
    auto* runner = holder->AddComponent<Runner>();
    int updates = 0;
    runner->StartCoroutine(menus->KeyboardEntry(target, 20, &Menus::KeyboardName, [&] { ++updates; }));
    // Holds right after StartCoroutine with no frame in between, so the routine runs up to its
    // first pause at once, opening the keyboard and reporting one update.
    ASSERT_TRUE(Menus::KeyboardIsOpen());
    EXPECT_EQ(updates, 1);  // the first look at the keyboard's text
    // Thirty letters arrive in one go, as a paste would; the filter raises the first, and the cut
    // leaves those from a to t.
    Menus::Keyboard->SetText("abcdefghijklmnopqrstuvwxyzabcd");
    Frames(1, 0.02f);
    EXPECT_EQ(target->text, "Abcdefghijklmnopqrst");
    // The shortened text is also written back to the keyboard. Otherwise the two would differ and
    // each frame would look like new typing.
    EXPECT_EQ(Menus::Keyboard->text(), target->text);
    EXPECT_EQ(updates, 2);
    Frames(1, 0.02f);
    EXPECT_EQ(updates, 2);  // nothing new typed

    TouchScreenKeyboard::ProcessFrame("\n", false);  // Return: done
    Frames(2, 0.02f);
    EXPECT_FALSE(Menus::KeyboardIsOpen());
    EXPECT_EQ(target->text, "Abcdefghijklmnopqrst");
    // The routine has to end by itself once the keyboard is done, leaving nothing running on its
    // owner.
    EXPECT_EQ(detail::Routines::CountRunning(runner), 0);

    // The framework's key buttons use the same target, filter and limit.
    target->text = "ann";
    // The keyboard is closed by now, so the buttons rely on what the routine set up earlier. "ann"
    // plus "e" passes through the name filter and becomes "Anne"; two deletions leave "An".
    menus->KeyboardAdd("e");
    EXPECT_EQ(target->text, "Anne");
    menus->KeyboardDelete();
    menus->KeyboardDelete();
    EXPECT_EQ(target->text, "An");
}

TEST_F(TextEntryTest, FrameworkLevelCurveInFloatingPoint) {
    Start();
    struct Case {
        int function, level, cost;
    };
    // The first number selects the curve, the second is the level and the third is the experience
    // needed to complete it. Costs are whole numbers although the curve is worked out in floating
    // point, so a change in rounding would show up here.
    for (Case c : {Case{0, 1, 100}, Case{0, 2, 119}, Case{0, 50, 52500}, Case{0, 99, 200000}, Case{1, 0, 0},
                   Case{1, 1, 150}, Case{1, 2, 439}}) {
        menus->ExperienceFunction = c.function;
        EXPECT_EQ(menus->ExperienceForCompletingLevel(c.level), c.cost) << c.function << " " << c.level;
    }
    menus->ExperienceFunction = 0;
    EXPECT_EQ(menus->Level(), 1);
    EXPECT_EQ(menus->AddExperience(100), 100);
    // Completing level 1 costs exactly 100, so reaching the cost is enough to gain the level, and
    // progress starts again from 0.
    EXPECT_EQ(menus->Level(), 2);
    EXPECT_EQ(menus->TotalExperienceAtLevel(2), 100);
    EXPECT_FLOAT_EQ(menus->Progress(), 0);
    menus->AddExperience(60);
    // Progress counts from the start of the current level: 160 in total less the 100 for level 1
    // leaves 60 of the 119 that level 2 costs.
    EXPECT_FLOAT_EQ(menus->Progress(), 60.0f / 119);
    EXPECT_EQ(Saver::GetInt(Menus::kExperienceKey), 160);
    // A single message, because the second addition stays within level 2.
    EXPECT_EQ(probe()->heard, std::vector<std::string>{"GainedLevel:2"});
    // 2^30 still fits an int and goes far past the curve: the level stops at kMaxLevel and
    // progress reads as full, not as a share of a further level.
    Menus::SetExperience(1 << 30);
    EXPECT_EQ(menus->Level(), menus->kMaxLevel);
    EXPECT_FLOAT_EQ(menus->Progress(), 1);
}
