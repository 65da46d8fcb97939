#pragma once
// A text entry field. Selecting it (a press on it, Select, ActivateInputField) gives it the
// focus; while focused it takes the frame's typing (Input::inputString: characters, '\b'
// deletes before the caret, '\n' submits a single-line field) and the Delete, arrow, Home,
// End and Escape keys. Every change of the text runs onValueChanged, also a change by code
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
    bool multiLine() const { return lineType != LineType::SingleLine; }

    void ActivateInputField();
    void DeactivateInputField();

    void OnPointerClick(PointerEventData& e) override;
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
    char32_t Validate(const std::u32string& text, int pos, char32_t c) const;
    // Filter and limit applied to one character; 0 when it is dropped.
    char32_t Accept(const std::u32string& text, int pos, char32_t c) const;
    void Changed(bool sendCallback);
    void UpdateLabel();

    std::string text_;
    std::string originalText_;
    int caret_ = 0;
    bool focused_ = false;
    bool wasCanceled_ = false;
};
BLOCKBOUT_ENUM_FIELD(InputField::ContentType, "Standard", "Autocorrected", "IntegerNumber", "DecimalNumber",
                     "Alphanumeric", "Name", "EmailAddress", "Password", "Pin", "Custom");
BLOCKBOUT_ENUM_FIELD(InputField::LineType, "SingleLine", "MultiLineSubmit", "MultiLineNewline");
BLOCKBOUT_ENUM_FIELD(InputField::CharacterValidation, "None", "Integer", "Decimal", "Alphanumeric", "Name",
                     "EmailAddress");

}  // namespace engine
