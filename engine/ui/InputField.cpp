#include "engine/ui/InputField.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/Scene.h"
#include "engine/core/Text.h"
#include "engine/input/Input.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"

namespace engine {

BLOCKBOUT_COMPONENT(InputField);

namespace {
std::u32string Decode(std::string_view s) {
    auto cps = text::CodePoints(s);
    return {cps.begin(), cps.end()};
}

std::string Encode(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) out += text::FromCodePoint(c);
    return out;
}

int Utf16Units(const std::u32string& s) {
    int n = 0;
    for (char32_t c : s) n += c > 0xFFFF ? 2 : 1;
    return n;
}

bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }

char32_t Upper(char32_t c) {
    auto s = text::ToUpperInvariant(text::FromCodePoint(c));
    auto cps = text::CodePoints(s);
    return cps.size() == 1 ? cps[0] : c;
}

char32_t Lower(char32_t c) {
    auto s = text::ToLowerInvariant(text::FromCodePoint(c));
    auto cps = text::CodePoints(s);
    return cps.size() == 1 ? cps[0] : c;
}
}  // namespace

InputField::CharacterValidation InputField::validation() const {
    switch (contentType) {
        case ContentType::IntegerNumber:
        case ContentType::Pin: return CharacterValidation::Integer;
        case ContentType::DecimalNumber: return CharacterValidation::Decimal;
        case ContentType::Alphanumeric: return CharacterValidation::Alphanumeric;
        case ContentType::Name: return CharacterValidation::Name;
        case ContentType::EmailAddress: return CharacterValidation::EmailAddress;
        case ContentType::Custom: return characterValidation;
        default: return CharacterValidation::None;
    }
}

char32_t InputField::Validate(const std::u32string& t, int pos, char32_t c) const {
    const bool atStart = pos == 0;
    switch (validation()) {
        case CharacterValidation::None: return c;
        case CharacterValidation::Integer:
            if (IsAsciiDigit(c)) return (t.size() > 0 && t[0] == '-' && atStart) ? 0 : c;
            if (c == '-' && atStart && t.find('-') == std::u32string::npos) return c;
            return 0;
        case CharacterValidation::Decimal:
            if (IsAsciiDigit(c)) return (t.size() > 0 && t[0] == '-' && atStart) ? 0 : c;
            if (c == '.' && t.find('.') == std::u32string::npos && !(atStart && !t.empty() && t[0] == '-')) return c;
            if (c == '-' && atStart && t.find('-') == std::u32string::npos) return c;
            return 0;
        case CharacterValidation::Alphanumeric: return (IsAsciiLetter(c) || IsAsciiDigit(c)) ? c : 0;
        case CharacterValidation::Name: {
            char32_t prev = pos > 0 && pos <= static_cast<int>(t.size()) ? t[static_cast<size_t>(pos - 1)] : U' ';
            // Words start with a capital; after an apostrophe the letter stays as typed.
            if (text::IsLetter(c)) {
                if (pos == 0 || prev == ' ') return Upper(c);
                return prev == '\'' ? c : Lower(c);
            }
            if (c == ' ') return (pos > 0 && prev != ' ' && prev != '\'') ? c : 0;
            if (c == '\'') return (pos > 0 && prev != ' ' && prev != '\'' && t.find('\'') == std::u32string::npos) ? c : 0;
            return 0;
        }
        case CharacterValidation::EmailAddress: {
            if (IsAsciiLetter(c) || IsAsciiDigit(c)) return c;
            if (c == '@') return t.find('@') == std::u32string::npos ? c : 0;
            static const std::u32string allowed = U"!#$%&'*+-/=?^_`{|}~";
            if (allowed.find(c) != std::u32string::npos) return c;
            if (c == '.') {
                char32_t prev = pos > 0 && pos <= static_cast<int>(t.size()) ? t[static_cast<size_t>(pos - 1)] : U'.';
                char32_t next = pos < static_cast<int>(t.size()) ? t[static_cast<size_t>(pos)] : U'\n';
                return (prev != '.' && next != '.') ? c : 0;
            }
            return 0;
        }
    }
    return 0;
}

char32_t InputField::Accept(const std::u32string& t, int pos, char32_t c) const {
    if (c == 0 || c == '\r' || (c < 0x20 && c != '\n') || c == 0x7F) return 0;
    if (c == '\n' && !multiLine()) return 0;
    c = onValidateInput ? onValidateInput(Encode(t), pos, c) : Validate(t, pos, c);
    if (c == 0) return 0;
    if (characterLimit > 0 && Utf16Units(t) + (c > 0xFFFF ? 2 : 1) > characterLimit) return 0;
    return c;
}

