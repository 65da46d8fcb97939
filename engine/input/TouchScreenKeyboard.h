#pragma once
// The platform's on-screen keyboard. On desktop it is backed by the window's text input: while
// a keyboard is open, the frame's typing (Input::inputString) edits its text, Return finishes it
// (unless multi-line) and Escape cancels it. One keyboard is open at a time; opening another
// closes the previous one with status LostFocus.
#include <memory>
#include <string>

namespace engine {

enum class TouchScreenKeyboardType {
    Default,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    NamePhonePad,
    EmailAddress,
    Social,
    Search,
};

class TouchScreenKeyboard {
public:
    enum class Status { Visible, Done, Canceled, LostFocus };

    static std::shared_ptr<TouchScreenKeyboard> Open(std::string text,
                                                     TouchScreenKeyboardType type = TouchScreenKeyboardType::Default,
                                                     bool autocorrection = true, bool multiline = false,
                                                     bool secure = false, bool alert = false,
                                                     std::string placeholder = {}, int characterLimit = 0);

    const std::string& text() const { return text_; }
    void SetText(std::string text);
    // Showing and taking typing; false once done, canceled or closed.
    bool active() const { return status_ == Status::Visible; }
    // Closing by code counts as losing focus.
    void SetActive(bool active);
    Status status() const { return status_; }
    bool done() const { return status_ == Status::Done; }
    bool wasCanceled() const { return status_ == Status::Canceled; }
    TouchScreenKeyboardType type() const { return type_; }
    bool multiline() const { return multiline_; }
    bool secure() const { return secure_; }
    const std::string& placeholder() const { return placeholder_; }
    // In UTF-16 code units; 0 for none. Typing beyond it is dropped.
    int characterLimit = 0;

    // A keyboard is showing.
    static bool visible();
    static bool isSupported() { return true; }
    static inline bool hideInput = false;

    // Called by the input pump with the frame's typing; true when Escape closed the keyboard.
    static bool ProcessFrame(const std::string& typed, bool escapeDown);
    static void Reset();

    TouchScreenKeyboard() = default;
    ~TouchScreenKeyboard();

private:
    void Close(Status status);

    std::string text_;
    std::string placeholder_;
    TouchScreenKeyboardType type_ = TouchScreenKeyboardType::Default;
    bool multiline_ = false;
    bool secure_ = false;
    Status status_ = Status::Visible;
};

}  // namespace engine
