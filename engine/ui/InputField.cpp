/*
 * Edits text with the keyboard and pointer and mirrors it into a label. While the field has focus,
 * OnUpdateSelected decodes the UTF-8 text into code points, applies keys and typed characters to
 * that copy and writes it back; Changed then refreshes the label and tells listeners. The caret
 * and anchor are counted in code points and the selection lies between them, so they must be
 * clamped whenever the text may have become shorter. Typed characters and text set from outside or
 * loaded pass the same Accept test. LateUpdate places the caret and selection objects over the
 * label's glyphs.
 */
#include "engine/ui/InputField.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Scene.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine {

BLOCKBOUT_COMPONENT(InputField);

namespace {
// Positions in the field index this form, so one step is one code point and an edit cannot split a
// UTF-8 sequence.
std::u32string Decode(std::string_view s) {
    auto cps = text::CodePoints(s);
    return {cps.begin(), cps.end()};
}

std::string Encode(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) out += text::FromCodePoint(c);
    return out;
}

// Code points above 0xFFFF count as two. characterLimit is measured in these units, so an emoji
// such as U+1F600 uses up two of them.
int Utf16Units(const std::u32string& s) {
    int n = 0;
    for (char32_t c : s) n += c > 0xFFFF ? 2 : 1;
    return n;
}

bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }

}  // namespace

// The characterValidation field counts only for Custom; the other content types bring their own
// rule. Those not listed, Password among them, take any character that gets past Accept's own
// checks.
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

// The UTF-8 form, the length and the marks already present are kept beside the code points, so
// that checking one more character needs no new scan of the text.
InputField::Typed::Typed(std::u32string text) : cps(std::move(text)) {
    utf8 = Encode(cps);
    units = Utf16Units(cps);
    for (char32_t c : cps) {
        minus |= c == '-';
        dot |= c == '.';
        at |= c == '@';
        apostrophe |= c == '\'';
    }
}

// Must keep the same values up to date as the constructor, or Validate and the limit would judge
// by stale ones.
void InputField::Typed::Append(char32_t c) {
    cps += c;
    utf8 += text::FromCodePoint(c);
    units += c > 0xFFFF ? 2 : 1;
    minus |= c == '-';
    dot |= c == '.';
    at |= c == '@';
    apostrophe |= c == '\'';
}

