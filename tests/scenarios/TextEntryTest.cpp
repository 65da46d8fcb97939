// The name dialog's field edited the way a desktop player edits it: keys, clicks and typing,
// with the caret and the selection drawn where the editing goes.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

namespace {

// Each test gets a new game with the name dialog open and its field focused, so it can type at
// once. The field and label pointers belong to that game and are valid for the one test.
class TextEntryTest : public ::testing::Test {
protected:
    // A failed assertion here also keeps the test body from running, so the tests use the pointers
    // without checking them again.
    void SetUp() override {
        ASSERT_TRUE(game.StepUntil([&] { return game.IsShown("Login"); }, 10));
        GameObject* box = game.Find("LoginBox");
        ASSERT_NE(box, nullptr);
        field = box->GetComponent<InputField>();
        ASSERT_NE(field, nullptr);
        label = field->textComponent.get();
        ASSERT_NE(label, nullptr);
        ASSERT_TRUE(field->isFocused());
    }
    // The held key goes down before the press and comes up only after a frame has run, so that
    // frame sees both together. The last frame takes in the release before the next key.
    void Key(KeyCode key, KeyCode held = KeyCode::None) {
        if (held != KeyCode::None) Input::InjectKey(held, true);
        Input::InjectKeyPress(key);
        game.Step();
        if (held != KeyCode::None) Input::InjectKey(held, false);
        game.Step();
    }
    void Type(const std::string& typed) {
        Input::InjectText(typed);
        game.Step();
    }
    // Looks at direct children only and gives null when there is no match, so the caret and the
    // selection must already have been created under the label.
    GameObject* Drawn(const std::string& name) const {
        for (Transform* child : label->transform()->children())
            if (child->gameObject()->name == name) return child->gameObject();
        return nullptr;
    }
    Rect ScreenRectOf(GameObject* go) const { return dynamic_cast<RectTransform*>(go->transform())->GetScreenRect(); }
    // The screen x of a point of the label's local space.
    float ScreenX(float localX) const {
        auto* rt = dynamic_cast<RectTransform*>(label->transform());
        Rect local = rt->rect(), screen = rt->GetScreenRect();
        // Scales the distance from the label's left edge. With a local rect from -100, 200 wide,
        // shown from 50 at 400 wide, local 0 gives 50 + 100 * 400 / 200 = 250.
        return screen.xMin() + (localX - local.xMin()) * screen.width / local.width;
    }

