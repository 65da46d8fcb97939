// Text entry: the "Login" dialog, the on-screen keyboard routine, the text filters and the
// player's name.
#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Text.h"
#include "engine/input/TouchScreenKeyboard.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"

using namespace engine;

namespace {
using CodePoints = std::vector<char32_t>;

// Puts a filtered or shortened code point list back into a string, the reverse step of
// text::CodePoints.
std::string Encode(const CodePoints& cps) {
    std::string out;
    for (char32_t c : cps) out += text::FromCodePoint(c);
    return out;
}

template <class Keep>
CodePoints KeepOnly(const std::string& s, Keep keep) {
    CodePoints out;
    // The loop has no increment of its own because NextCodePoint moves i past the character it
    // reads.
    for (size_t i = 0; i < s.size();)
        if (const char32_t c = text::NextCodePoint(s, i); keep(c)) out.push_back(c);
    return out;
}

bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }
// "_" is connector punctuation and so already a word character.
bool IsNameChar(char32_t c) { return text::IsWordChar(c) || c == '.' || c == '_'; }

// Runs of blanks become one blank, then a leading blank goes.
void CollapseBlanks(CodePoints& cps) {
    CodePoints out;
    for (char32_t c : cps)
        if (c != ' ' || out.empty() || out.back() != ' ') out.push_back(c);
    // After the loop at most one blank can lead, so a single erase is enough. A trailing blank
    // stays, which lets a player go on to a second word: "  joe  b " becomes "joe b ".
    if (!out.empty() && out.front() == ' ') out.erase(out.begin());
    cps = std::move(out);
}

char32_t MapCase(char32_t c, bool upper) { return upper ? text::CodePointToUpper(c) : text::CodePointToLower(c); }

// At most `count` code points from the start.
std::string FirstCodePoints(const std::string& s, int count) {
    auto cps = text::CodePoints(s);
    // A text within the limit comes back unchanged. A negative count never passes this test and is
    // raised to 0 below, which gives an empty string.
    if (static_cast<int>(cps.size()) <= count) return s;
    cps.resize(static_cast<size_t>(std::max(0, count)));
    return Encode(cps);
}

// Lengths are compared in characters, not bytes, so "Zoé" counts as 3 although UTF-8 needs 4 bytes
// for it.
int CodePointCount(const std::string& s) { return static_cast<int>(text::CodePoints(s).size()); }

constexpr std::array<const char*, 45> kAdjectives = {
    "Good",  "Bad",   "New",   "Old",   "Short", "Long",  "Great", "Small", "Big",   "Tall",  "Fancy", "Odd",
    "Shy",   "Brave", "Calm",  "Eager", "Kind",  "Nice",  "Mean",  "Proud", "Silly", "Happy", "Jolly", "Angry",
    "Broad", "Round", "Wide",  "Tiny",  "Loud",  "Noisy", "Quiet", "Raspy", "Quick", "Rapid", "Swift", "Fresh",
    "Icy",   "Sweet", "Cold",  "Cool",  "Warm",  "Cosmo", "Fall",  "Ionic", "Thin"};
constexpr std::array<const char*, 55> kNouns = {
    "Hive",  "Fawn",  "Shoe",  "Lily",  "Web",   "Pie",   "Deer",  "Rhino", "Llama", "Lamb",  "Chip",
    "Ox",    "Yeti",  "Wings", "Banjo", "Orca",  "Hawk",  "Soap",  "Tiger", "Monk",  "Cell",  "Mage",
    "Bison", "Shark", "Flyer", "Band",  "Quill", "Spoon", "Sage",  "Cat",   "Dog",   "Bear",  "Fish",
    "Bird",  "Eagle", "Pig",   "Steer", "Bull",  "Hog",   "Cloud", "Lion",  "Fox",   "Snake", "Panda",
    "Hippo", "Cobra", "Koala", "Wolf",  "Otter", "Tater", "Stick", "Stone", "Tree",  "Frog",  "Toad"};
}  // namespace

// ---- start-up and the name