// Returns the character to insert, perhaps with its case changed, or 0 to refuse it. pos is where
// it would go in the text, which does not contain it yet.
char32_t InputField::Validate(const Typed& typed, int pos, char32_t c) const {
    const std::u32string& t = typed.cps;
    const bool atStart = pos == 0;
    switch (validation()) {
        case CharacterValidation::None: return c;
        case CharacterValidation::Integer:
            // Nothing may be put before a leading minus: with "-5" and the caret at 0, typing 3
            // would give "3-5" and is refused.
            if (IsAsciiDigit(c)) return (t.size() > 0 && t[0] == '-' && atStart) ? 0 : c;
            if (c == '-' && atStart && !typed.minus) return c;
            return 0;
        case CharacterValidation::Decimal:
            if (IsAsciiDigit(c)) return (t.size() > 0 && t[0] == '-' && atStart) ? 0 : c;
            // One dot is allowed, also as the first character, so ".5" can be typed; it may not go
            // in front of a minus.
            if (c == '.' && !typed.dot && !(atStart && !t.empty() && t[0] == '-')) return c;
            if (c == '-' && atStart && !typed.minus) return c;
            return 0;
        case CharacterValidation::Alphanumeric: return (IsAsciiLetter(c) || IsAsciiDigit(c)) ? c : 0;
        case CharacterValidation::Name: {
            char32_t prev = pos > 0 && pos <= static_cast<int>(t.size()) ? t[static_cast<size_t>(pos - 1)] : U' ';
            // Words start with a capital; after an apostrophe the letter stays as typed.
            if (text::IsLetter(c)) {
                // Case depends only on the character to the left, so typing "mARY" gives "Mary".
                // Letters already to the right of the caret are not changed.
                if (pos == 0 || prev == ' ') return text::CodePointToUpper(c);
                return prev == '\'' ? c : text::CodePointToLower(c);
            }
            // A space needs a word before it: none at the start, after another space or after an
            // apostrophe. The apostrophe has the same rule and may occur once in the whole text.
            if (c == ' ') return (pos > 0 && prev != ' ' && prev != '\'') ? c : 0;
            if (c == '\'') return (pos > 0 && prev != ' ' && prev != '\'' && !typed.apostrophe) ? c : 0;
            return 0;
        }
        case CharacterValidation::EmailAddress: {
            if (IsAsciiLetter(c) || IsAsciiDigit(c)) return c;
            if (c == '@') return !typed.at ? c : 0;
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

// The order matters: control characters go first, tab included, then line breaks in a single-line
// field. A validation callback replaces the built-in rules but does not get round these checks or
// the limit.
char32_t InputField::Accept(const Typed& t, int pos, char32_t c) const {
    if (c == 0 || c == '\r' || (c < 0x20 && c != '\n') || c == 0x7F) return 0;
    if (c == '\n' && !multiLine()) return 0;
    c = onValidateInput ? onValidateInput(t.utf8, pos, c) : Validate(t, pos, c);
    if (c == 0) return 0;
    // Measured on the character that came back, since a callback may return a wider one. With a
    // limit of 5 and 4 units used, a two-unit character is refused.
    if (characterLimit > 0 && t.units + (c > 0xFFFF ? 2 : 1) > characterLimit) return 0;
    return c;
}

// Characters are judged one at a time as if typed at the end, each against what was accepted
// before it. An integer field given "1a2" ends up with "12".
void InputField::SetTextInternal(const std::string& value, bool sendCallback) {
    Typed out;
    for (size_t i = 0; i < value.size();) {
        // A full field takes nothing more: the rest of a long text is not looked at.
        if (characterLimit > 0 && out.units >= characterLimit) break;
        const char32_t c = text::NextCodePoint(value, i);
        if (char32_t a = Accept(out, static_cast<int>(out.cps.size()), c)) out.Append(a);
    }
    // Text that comes out the same raises no event, so a listener that writes back the same value
    // does not set off another round.
    if (out.utf8 == text_) return;
    text_ = std::move(out.utf8);
    // A listener that rewrites the text as it is typed (a filter) leaves the caret where the
    // typing was, not at the end.
    caret_ = std::min(caret_, static_cast<int>(out.cps.size()));
    anchor_ = std::min(anchor_, static_cast<int>(out.cps.size()));
    Changed(sendCallback);
}

// The label is brought up to date before listeners run, so they find it matching the text.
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
        // One mask per code point, not per byte, keeps glyph indices equal to caret positions.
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
    anchor_ = caret_;
    blinkStart_ = Time::unscaledTime;
}

// Leaving the anchor behind is what makes or extends a selection. Restarting the blink shows the
// caret at once in its new place.
void InputField::MoveCaret(int position, bool extend) {
    caret_ = std::clamp(position, 0, static_cast<int>(Decode(text_).size()));
    if (!extend) anchor_ = caret_;
    blinkStart_ = Time::unscaledTime;
}

std::string InputField::selectedText() const {
    std::u32string t = Decode(text_);
    int lo = std::clamp(std::min(anchor_, caret_), 0, static_cast<int>(t.size()));
    int hi = std::clamp(std::max(anchor_, caret_), 0, static_cast<int>(t.size()));
    return Encode(t.substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo)));
}

void InputField::SelectAll() {
    anchor_ = 0;
    caret_ = static_cast<int>(Decode(text_).size());
    blinkStart_ = Time::unscaledTime;
}

// The caret is shown for the first half of each period: a rate of 0.5 gives 2 seconds, 1 on and 1
// off. A rate of zero or less keeps it steady. Unscaled time keeps it blinking while the game is
// paused.
bool InputField::caretVisible() const {
    if (!focused_) return false;
    if (!(caretBlinkRate > 0)) return true;
    const float period = 1.0f / caretBlinkRate;
    return std::fmod(std::max(0.0f, Time::unscaledTime - blinkStart_), period) < period / 2;
}

// Changes the caller's decoded copy and the caret, not text_, so a caller that gets true must
// write the copy back. With the anchor at 5 and the caret at 2, code points 2 to 4 go and both end
// at 2.
bool InputField::EraseSelection(std::u32string& t) {
    if (!hasSelection()) return false;
    int lo = std::clamp(std::min(anchor_, caret_), 0, static_cast<int>(t.size()));
    int hi = std::clamp(std::max(anchor_, caret_), 0, static_cast<int>(t.size()));
    t.erase(static_cast<size_t>(lo), static_cast<size_t>(hi - lo));
    caret_ = anchor_ = lo;
    return true;
}

