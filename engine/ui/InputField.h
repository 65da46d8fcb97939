#pragma once
// A text entry field. Selecting it (a press on it, Select, ActivateInputField) gives it the
// focus; while focused it takes the frame's typing (Input::inputString: characters, '\b'
// deletes before the caret, '\n' submits a single-line field) and the Delete, arrow, Home,
// End and Escape keys; Shift with an arrow, Home or End extends the selection, Ctrl+A (or
// Command+A) selects everything, and typing, Backspace or Delete replace the selection. A press
// on the focused field puts the caret at the nearest character boundary. While focused it draws
// a blinking caret and the selection over its text component ("Caret" and "Selection" children
// of that object). Every change of the text runs onValueChanged, also a change by code
// (SetText); losing the focus runs onEndEdit, and Return in a field that does not take new
// lines runs onSubmit first. The character limit (UTF-16 code units, 0 for none) and the
// content type's filter apply to typed and to set text alike.
#include <functional>
#include <string>

#include "engine/ui/EnumFields.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Text;

class InputField : public Selectable, public IPointerClickHandler, public IUpdateSelectedHandler {
public:
    enum class ContentType {
        Standard,
        Autocorrected,
        IntegerNumber,
        DecimalNumber,
        Alphanumeric,
        Name,
        EmailAddress,
        Password,
        Pin,
        Custom,
    };
    enum class LineType { SingleLine, MultiLineSubmit, MultiLineNewline };
    enum class CharacterValidation { None, Integer, Decimal, Alphanumeric, Name, EmailAddress };

    // Shows the text (or asterisks for passwords and pins).
    Ref<Text> textComponent;
    // Shown while the text is empty.
    Ref<Graphic> placeholder;
    ContentType contentType = ContentType::Standard;
    // Used when contentType is Custom.
    CharacterValidation characterValidation = CharacterValidation::None;
    LineType lineType = LineType::SingleLine;
    int characterLimit = 0;
    bool readOnly = false;
    char32_t asteriskChar = '*';
    float caretBlinkRate = 0.85f;
    // Decides each typed or set character: the character to insert, or 0 to drop it.
    std::function<char32_t(const std::string& text, int position, char32_t c)> onValidateInput;

    UIEvent<const std::string&> onValueChanged;
    UIEvent<const std::string&> onEndEdit;
    UIEvent<const std::string&> onSubmit;

    const std::string& text() const { return text_; }
    void SetText(const std::string& value) { SetTextInternal(value, true); }
    void SetTextWithoutNotify(const std::string& value) { SetTextInternal(value, false); }

    bool isFocused() const { return focused_; }
    bool wasCanceled() const { return wasCanceled_; }
    // In code points from the start of the text.
    int caretPosition() const { return caret_; }
    void SetCaretPosition(int position);
    // The selection runs from its anchor to the caret (either way round); empty when they meet.
    int selectionAnchorPosition() const { return anchor_; }
    bool hasSelection() const { return anchor_ != caret_; }
    std::string selectedText() const;
    void SelectAll();
    // Whether the blinking caret is showing in this frame.
    bool caretVisible() const;
    bool multiLine() const { return lineType != LineType::SingleLine; }

    void ActivateInputField();
    void DeactivateInputField();

    void OnPointerClick(PointerEventData& e) override;
    void OnPointerDown(PointerEventData& e) override;
    void LateUpdate() override;
    void OnSelect() override;
    void OnDeselect() override;
    void OnUpdateSelected() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Fields(FieldIO& io) override;

private:
    void SetTextInternal(const std::string& value, bool sendCallback);
    CharacterValidation validation() const;
    // A text that characters are checked against, with what the rules ask of it (its length
    // in UTF-16 units, whether it holds a sign, a point, an at or an apostrophe) kept as it
    // grows, so that a whole set or pasted text is checked in one pass.
    struct Typed {
        std::u32string cps;
        std::string utf8;
        int units = 0;
        bool minus = false, dot = false, at = false, apostrophe = false;
        Typed() = default;
        explicit Typed(std::u32string text);
        void Append(char32_t c);
    };
    char32_t Validate(const Typed& text, int pos, char32_t c) const;
    // Filter and limit applied to one character; 0 when it is dropped.
    char32_t Accept(const Typed& text, int pos, char32_t c) const;
    void Changed(bool sendCallback);
    void UpdateLabel();
    // Removes the selected code points from `t`; false when nothing was selected.
    bool EraseSelection(std::u32string& t);
    void MoveCaret(int position, bool extend);
    // The code point boundary nearest to a point in the text component's local space.
    int BoundaryAt(Vector2 local) const;
    // Places (or hides) the caret and selection pictures.
    void UpdateCaretAndSelection();

    std::string text_;
    std::string originalText_;
    int caret_ = 0;
    int anchor_ = 0;
    float blinkStart_ = 0;
    Ref<GameObject> caretObject_;
    Ref<GameObject> selectionObject_;
    bool focused_ = false;
    bool wasCanceled_ = false;
};
BLOCKBOUT_ENUM_FIELD(InputField::ContentType, "Standard", "Autocorrected", "IntegerNumber", "DecimalNumber",
                     "Alphanumeric", "Name", "EmailAddress", "Password", "Pin", "Custom");
BLOCKBOUT_ENUM_FIELD(InputField::LineType, "SingleLine", "MultiLineSubmit", "MultiLineNewline");
BLOCKBOUT_ENUM_FIELD(InputField::CharacterValidation, "None", "Integer", "Decimal", "Alphanumeric", "Name",
                     "EmailAddress");

}  // namespace engine