void Menus::InitializeUser() {
    // All references are cleared first, so a missing dialog leaves them null and TextInput refuses
    // to open, instead of working on parts of an earlier interface.
    LoginMenu = nullptr;
    LoginInput = nullptr;
    LoginText = nullptr;
    LoginHead = nullptr;
    LoginError = nullptr;
    LoginSubmit = nullptr;
    // Zero stands for "no listener registered"; TextInput tests for it before removing one.
    LoginChangeListener = 0;
    GameObject* dialog = nullptr;
    if (NewUI)
        for (Transform* child : NewUI->transform()->children())
            if (child->gameObject()->name == "Login") {
                dialog = child->gameObject();
                break;
            }
    if (dialog) {
        LoginMenu = dialog;
        // Finds a part even while it is inactive, and logs a missing one without stopping, so the
        // remaining parts are still connected.
        auto part = [dialog](const std::string& name) {
            GameObject* go = FindActiveOrInactive(dialog->transform(), name);
            if (!go) Log::Error("The dialog \"Login\" has no part \"" + name + "\"");
            return go;
        };
        if (GameObject* box = part("LoginBox")) {
            LoginInput = box->GetComponent<InputField>();
            if (!LoginInput) Log::Error("\"LoginBox\" of the dialog \"Login\" has no input field");
            if (GameObject* shown = FindActiveOrInactive(box->transform(), "LoginText"))
                LoginText = shown->GetComponent<engine::Text>();
            if (!LoginText) Log::Error("\"LoginBox/LoginText\" of the dialog \"Login\" has no text");
            // The dialog file carries no references; its box shows its text in LoginText.
            if (LoginInput && LoginText && !LoginInput->textComponent) LoginInput->textComponent = LoginText;
        }
        if (GameObject* go = part("LoginHead")) LoginHead = go->GetComponent<engine::Text>();
        if (GameObject* go = part("LoginError")) LoginError = go->GetComponent<engine::Text>();
        if (GameObject* go = part("LoginSubmit")) LoginSubmit = go->GetComponent<Button>();
    }
    OnlinePlayers.clear();
    // When this is empty, InitializePlayerName generates a name later.
    PlayerName = Saver::Get("PlayerName");
}

// Updates the store and the copy in memory together, then saves at once so the name does not wait
// for some later save.
void Menus::SetPlayerName(const std::string& name) {
    Saver::Set("PlayerName", name);
    PlayerName = name;
    Saver::Save();
}

void Menus::InitializePlayerName() {
    if (PlayerName.empty()) SetPlayerName(GeneratePlayerName());
}

std::string Menus::GeneratePlayerName() {
    // The word lists are English, so other languages get the translated "Player" and a number
    // instead.
    if (Settings::Language != "English") return Loc::L("Player") + text::FormatInt(Random::Range(10, 99));
    // The array size is passed as the upper bound, so the index stays valid only because Range
    // leaves that bound out for integers. A result looks like "BraveOtter42".
    std::string adjective = kAdjectives[static_cast<size_t>(Random::Range(0, static_cast<int>(kAdjectives.size())))];
    std::string noun = kNouns[static_cast<size_t>(Random::Range(0, static_cast<int>(kNouns.size())))];
    return adjective + noun + text::FormatInt(Random::Range(10, 99));
}

void Menus::Login() { Login(&Menus::KeyboardName); }

void Menus::Login(TextFilter filter) {
    // Runs before the dialog opens so that the field starts with a usable name even for a new
    // player.
    InitializePlayerName();
    // Copied here because the filter itself is moved into TextInput further down.
    LoginCheck = filter;
    if (!NewUI) {
        Log::Error("The name entry needs the interface root \"UI\"");
        return;
    }
    TextInput(PlayerName, text::ToUpperInvariant(Loc::L("CHOOSE NAME")), 4, PlayNameMaxLength, std::move(filter),
              [this](const std::string& name) { LoginCompleted(name); });
}

void Menus::LoginCompleted(const std::string& name) {
    // The name is stored before the message goes out, so receivers of "LoginSubmitted" already
    // find the new one in PlayerName.
    SetPlayerName(name);
    if (gameObject()) gameObject()->SendMessage("LoginSubmitted", {}, false);
}

// ---- the dialog

void Menus::TextInput(const std::string& initialText, const std::string& headText, int Min, int Max,
                      TextFilter parse, SubmitCallback submit) {
    // With a check that accepts everything, the minimum length alone decides whether the button
    // can be pressed.
    TextInput(initialText, headText, Min, Max, [](const std::string&) { return true; }, std::move(parse),
              std::move(submit));
}