int InputField::BoundaryAt(Vector2 local) const {
    Text* label = textComponent.get();
    if (!label) return caret_;
    const TextLayout& layout = label->layout();
    if (layout.glyphs.empty()) return 0;
    // The line under the point (the nearest one above or below the text).
    int line = 0;
    float best = 1e30f;
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        const LaidLine& l = layout.lines[i];
        float top = l.baseline + l.ascent, bottom = top - l.height;
        // The distance is zero inside a line, and the strict comparison below keeps the earlier of
        // two equally near lines.
        float d = local.y > top ? local.y - top : local.y < bottom ? bottom - local.y : 0;
        if (d < best) {
            best = d;
            line = static_cast<int>(i);
        }
    }
    // Glyphs map to code points one to one in a field's label (no rich text, one mask per
    // character); the boundary is before the first glyph whose middle is right of the point.
    int boundary = 0;
    for (size_t g = 0; g < layout.glyphs.size(); ++g) {
        const LaidGlyph& glyph = layout.glyphs[g];
        // Passing over the glyphs of earlier lines leaves the boundary at the start of the chosen
        // one, which is the answer when the point is left of its first glyph.
        if (glyph.line < line) {
            boundary = static_cast<int>(g) + 1;
            continue;
        }
        if (glyph.line > line) break;
        // For a glyph at x 10 with advance 8, a point at 13 falls before it and one at 15 after
        // it.
        if (local.x < glyph.origin.x + glyph.metrics.advance / 2) break;
        boundary = static_cast<int>(g) + 1;
    }
    return std::min(boundary, static_cast<int>(Decode(text_).size()));
}

void InputField::UpdateCaretAndSelection() {
    Text* label = textComponent.get();
    const bool show = focused_ && label && IsActive() && label->gameObject()->activeInHierarchy();
    if (!show) {
        if (GameObject* c = caretObject_.get()) c->SetActive(false);
        if (GameObject* s = selectionObject_.get()) s->SetActive(false);
        return;
    }
    auto* parent = dynamic_cast<RectTransform*>(label->transform());
    if (!parent) return;
    // With the pivot at the lower-left, the anchored position is the object's bottom-left corner.
    // It is no raycast target, so presses go through to what lies behind it.
    auto make = [&](const char* name, Color color) {
        GameObject* go = GameObject::Create(name);
        go->layer = label->gameObject()->layer;
        auto* rt = go->UseTransform<RectTransform>();
        rt->SetParent(parent, false);
        rt->SetLocalScale(Vector3::one());
        rt->SetLocalRotation(Quaternion::identity());
        rt->SetPivot({0, 0});
        auto* image = go->AddComponent<Image>();
        image->color = color;
        image->raycastTarget = false;
        return go;
    };
    if (!caretObject_) caretObject_ = make("Caret", label->color);
    if (!selectionObject_) selectionObject_ = make("Selection", Color(0.66f, 0.81f, 1.0f, 0.55f));

    // Where a boundary sits in the label's local space: x, and the bottom and height of its line.
    const TextLayout& layout = label->layout();
    const Rect area = parent->rect();
    const float size = static_cast<float>(layout.fontSizeUsed > 0 ? layout.fontSizeUsed : label->fontSize);
    struct Spot {
        float x, bottom, height;
        int line;
    };
    auto spot = [&](int index) -> Spot {
        // Empty text has no glyph to measure, so the alignment gives x and the rect's middle gives
        // the height. At size 20 the caret is 24 high and starts 12 below the centre.
        if (layout.glyphs.empty()) {
            float x = area.xMin();
            TextAnchor a = label->alignment;
            if (a == TextAnchor::UpperCenter || a == TextAnchor::MiddleCenter || a == TextAnchor::LowerCenter)
                x = area.center().x;
            if (a == TextAnchor::UpperRight || a == TextAnchor::MiddleRight || a == TextAnchor::LowerRight)
                x = area.xMax();
            return {x, area.center().y - size * 0.6f, size * 1.2f, 0};
        }
        size_t g = static_cast<size_t>(std::clamp(index, 0, static_cast<int>(layout.glyphs.size())));
        // The boundary after the last character has no glyph of its own and takes the right edge
        // of the last one: index 3 in "abc" is the far side of the c.
        const LaidGlyph& glyph = layout.glyphs[g < layout.glyphs.size() ? g : layout.glyphs.size() - 1];
        float x = g < layout.glyphs.size() ? glyph.origin.x : glyph.origin.x + glyph.metrics.advance;
        int line = std::clamp(glyph.line, 0, static_cast<int>(layout.lines.size()) - 1);
        const LaidLine& l = layout.lines[static_cast<size_t>(line)];
        return {x, l.baseline + l.ascent - l.height, l.height, line};
    };

    auto* caretRect = dynamic_cast<RectTransform*>(caretObject_->transform());
    auto* selectionRect = dynamic_cast<RectTransform*>(selectionObject_->transform());
    // Glyph positions are measured from the label's pivot. Anchoring both objects there lets those
    // coordinates serve directly as anchored positions.
    const Vector2 origin = parent->pivot();
    caretObject_->SetActive(!hasSelection() && caretVisible());
    selectionObject_->SetActive(hasSelection());
    if (caretRect) {
        Spot at = spot(caret_);
        // At least 2 units wide, and wider for large text: size 48 gives 3. Half of it is taken
        // off x below to centre the caret on the boundary.
        float width = std::max(2.0f, size / 16);
        caretRect->SetAnchors(origin, origin);
        caretRect->SetAnchoredPosition({at.x - width / 2, at.bottom});
        caretRect->SetSizeDelta({width, at.height});
    }
    if (selectionRect && hasSelection()) {
        Spot lo = spot(std::min(anchor_, caret_)), hi = spot(std::max(anchor_, caret_));
        // A selection over several lines is shown on its first one, to that line's end.
        float end = hi.line == lo.line ? hi.x : lo.x;
        if (hi.line != lo.line)
            for (const LaidGlyph& glyph : layout.glyphs)
                if (glyph.line == lo.line) end = std::max(end, glyph.origin.x + glyph.metrics.advance);
        selectionRect->SetAnchors(origin, origin);
        selectionRect->SetAnchoredPosition({lo.x, lo.bottom});
        selectionRect->SetSizeDelta({std::max(0.0f, end - lo.x), lo.height});
    }
}

