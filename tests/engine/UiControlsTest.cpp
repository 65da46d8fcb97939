/*
 * Drives input fields, sliders, toggles and buttons with setter calls and injected input, then
 * checks their values, the events they report and how they look. The tests build controls under a
 * canvas from the fixture, and injected touches, keys and text take effect when Frame or Frames
 * runs. Listeners append to local lists, so an expectation pins the exact sequence of events and
 * not just the last value. Where a later phase has its own exact list, the recorded one is cleared
 * first.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/core/Text.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

using namespace engine;

using UiControlsTest = UiTest;

namespace {
// Holds the control under test, its label and what the three events delivered, in order of
// arrival. It is filled by a braced list, so the member order must match the one used there.
struct Field {
    InputField* field;
    Text* label;
    std::vector<std::string> changes;
    std::vector<std::string> ends;
    std::vector<std::string> submits;
};
}  // namespace

TEST_F(UiControlsTest, InputFieldReportsEveryChangeTypedOrSetAndKeepsItsLimit) {
    GameObject* canvas = MakeCanvas("UI");
    Image* box = MakeBox("LoginBox", canvas, {100, 100}, {300, 50});
    // Anchors from corner to corner with a zero size delta stretch the label over the whole 300 x
    // 50 box.
    GameObject* labelGo = MakeRect("LoginText", box->gameObject(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    Field f{box->gameObject()->AddComponent<InputField>(), labelGo->AddComponent<Text>(), {}, {}, {}};
    f.field->textComponent = f.label;
    f.field->characterLimit = 6;
    f.field->onValueChanged.AddListener([&](const std::string& t) { f.changes.push_back(t); });
    f.field->onEndEdit.AddListener([&](const std::string& t) { f.ends.push_back(t); });
    f.field->onSubmit.AddListener([&](const std::string& t) { f.submits.push_back(t); });
    // Covers x 800 to 900 and y 100 to 200, so the later tap at (850, 150) lands on a graphic that
    // is not the field.
    MakeBox("Elsewhere", canvas, {800, 100}, {100, 100});
    Frame();

    // Code sets fire too, but only on a change, and obey the limit.
    f.field->SetText("Bob");
    f.field->SetText("Bob");
    // Nine characters against a limit of six: the text is cut to "Robert" before it is stored, and
    // the event carries the cut text.
    f.field->SetText("Robertson");
    EXPECT_EQ(f.changes, (std::vector<std::string>{"Bob", "Robert"}));
    EXPECT_EQ(f.label->text, "Robert");
    // Empties the field for the typing phase without adding a third entry to the changes.
    f.field->SetTextWithoutNotify("");
    EXPECT_EQ(f.changes.size(), 2u);

    // Tapping the field focuses it; typing fires per character, up to the limit.
    Input::InjectTap(Centre(box->gameObject()));
    // Two frames let the whole tap go through before the focus is checked.
    Frames(2, 1.0f / 60.0f);
    ASSERT_TRUE(f.field->isFocused());
    EXPECT_TRUE(Input::textInputWanted());
    f.changes.clear();
    // Text, Backspace and more text are queued for one frame and must be handled in that order.
    // "ab" shrinks to "a", "cdefg" brings it to six characters, and "h" is dropped without an
    // event.
    Input::InjectText("ab");
    Input::InjectKey(KeyCode::Backspace, true);
    Input::InjectText("cdefgh");
    Frame();
    EXPECT_EQ(f.changes, (std::vector<std::string>{"a", "ab", "a", "ac", "acd", "acde", "acdef", "acdefg"}));
    EXPECT_EQ(f.field->text(), "acdefg");

    // Return submits and ends the edit.
    Input::InjectKey(KeyCode::Return, true);
    Frame();
    EXPECT_EQ(f.submits, std::vector<std::string>{"acdefg"});
    EXPECT_EQ(f.ends, std::vector<std::string>{"acdefg"});
    EXPECT_FALSE(f.field->isFocused());
    Input::InjectText("zz");
    Frame();
    EXPECT_EQ(f.field->text(), "acdefg");  // no typing without focus

    // Focus again by tapping, then a press elsewhere ends the edit.
    Input::InjectKey(KeyCode::Return, false);
    Input::InjectTap(Centre(box->gameObject()));
    Frames(2, 1.0f / 60.0f);
    ASSERT_TRUE(f.field->isFocused());
    Input::InjectTap({850, 150});
    Frames(2, 1.0f / 60.0f);
    EXPECT_FALSE(f.field->isFocused());
    // Return gave the first end of edit and the press elsewhere the second.
    EXPECT_EQ(f.ends.size(), 2u);
    EXPECT_FALSE(Input::textInputWanted());
}

// The handler calls SetText from inside SetText's own event. That ends because setting an equal
// text fires nothing; without this rule the two would call each other for ever.
TEST_F(UiControlsTest, AFilterListenerThatRewritesTheTextSettlesAtOnce) {
    GameObject* canvas = MakeCanvas("UI");
    auto* field = MakeBox("Name", canvas, {0, 0}, {200, 40})->gameObject()->AddComponent<InputField>();
    int calls = 0;
    // As a name filter does: the change handler writes back the filtered text.
    field->onValueChanged.AddListener([&](const std::string&) {
        ++calls;
        // Reads the field and not the argument, so the new text must already be stored when the
        // event fires.
        field->SetText(text::ToUpperInvariant(field->text()));
    });
    field->SetText("ab");
    EXPECT_EQ(field->text(), "AB");
    EXPECT_EQ(calls, 2);  // "ab", then "AB"; the second write changes nothing
    // Gives the field focus without a tap. The typed "c" goes after "AB", and the handler turns
    // "ABc" into "ABC".
    field->ActivateInputField();
    Input::InjectText("c");
    Frame();
    EXPECT_EQ(field->text(), "ABC");
}

TEST_F(UiControlsTest, InputFieldContentTypesFilterTypedAndSetText) {
    // The same input goes through SetText and through typing, and both must give the same result.
    struct Case {
        InputField::ContentType type;
        const char* typed;
        const char* want;
    };
    using T = InputField::ContentType;
    // What is kept can depend on what came before. A minus counts at the front, so "-12-3a4" gives
    // "-1234"; a second decimal point or a second @ is dropped, as is a dot right after a dot.
    // Name also changes case and drops the second of two spaces, while Alphanumeric refuses the
    // accented letter that Standard keeps.
    const Case cases[] = {
        {T::Standard, "a b\t\x01\xC3\xA9", "a b\xC3\xA9"},
        {T::IntegerNumber, "-12-3a4", "-1234"},
        {T::DecimalNumber, "3.1.4x", "3.14"},
        {T::Alphanumeric, "ab_1 \xC3\xA9!", "ab1"},
        {T::Name, "jOHN  o'neil", "John O'neil"},
        {T::EmailAddress, "me@@x..y", "me@x.y"},
        {T::Pin, "12ab34", "1234"},
    };
    GameObject* canvas = MakeCanvas("UI");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto* field = MakeBox("F", canvas, {0, 0}, {200, 40})->gameObject()->AddComponent<InputField>();
        field->contentType = c.type;
        field->SetText(c.typed);
        EXPECT_EQ(field->text(), c.want);
        // Typing adds to what is there, so the field has to be empty before the second route.
        field->SetText("");
        field->ActivateInputField();
        Input::InjectText(c.typed);
        Frame();
        EXPECT_EQ(field->text(), c.want);
        // Earlier fields stay on the canvas, so the edit is ended before the next case's field
        // asks for typing.
        field->DeactivateInputField();
    }
}

TEST_F(UiControlsTest, SliderClampsRoundsAndReportsChangesFromCodeAndDrag) {
    GameObject* canvas = MakeCanvas("UI");
    // The bar covers x 100 to 300. With a range of 0 to 10, a finger at x stands for (x - 100) /
    // 200 * 10.
    GameObject* bar = MakeRect("Volume", canvas, {0, 0}, {0, 0}, {0, 0}, {100, 100}, {200, 20});
    // Pointers hit graphics, so the bar needs an image to be pressed.
    bar->AddComponent<Image>();
    auto* slider = bar->AddComponent<Slider>();
    GameObject* area = MakeRect("Area", bar, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    GameObject* fill = MakeRect("Fill", area, {0, 0}, {0, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    slider->fillRect = static_cast<RectTransform*>(fill->transform());
    std::vector<float> changes;
    slider->onValueChanged.AddListener([&](float v) { changes.push_back(v); });
    // The maximum comes first, as the values below are clamped to it: 42 becomes 10.
    slider->SetMaxValue(10);
    slider->SetValue(2.5f);
    slider->SetValue(2.5f);
    slider->SetValue(42);
    slider->SetWholeNumbers(true);  // 10 stays 10
    slider->SetValue(3.4f);
    slider->SetValueWithoutNotify(7);
    // The repeated 2.5 and the switch to whole numbers change nothing and so report nothing; 3.4
    // arrives as 3, and the silent 7 is missing.
    EXPECT_EQ(changes, (std::vector<float>{2.5f, 10, 3}));
    EXPECT_FLOAT_EQ(slider->value(), 7);
    // The slider shows its value through the fill's right anchor, 7 / 10 = 0.7, and a silent set
    // moves it too.
    EXPECT_FLOAT_EQ(static_cast<RectTransform*>(fill->transform())->anchorMax().x, 0.7f);

    // A press at a quarter of the bar jumps there (2.5, rounded half to even); dragging
    // follows the finger at once, without a drag threshold.
    changes.clear();
    Input::InjectTouch(0, {150, 110}, true);
    Frame();
    EXPECT_FLOAT_EQ(slider->value(), 2);
    // (260 - 100) / 200 * 10 = 8.
    Input::InjectTouch(0, {260, 110}, true);
    Frame();
    EXPECT_FLOAT_EQ(slider->value(), 8);
    // The bar ends at x 300, so a release that still moved the handle would give 10.
    Input::InjectTouch(0, {500, 110}, false);
    Frame();
    EXPECT_FLOAT_EQ(slider->value(), 8);  // releasing past the end does not move it
    EXPECT_EQ(changes, (std::vector<float>{2, 8}));
}

TEST_F(UiControlsTest, TogglesSwitchAndGroupsKeepOneOn) {
    GameObject* canvas = MakeCanvas("UI");
    auto* group = canvas->AddComponent<ToggleGroup>();
    std::vector<Toggle*> toggles;
    std::vector<std::vector<bool>> events(3);
    for (int i = 0; i < 3; ++i) {
        // The boxes start at x 100, 250 and 400 and are 100 wide, so a tap at one centre cannot
        // touch its neighbour.
        Image* img = MakeBox("T" + std::to_string(i), canvas, {100.0f + 150 * i, 100}, {100, 100});
        auto* t = img->gameObject()->AddComponent<Toggle>();
        // The state is set before the toggle joins the group and before it has a listener. The
        // group then starts with one toggle on, and the setup leaves the event lists empty.
        t->SetIsOnWithoutNotify(i == 0);
        t->SetGroup(group);
        // The index is captured by value because the loop variable is gone when the event fires.
        t->onValueChanged.AddListener([&events, i](bool on) { events[static_cast<size_t>(i)].push_back(on); });
        toggles.push_back(t);
    }
    Frame();
    auto tap = [&](int i) {
        Input::InjectTap(Centre(toggles[static_cast<size_t>(i)]->gameObject()));
        Frames(2, 1.0f / 60.0f);
    };
    // Turning one toggle on makes the group turn the other off, and that one reports its own
    // change.
    tap(1);
    EXPECT_TRUE(toggles[1]->isOn());
    EXPECT_FALSE(toggles[0]->isOn());
    EXPECT_EQ(events[0], std::vector<bool>{false});
    EXPECT_EQ(events[1], std::vector<bool>{true});
    tap(1);  // the last one on stays on
    EXPECT_TRUE(toggles[1]->isOn());
    EXPECT_EQ(events[1], std::vector<bool>{true});
    group->allowSwitchOff = true;
    tap(1);
    EXPECT_FALSE(toggles[1]->isOn());
    EXPECT_TRUE(group->ActiveToggles().empty());

    // Outside a group a toggle just flips, and its checkmark fades with it.
    Image* check = MakeBox("Check", canvas, {800, 100}, {20, 20});
    auto* solo = MakeBox("Solo", canvas, {800, 300}, {100, 100})->gameObject()->AddComponent<Toggle>();
    solo->graphic = check;
    // With no transition the alpha jumps, so it can be checked right after SetIsOn without running
    // a frame.
    solo->toggleTransition = Toggle::ToggleTransition::None;
    solo->SetIsOn(false);
    EXPECT_FLOAT_EQ(check->tintColor().a, 0);
    Input::InjectTap(Centre(solo->gameObject()));
    Frames(2, 1.0f / 60.0f);
    EXPECT_TRUE(solo->isOn());
    EXPECT_FLOAT_EQ(check->tintColor().a, 1);
}

namespace {
// A control drawing its states its own way, as a multi-part button does.
struct RecordingButton : Button {
    std::vector<SelectionState> states;
    // Records every transition but passes on just the gradual ones, so an instant change is noted
    // without being drawn.
    void DoStateTransition(SelectionState state, bool instant) override {
        states.push_back(state);
        if (!instant) Button::DoStateTransition(state, instant);
    }
};
}  // namespace

TEST_F(UiControlsTest, StateTransitionsTintOnUnscaledTimeSwapSpritesAndCanBeOverridden) {
    GameObject* canvas = MakeCanvas("UI");
    Image* img = MakeBox("B", canvas, {100, 100}, {100, 100});
    auto* button = img->gameObject()->AddComponent<RecordingButton>();
    button->colors.pressedColor = Color(0.5f, 0.5f, 0.5f, 1);
    // The multiplier applies to alpha as well and nothing is clamped: 0.5 * 1.5 = 0.75 and 1 * 1.5
    // = 1.5.
    button->colors.colorMultiplier = 1.5f;
    button->colors.fadeDuration = 0.2f;
    Frame();
    Time::timeScale = 0;  // paused game: interface fades still run
    Input::InjectTouch(0, {150, 150}, true);
    Frame();
    EXPECT_EQ(button->states.back(), Selectable::SelectionState::Pressed);
    EXPECT_TRUE(img->IsFading());
    // 15 frames of 1/60 s make 0.25 s, past the 0.2 s fade, while the single frame before was
    // still inside it.
    Frames(15, 1.0f / 60.0f);
    EXPECT_FALSE(img->IsFading());
    EXPECT_EQ(img->tintColor(), Color(0.75f, 0.75f, 0.75f, 1.5f));
    EXPECT_EQ(img->color, Color::white());  // the tint never touches the colour

    // The new state is recorded during the call itself, so no frame is needed.
    button->SetInteractable(false);
    EXPECT_EQ(button->states.back(), Selectable::SelectionState::Disabled);

    // Sprite swap shows the state's sprite and nothing else.
    auto tex = std::make_shared<Texture2D>(4, 4);
    auto pressed = Sprite::Create(tex, Rect(0, 0, 4, 4), {0.5f, 0.5f});
    Image* plain = MakeBox("S", canvas, {400, 100}, {100, 100});
    auto* swap = plain->gameObject()->AddComponent<Button>();
    swap->transition = Selectable::Transition::SpriteSwap;
    swap->spriteState.pressedSprite = pressed;
    Frame();
    // Finger 0 is still down on the first button, so this press uses another finger.
    Input::InjectTouch(1, {450, 150}, true);
    Frame();
    EXPECT_EQ(plain->activeSprite(), pressed);
    EXPECT_EQ(plain->tintColor(), Color::white());
    Input::InjectTouch(1, {450, 150}, false);
    Frame();
    // The image has no sprite of its own, so ending the swap leaves none.
    EXPECT_EQ(plain->activeSprite(), nullptr);
}

TEST_F(UiControlsTest, ASetTextIsCheckedInOnePassAndNotPastAFullField) {
    GameObject* canvas = MakeCanvas("UI");
    auto* field = MakeBox("F", canvas, {0, 0}, {200, 40})->gameObject()->AddComponent<InputField>();
    field->characterLimit = 6;
    std::vector<std::string> seen;
    // Returns the character to keep, or 0 to drop it. The position counts characters and not
    // bytes: after the two-byte accented letter it goes from 1 to 2.
    field->onValidateInput = [&](const std::string& t, int pos, char32_t c) -> char32_t {
        seen.push_back(t + "|" + std::to_string(pos));
        return c == 'x' ? 0 : c;
    };
    // A pasted wall of text: the listener sees the text so far, and nothing after the sixth unit.
    field->SetText("ax\xC3\xA9" + std::string(100000, 'b'));
    // The literal is split because a "b" right after \xA9 would be read as another hex digit.
    EXPECT_EQ(field->text(), "a\xC3\xA9" "bbbb");
    // "a|1" appears twice: once for the refused "x", which takes no room, and once for the
    // accented letter that follows it.
    EXPECT_EQ(seen, (std::vector<std::string>{"|0", "a|1", "a|1", "a\xC3\xA9|2", "a\xC3\xA9" "b|3",
                                              "a\xC3\xA9" "bb|4", "a\xC3\xA9" "bbb|5"}));
}