// Prepares the one shared dialog for a single use: handlers of the previous opening are replaced,
// the text is set and checked, then the field takes the focus. If the dialog or its field is
// missing, submit is never called.
void Menus::TextInput(const std::string& initialText, const std::string& headText, int Min, int Max,
                      TextCheck check, TextFilter parse, SubmitCallback submit) {
    InputField* input = LoginInput.get();
    if (!LoginMenu || !input) {
        Log::Error("Text entry needs the dialog \"Login\" with its input \"LoginBox\"");
        return;
    }
    LoginMenu->SetActive(true);
    // Only this opening's filter and minimum may run from here on.
    if (LoginChangeListener != 0) input->onValueChanged.RemoveListener(LoginChangeListener);
    LoginChangeListener = 0;
    // The limit goes first so that the initial text is cut to this opening's maximum.
    input->characterLimit = std::max(0, Max);
    // Set while no change listener of ours is registered, so the previous opening's filter cannot
    // touch this text.
    input->SetText(initialText);
    if (LoginHead) LoginHead->text = headText;
    LoginChangeListener = input->onValueChanged.AddListener(
        [this, check, parse, Min](const std::string&) { TextInputChange(check, parse, Min); });
    // The initial text was set before the listener existed, so it is filtered and checked by hand
    // here; otherwise the button and the error line would still show the previous state.
    TextInputChange(check, parse, Min);
    if (Button* button = LoginSubmit.get()) {
        // Without this, the submit callbacks of earlier openings would run again on the same
        // press.
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener([this, submit] { TextInputSubmit(submit); });
    }
    // Return (a keyboard's done) submits as the button does, when the button would take it; a
    // text the button refuses keeps the field in use.
    auto refused = std::make_shared<bool>(false);
    input->onSubmit.RemoveAllListeners();
    // Passes its verdict to the end-edit handler through the shared flag, which relies on onSubmit
    // being raised before onEndEdit.
    input->onSubmit.AddListener([this, submit, refused](const std::string&) {
        Button* button = LoginSubmit.get();
        *refused = !button || !button->IsInteractable();
        if (!*refused) TextInputSubmit(submit);
    });
    input->onEndEdit.RemoveAllListeners();
    input->onEndEdit.AddListener([this, refused](const std::string&) {
        // Editing that ended for another reason, such as leaving the field, does not bring the
        // focus back.
        if (!*refused) return;
        *refused = false;
        if (InputField* field = LoginInput.get(); field && LoginMenu && LoginMenu->activeSelf()) field->ActivateInputField();
    });
    input->ActivateInputField();
}

// Filters the field, then sets the button and the error line from the result. With a minimum of 4,
// "Jo" disables the button and shows the minimum, while an empty field disables it without a
// message.
void Menus::TextInputChange(const TextCheck& check, const TextFilter& parse, int Min) {
    InputField* input = LoginInput.get();
    if (!input) return;
    // Without notifying: the change that brought us here has been announced already.
    if (parse) input->SetTextWithoutNotify(parse(input->text()));
    const std::string& now = input->text();
    Button* button = LoginSubmit.get();
    // Measured after filtering, so characters the filter dropped do not count towards the minimum.
    if (CodePointCount(now) >= Min) {
        if (LoginError) LoginError->text.clear();
        if (button) button->SetInteractable(!check || check(now));
        return;
    }
    if (button) button->SetInteractable(false);
    if (LoginError)
        LoginError->text = now.empty() ? std::string() : Loc::L("MinCharacters") + ": " + text::FormatInt(Min);
}

void Menus::TextInputSubmit(const SubmitCallback& submit) {
    // The field's own text: its label may show only part of a long one.
    std::string entered = LoginInput ? LoginInput->text() : std::string();
    // The text has been copied by now, so hiding the dialog cannot affect what the callback
    // receives.
    if (LoginMenu) LoginMenu->SetActive(false);
    if (submit) submit(entered);
}

// ---- the on-screen keyboard

Routine Menus::KeyboardEntry(Ref<engine::Text> target, int maxLength, TextFilter filter) {
    return KeyboardEntry(std::move(target), maxLength, std::move(filter), {});
}

