/*
 * Applies each frame's typed characters to the text of one current keyboard and tells Input when
 * text input is wanted. Open registers the new keyboard through a weak pointer, so the caller owns
 * it and dropping the last reference ends it. ProcessFrame finds it through that pointer; Close
 * records the final status and unregisters it, after which typing no longer reaches it.
 */
#include "engine/input/TouchScreenKeyboard.h"

#include "engine/core/Text.h"
#include "engine/input/Input.h"

namespace engine {
namespace {
std::weak_ptr<TouchScreenKeyboard>& Current() {
    static std::weak_ptr<TouchScreenKeyboard> current;
    return current;
}

// Drops the last code point of a UTF-8 text.
void PopCodePoint(std::string& s) {
    if (s.empty()) return;
    // Steps back over continuation bytes (10xxxxxx) to the lead byte: for "aé", bytes 61 C3 A9, i
    // goes from 2 to 1 and the erase leaves "a".
    size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    s.erase(i);
}
}  // namespace

std::shared_ptr<TouchScreenKeyboard> TouchScreenKeyboard::Open(std::string text, TouchScreenKeyboardType type,
                                                               bool /*autocorrection*/, bool multiline, bool secure,
                                                               bool /*alert*/, std::string placeholder,
                                                               int characterLimit) {
    // The old keyboard closes before the new one registers, so its withdrawal of text input cannot
    // come after the new one's request.
    if (auto old = Current().lock()) old->Close(Status::LostFocus);
    auto k = std::make_shared<TouchScreenKeyboard>();
    k->type_ = type;
    k->multiline_ = multiline;
    k->secure_ = secure;
    k->placeholder_ = std::move(placeholder);
    k->characterLimit = characterLimit < 0 ? 0 : characterLimit;
    k->SetText(std::move(text));
    Current() = k;
    Input::SetTextInputWanted(k.get(), true);
    return k;
}

TouchScreenKeyboard::~TouchScreenKeyboard() { Input::SetTextInputWanted(this, false); }

void TouchScreenKeyboard::SetText(std::string text) {
    // Typed text arrives as UTF-8 from outside: malformed bytes become U+FFFD here.
    text_ = text::Utf16ToUtf8(text::Utf8ToUtf16(text));
}

void TouchScreenKeyboard::SetActive(bool active) {
    if (!active && status_ == Status::Visible) Close(Status::LostFocus);
}

void TouchScreenKeyboard::Close(Status status) {
    status_ = status;
    Input::SetTextInputWanted(this, false);
    if (Current().lock().get() == this) Current().reset();
}

bool TouchScreenKeyboard::visible() {
    auto k = Current().lock();
    return k && k->active();
}

bool TouchScreenKeyboard::ProcessFrame(const std::string& typed, bool escapeDown) {
    auto k = Current().lock();
    if (!k || !k->active()) return false;
    for (char32_t cp : text::CodePoints(typed)) {
        if (cp == '\b') {
            PopCodePoint(k->text_);
        } else if (cp == '\n' || cp == '\r') {
            if (!k->multiline_) {
                // Once Return closes the keyboard, the rest of this frame's characters and an
                // Escape in the same frame are ignored.
                k->Close(Status::Done);
                return false;
            }
            k->text_ += '\n';
        } else if (cp >= 0x20 && cp != 0x7F) {
            std::string ch = text::FromCodePoint(cp);
            // A character outside the BMP counts as two units: with a limit of 5 and 4 used, an
            // emoji is skipped (4 + 2 > 5), yet a following "a" still fits.
            if (k->characterLimit > 0 &&
                text::Utf16Length(k->text_) + text::Utf16Length(ch) > k->characterLimit)
                continue;
            k->text_ += ch;
        }
    }
    if (escapeDown) {
        k->Close(Status::Canceled);
        return true;
    }
    return false;
}

void TouchScreenKeyboard::Reset() {
    if (auto k = Current().lock()) k->Close(Status::LostFocus);
    Current().reset();
}

}  // namespace engine