void InputField::SetTextInternal(const std::string& value, bool sendCallback) {
    std::u32string in = Decode(value);
    std::u32string out;
    for (char32_t c : in)
        if (char32_t a = Accept(out, static_cast<int>(out.size()), c)) out += a;
    std::string result = Encode(out);
    if (result == text_) return;
    text_ = std::move(result);
    caret_ = std::min(caret_, static_cast<int>(out.size()));
    if (focused_) caret_ = static_cast<int>(out.size());
    Changed(sendCallback);
}

void InputField::Changed(bool sendCallback) {
    UpdateLabel();
    if (sendCallback) onValueChanged.Invoke(text_);
}

void InputField::UpdateLabel() {
    if (Graphic* p = placeholder.get()) p->SetEnabled(text_.empty());
    Text* label = textComponent.get();
    if (!label) return;
    if (contentType == ContentType::Password || contentType == ContentType::Pin) {
        std::string masked;
        size_t n = Decode(text_).size();
        std::string star = text::FromCodePoint(asteriskChar);
        for (size_t i = 0; i < n; ++i) masked += star;
        label->text = masked;
    } else {
        label->text = text_;
    }
}

void InputField::SetCaretPosition(int position) {
    caret_ = std::clamp(position, 0, static_cast<int>(Decode(text_).size()));
}

void InputField::ActivateInputField() {
    if (!IsActive() || !IsInteractable() || readOnly) return;
    if (!focused_) {
        focused_ = true;
        wasCanceled_ = false;
        originalText_ = text_;
        caret_ = static_cast<int>(Decode(text_).size());
        Input::SetTextInputWanted(this, true);
    }
    if (gameObject() && EventSystem::currentSelectedGameObject() != gameObject())
        EventSystem::SetSelectedGameObject(gameObject());
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    focused_ = false;
    Input::SetTextInputWanted(this, false);
    onEndEdit.Invoke(text_);
}

void InputField::OnSelect() {
    Selectable::OnSelect();
    ActivateInputField();
}

void InputField::OnDeselect() {
    DeactivateInputField();
    Selectable::OnDeselect();
}

void InputField::OnPointerClick(PointerEventData&) {
    if (!focused_) ActivateInputField();
}

void InputField::OnUpdateSelected() {
    if (!focused_) return;
    if (Input::GetKeyDown(KeyCode::Escape)) {
        wasCanceled_ = true;
        DeactivateInputField();
        return;
    }
    std::u32string t = Decode(text_);
    caret_ = std::clamp(caret_, 0, static_cast<int>(t.size()));
    bool changed = false;
    auto flush = [&] {
        if (!changed) return;
        changed = false;
        text_ = Encode(t);
        Changed(true);
    };
    if (Input::GetKeyDown(KeyCode::LeftArrow)) caret_ = std::max(0, caret_ - 1);
    if (Input::GetKeyDown(KeyCode::RightArrow)) caret_ = std::min(static_cast<int>(t.size()), caret_ + 1);
    if (Input::GetKeyDown(KeyCode::Home)) caret_ = 0;
    if (Input::GetKeyDown(KeyCode::End)) caret_ = static_cast<int>(t.size());
    if (Input::GetKeyDown(KeyCode::Delete) && caret_ < static_cast<int>(t.size())) {
        t.erase(static_cast<size_t>(caret_), 1);
        changed = true;
        flush();
    }
    for (char32_t c : Decode(Input::inputString())) {
        if (!focused_) break;
        if (c == '\b') {
            if (caret_ > 0) {
                t.erase(static_cast<size_t>(caret_ - 1), 1);
                --caret_;
                changed = true;
                flush();
            }
            continue;
        }
        if (c == '\n' && lineType != LineType::MultiLineNewline) {
            onSubmit.Invoke(text_);
            DeactivateInputField();
            break;
        }
        char32_t a = Accept(t, caret_, c);
        if (!a) continue;
        t.insert(static_cast<size_t>(caret_), 1, a);
        ++caret_;
        changed = true;
        flush();
        // A listener may have replaced the text (filters do): continue from what it left.
        t = Decode(text_);
        caret_ = std::clamp(caret_, 0, static_cast<int>(t.size()));
    }
}

void InputField::OnEnable() {
    Selectable::OnEnable();
    UpdateLabel();
}

void InputField::OnDisable() {
    DeactivateInputField();
    Selectable::OnDisable();
}

void InputField::OnDestroy() { Input::SetTextInputWanted(this, false); }

void InputField::Fields(FieldIO& io) {
    Selectable::Fields(io);
    std::string t = text_;
    io("text", t);
    io("textComponent", textComponent);
    io("placeholder", placeholder);
    io("contentType", contentType);
    io("characterValidation", characterValidation);
    io("lineType", lineType);
    io("characterLimit", characterLimit);
    io("readOnly", readOnly);
    io("caretBlinkRate", caretBlinkRate);
    if (io.reading()) {
        if (characterLimit < 0) characterLimit = 0;
        // The file's text goes through the same filter as typed text.
        text_.clear();
        SetTextInternal(t, false);
    }
}

}  // namespace engine