// Runs as a coroutine that mirrors the system keyboard into the target once per frame until the
// keyboard closes. The target, filter and limit are also stored in members, where KeyboardAdd and
// KeyboardDelete pick them up.
Routine Menus::KeyboardEntry(Ref<engine::Text> target, int maxLength, TextFilter filter,
                             std::function<void()> update) {
    const int limit = std::max(0, maxLength);
    TargetText = target;
    CheckFunction = filter;
    MaxLength = limit;
    TouchScreenKeyboard::hideInput = false;
    std::shared_ptr<TouchScreenKeyboard> keyboard = TouchScreenKeyboard::Open(
        target ? target->text : std::string(), TouchScreenKeyboardType::Default, false, false);
    // The member serves KeyboardIsOpen; the loop polls its local pointer, so a later entry that
    // replaces the member does not make this one follow the wrong keyboard.
    Keyboard = keyboard;
    std::optional<std::string> lastSeen;
    // Done, cancelled or closed by another keyboard: the target keeps what it has.
    while (keyboard->active()) {
        // The target can disappear while the player types; the keyboard is then closed, as nothing
        // is left to receive the text.
        if (!target) {
            keyboard->SetActive(false);
            co_return;
        }
        // lastSeen is empty on the first pass, so the starting text is filtered and cut as well.
        if (!lastSeen || keyboard->text() != *lastSeen) {
            std::string kept = filter ? filter(keyboard->text()) : keyboard->text();
            // Filtering comes before cutting, so dropped characters use up no room: with letters
            // only and a limit of 3, "a1bcd" gives "abc", not "ab".
            keyboard->SetText(FirstCodePoints(kept, limit));
            if (update) update();
        }
        if (engine::Text* shown = target.get()) shown->text = keyboard->text();
        // Records the text after filtering, so our own correction is not taken for new typing in
        // the next frame.
        lastSeen = keyboard->text();
        co_await NextFrame();
    }
}

// The pointer is null until the first entry and stays set after closing, so both tests are needed.
bool Menus::KeyboardIsOpen() { return Keyboard && Keyboard->active(); }

void Menus::KeyboardAdd(const std::string& character) {
    engine::Text* target = TargetText.get();
    if (!target) return;
    std::string now = target->text + character;
    // The whole text is filtered again, not just the addition, because some filters depend on
    // neighbours: with KeyboardName, "Joe " plus "b" gives "Joe B".
    if (CheckFunction) now = CheckFunction(now);
    target->text = FirstCodePoints(now, std::max(0, MaxLength));
}

void Menus::KeyboardDelete() {
    engine::Text* target = TargetText.get();
    if (!target || target->text.empty()) return;
    // Removes a whole code point; dropping one byte could leave half of an accented letter behind.
    auto cps = text::CodePoints(target->text);
    cps.pop_back();
    target->text = Encode(cps);
}

// ---- filters

std::string Menus::KeyboardLet(const std::string& s) { return Encode(KeepOnly(s, IsAsciiLetter)); }

std::string Menus::KeyboardLetNum(const std::string& s) {
    return Encode(KeepOnly(s, [](char32_t c) { return IsAsciiLetter(c) || IsAsciiDigit(c); }));
}

std::string Menus::KeyboardLetNumSpace(const std::string& s) {
    return Encode(KeepOnly(s, [](char32_t c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == ' '; }));
}

std::string Menus::KeyboardLetNumUnd(const std::string& s) { return Encode(KeepOnly(s, IsNameChar)); }

std::string Menus::KeyboardEmail(const std::string& s) { return s; }

// Nothing is dropped, so only the caller's length limits restrict the text.
std::string Menus::KeyboardAnything(const std::string& s) { return s; }

std::string Menus::KeyboardName(const std::string& s) {
    CodePoints cps = KeepOnly(s, [](char32_t c) { return IsNameChar(c) || c == ' '; });
    CollapseBlanks(cps);
    // A letter is raised at the start or after a blank and lowered elsewhere, so "JOE mcKAY"
    // becomes "Joe Mckay".
    for (size_t i = 0; i < cps.size(); ++i) cps[i] = MapCase(cps[i], i == 0 || cps[i - 1] == ' ');
    return Encode(cps);
}

std::string Menus::KeyboardNameNoSpaces(const std::string& s) {
    CodePoints cps = KeepOnly(s, IsNameChar);
    // Only the first character is raised, so "joe_B" becomes "Joe_b".
    for (size_t i = 0; i < cps.size(); ++i) cps[i] = MapCase(cps[i], i == 0);
    return Encode(cps);
}

// Same characters and blanks as KeyboardName, but the player's capitals stay as typed.
std::string Menus::KeyboardNameNoCapRules(const std::string& s) {
    CodePoints cps = KeepOnly(s, [](char32_t c) { return IsNameChar(c) || c == ' '; });
    CollapseBlanks(cps);
    return Encode(cps);
}