    GameHarness game;
    InputField* field = nullptr;
    engine::Text* label = nullptr;
};

// One continuous editing session: each step starts from the text and caret the step before left
// behind, so the order of the keys matters.
TEST_F(TextEntryTest, KeysMoveTheCaretSelectAndReplaceWithinTheNameRules) {
    const std::string generated = field->text();
    ASSERT_FALSE(generated.empty());
    EXPECT_EQ(field->caretPosition(), static_cast<int>(generated.size()));

    // Ctrl+A and typing replace the generated name at once.
    Key(KeyCode::A, KeyCode::LeftControl);
    EXPECT_TRUE(field->hasSelection());
    EXPECT_EQ(field->selectedText(), generated);
    EXPECT_EQ(field->text(), generated);  // the shortcut types nothing
    Type("bob");
    EXPECT_EQ(field->text(), "Bob");  // the name filter still capitalises
    EXPECT_FALSE(field->hasSelection());
    EXPECT_EQ(field->caretPosition(), 3);

    // Edits in the middle keep the caret where the editing is, whatever the filter rewrites.
    Key(KeyCode::Home);
    EXPECT_EQ(field->caretPosition(), 0);
    // Removes the "B" and leaves "ob", which the filter turns into "Ob". The caret must stay at 0
    // although the text was rewritten.
    Key(KeyCode::Delete);
    EXPECT_EQ(field->text(), "Ob");
    EXPECT_EQ(field->caretPosition(), 0);
    Key(KeyCode::End);
    Key(KeyCode::LeftArrow);
    Type("x");
    EXPECT_EQ(field->text(), "Oxb");
    EXPECT_EQ(field->caretPosition(), 2);
    Key(KeyCode::Home, KeyCode::LeftShift);
    EXPECT_EQ(field->selectedText(), "Ox");
    Key(KeyCode::RightArrow);  // collapses to the selection's end
    EXPECT_FALSE(field->hasSelection());
    EXPECT_EQ(field->caretPosition(), 2);
    // Two steps left from 2 select "Ox". The backspace, which arrives as a typed character,
    // removes the selection as a whole, and the "b" that remains is capitalised.
    Key(KeyCode::LeftArrow, KeyCode::LeftShift);
    Key(KeyCode::LeftArrow, KeyCode::LeftShift);
    Type("\b");
    EXPECT_EQ(field->text(), "B");
    EXPECT_EQ(field->caretPosition(), 0);

    // The character limit counts what is left once the selection is gone.
    Key(KeyCode::A, KeyCode::LeftControl);
    // Only 20 of the 26 letters fit. The selected "B" gives up its place first, or just 19 would.
    Type("abcdefghijklmnopqrstuvwxyz");
    const std::string full = field->text();
    EXPECT_EQ(full.size(), 20u);
    Key(KeyCode::End);
    Type("q");
    EXPECT_EQ(field->text(), full);
    // Selecting the last character frees one place in the full field, so the same "q" that was
    // refused a moment ago now replaces it.
    Key(KeyCode::LeftArrow, KeyCode::LeftShift);
    Type("q");
    EXPECT_EQ(field->text(), full.substr(0, 19) + "q");
}

TEST_F(TextEntryTest, TheCaretBlinksAtTheEditAndTheSelectionCoversTheSelectedText) {
    // One frame for the field to draw its caret and selection before they are looked up.
    game.Step();
    GameObject* caret = Drawn("Caret");
    GameObject* selection = Drawn("Selection");
    ASSERT_NE(caret, nullptr);
    ASSERT_NE(selection, nullptr);
    EXPECT_FALSE(selection->activeSelf());
    // Shown, then hidden, then shown again within a second and a half.
    bool shown = false, hidden = false;
    for (int i = 0; i < 90; ++i) {
        game.Step();
        (caret->activeSelf() ? shown : hidden) = true;
    }
    EXPECT_TRUE(shown);
    EXPECT_TRUE(hidden);
    // A key shows it at once, at the end of the text.
    Key(KeyCode::End);
    ASSERT_TRUE(caret->activeSelf());
    const auto& glyphs = label->layout().glyphs;
    ASSERT_FALSE(glyphs.empty());
    // The text ends where the last glyph starts plus its advance, in the label's own space, so it
    // is converted before being compared with the screen.
    float textEnd = ScreenX(glyphs.back().origin.x + glyphs.back().metrics.advance);
    EXPECT_NEAR(ScreenRectOf(caret).center().x, textEnd, 3);
    Key(KeyCode::Home);
    EXPECT_NEAR(ScreenRectOf(caret).center().x, ScreenX(glyphs.front().origin.x), 3);
    EXPECT_GT(ScreenRectOf(caret).height, 10);

    Key(KeyCode::A, KeyCode::LeftControl);
    ASSERT_TRUE(selection->activeSelf());
    // The caret and the selection are not shown together.
    EXPECT_FALSE(caret->activeSelf());
    Rect covered = ScreenRectOf(selection);
    EXPECT_NEAR(covered.xMin(), ScreenX(glyphs.front().origin.x), 2);
    EXPECT_NEAR(covered.xMax(), textEnd, 2);

    // Leaving the field takes both away.
    Key(KeyCode::Escape);
    EXPECT_FALSE(field->isFocused());
    EXPECT_FALSE(caret->activeSelf());
    EXPECT_FALSE(selection->activeSelf());
}

TEST_F(TextEntryTest, AClickPutsTheCaretAtTheNearestCharacterBoundary) {
    const int length = static_cast<int>(text::CodePoints(field->text()).size());
    // The cases below index glyph 5, so the name needs at least six characters.
    ASSERT_GE(length, 6);
    const auto& glyphs = label->layout().glyphs;
    Rect box = ScreenRectOf(label->gameObject());
    const float y = box.center().y;
    struct Case {
        float x;
        int caret;
    };
    // Clicks one pixel inside a boundary: just right of glyph 5's start gives 5, and just left of
    // glyph 2's end gives 3, the boundary after it. The label's own edges give the start and the
    // end of the text.
    const Case cases[] = {
        {box.xMin() + 1, 0},
        {ScreenX(glyphs[5].origin.x) + 1, 5},
        {ScreenX(glyphs[2].origin.x + glyphs[2].metrics.advance) - 1, 3},
        {box.xMax() - 1, length},
    };
    for (const Case& c : cases) {
        game.Tap({c.x, y});
        EXPECT_TRUE(field->isFocused());
        EXPECT_EQ(field->caretPosition(), c.caret) << c.x;
        EXPECT_FALSE(field->hasSelection());
    }
}

// Two letters are too few, so the first Return leaves the dialog open and the field focused. The
// next letters then continue the same name, and the second Return saves "Bobby" and closes the
// dialog.
TEST_F(TextEntryTest, ReturnSubmitsANameTheButtonWouldTakeAndKeepsTypingOtherwise) {
    Key(KeyCode::A, KeyCode::LeftControl);
    Type("Bo");
    Key(KeyCode::Return);
    EXPECT_TRUE(game.IsShown("Login"));
    EXPECT_TRUE(field->isFocused());
    Type("bby");
    Key(KeyCode::Return);
    EXPECT_FALSE(game.IsShown("Login"));
    EXPECT_EQ(Saver::Get("PlayerName"), "Bobby");
}

}  // namespace