// Runs without waiting for an edit, because blinking, focus and the label's layout can change
// while the text does not.
void InputField::LateUpdate() { UpdateCaretAndSelection(); }

void InputField::ActivateInputField() {
    if (!IsActive() || !IsInteractable() || readOnly) return;
    // OnSelect leads here too. Setting focused_ before selecting the object means that a nested
    // call leaves the caret and the remembered text alone.
    if (!focused_) {
        focused_ = true;
        wasCanceled_ = false;
        originalText_ = text_;
        caret_ = anchor_ = static_cast<int>(Decode(text_).size());
        blinkStart_ = Time::unscaledTime;
        Input::SetTextInputWanted(this, true);
    }
    if (gameObject() && EventSystem::currentSelectedGameObject() != gameObject())
        EventSystem::SetSelectedGameObject(gameObject());
}

// The flag is cleared first, so a second call, for instance from a listener, returns at once.
// onEndEdit comes last and finds the field already closed.
void InputField::DeactivateInputField() {
    if (!focused_) return;
    focused_ = false;
    anchor_ = caret_;
    Input::SetTextInputWanted(this, false);
    UpdateCaretAndSelection();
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
    // Enter and Escape end the editing without clearing the selected object here; a click starts
    // it again.
    if (!focused_) ActivateInputField();
}

void InputField::OnPointerDown(PointerEventData& e) {
    // Read before the base call, which may give the field focus. Shift extends a selection only in
    // a field already being edited; otherwise it would stretch from the end of the text, where
    // activation puts the anchor.
    const bool wasFocused = focused_;
    Selectable::OnPointerDown(e);
    if (!focused_) return;
    Text* label = textComponent.get();
    auto* rect = label ? dynamic_cast<RectTransform*>(label->transform()) : nullptr;
    Vector2 local;
    if (!rect || !rect->ScreenPointToLocalPoint(e.position, local)) return;
    const bool shift = Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::RightShift);
    MoveCaret(BoundaryAt(local), wasFocused && shift);
}

void InputField::OnUpdateSelected() {
    if (!focused_) return;
    if (Input::GetKeyDown(KeyCode::Escape)) {
        // Set before closing, so it already holds when onEndEdit runs.
        wasCanceled_ = true;
        DeactivateInputField();
        return;
    }
    std::u32string t = Decode(text_);
    caret_ = std::clamp(caret_, 0, static_cast<int>(t.size()));
    anchor_ = std::clamp(anchor_, 0, static_cast<int>(t.size()));
    bool changed = false;
    // Publishes one edit and then reloads the text, caret and anchor. Continuing with the old copy
    // would undo whatever a listener changed.
    auto flush = [&] {
        if (!changed) return;
        changed = false;
        blinkStart_ = Time::unscaledTime;
        text_ = Encode(t);
        Changed(true);
        // A listener may have replaced the text (filters do): continue from what it left.
        t = Decode(text_);
        caret_ = std::clamp(caret_, 0, static_cast<int>(t.size()));
        anchor_ = std::clamp(anchor_, 0, static_cast<int>(t.size()));
    };
    const bool shift = Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::RightShift);
    const bool command = Input::GetKey(KeyCode::LeftControl) || Input::GetKey(KeyCode::RightControl) ||
                         Input::GetKey(KeyCode::LeftCommand) || Input::GetKey(KeyCode::RightCommand);
    // Windows types AltGr characters with Control held; those are typing, not shortcuts.
    const bool shortcut = command && !Input::GetKey(KeyCode::RightAlt);
    const int lo = std::min(anchor_, caret_), hi = std::max(anchor_, caret_);
    if (shortcut && Input::GetKeyDown(KeyCode::A)) SelectAll();
    // Without Shift, an arrow collapses a selection to the end it points at: with 2 to 5 selected,
    // left goes to 2 and right to 5. At the ends of the text MoveCaret's clamp holds the caret.
    if (Input::GetKeyDown(KeyCode::LeftArrow)) MoveCaret(hasSelection() && !shift ? lo : caret_ - 1, shift);
    if (Input::GetKeyDown(KeyCode::RightArrow)) MoveCaret(hasSelection() && !shift ? hi : caret_ + 1, shift);
    if (Input::GetKeyDown(KeyCode::Home)) MoveCaret(0, shift);
    if (Input::GetKeyDown(KeyCode::End)) MoveCaret(static_cast<int>(t.size()), shift);
    if (Input::GetKeyDown(KeyCode::Delete)) {
        if (EraseSelection(t)) {
            changed = true;
        } else if (caret_ < static_cast<int>(t.size())) {
            t.erase(static_cast<size_t>(caret_), 1);
            changed = true;
        }
        flush();
    }
    // Characters are applied in the order typed, backspaces included, with listeners told after
    // each. One of them may close the field, so focus is checked again every time.
    for (char32_t c : Decode(Input::inputString())) {
        if (!focused_) break;
        if (c == '\b') {
            if (EraseSelection(t)) {
                changed = true;
            } else if (caret_ > 0) {
                t.erase(static_cast<size_t>(caret_ - 1), 1);
                --caret_;
                anchor_ = caret_;
                changed = true;
            }
            flush();
            continue;
        }
        // Only MultiLineNewline inserts a line break. Elsewhere Enter raises onSubmit, then
        // onEndEdit through the deactivation, and the rest of this frame's input is dropped.
        if (c == '\n' && lineType != LineType::MultiLineNewline) {
            onSubmit.Invoke(text_);
            DeactivateInputField();
            break;
        }
        // Keeps the letter of a shortcut such as Control+A from being typed over the selection.
        if (shortcut && c != '\n') continue;
        // Typing replaces the selection; a character the field refuses leaves it as it was.
        std::u32string edited = t;
        int at = caret_;
        if (hasSelection()) {
            at = std::min(anchor_, caret_);
            edited.erase(static_cast<size_t>(at), static_cast<size_t>(std::max(anchor_, caret_) - at));
        }
        // The check runs on the text without the selection, so its room counts as free. In a full
        // field with limit 5 holding "hello" and "ell" selected, typing x is accepted and gives
        // "hxo".
        Typed typed(std::move(edited));
        char32_t a = Accept(typed, at, c);
        if (!a) continue;
        edited = std::move(typed.cps);
        edited.insert(static_cast<size_t>(at), 1, a);
        t = std::move(edited);
        caret_ = anchor_ = at + 1;
        changed = true;
        flush();
    }
}

void InputField::OnEnable() {
    Selectable::OnEnable();
    UpdateLabel();
}

void InputField::OnDisable() {
    // Ends editing before the base is disabled, so the request for text input is withdrawn and
    // onEndEdit still fires.
    DeactivateInputField();
    Selectable::OnDisable();
}

// Withdraws the request made under this object's address before that address goes away.
void InputField::OnDestroy() { Input::SetTextInputWanted(this, false); }

void InputField::Fields(FieldIO& io) {
    Selectable::Fields(io);
    // Read into a local first, because the filter depends on the content type, line type and
    // limit, which are read after it.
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
        // Zero means no limit, and a negative number from a file is taken as that.
        if (characterLimit < 0) characterLimit = 0;
        // The file's text goes through the same filter as typed text.
        text_.clear();
        // Loading is not an edit, so listeners are not told. The old text is cleared first so that
        // reading the same text again still refreshes the label.
        SetTextInternal(t, false);
    }
}

}  // namespace engine
