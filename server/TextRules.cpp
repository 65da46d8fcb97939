/*
 * Decides which player-supplied texts are accepted. The canonical checks unescape the input,
 * escape the result again and demand identical bytes; a length and character rule then judges the
 * plain text. Functions taking escaped input run both stages, while the others expect text that is
 * already unescaped. They share no state.
 */
#include "server/TextRules.h"

#include "protocol/Wire.h"

#include <utf8proc.h>

namespace bbserver {

namespace {

bool IsControl(int32_t cp)
{
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

// DecodeUtf8 moves i itself, and a negative code point ends the scan as malformed. Empty text
// passes, so a minimum length needs its own check.
bool CleanUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        int32_t cp = wire::DecodeUtf8(text, i);
        if (cp < 0 || IsControl(cp))
            return false;
    }
    return true;
}

// Accepts nonspacing marks, so a letter followed by a combining accent passes, but spacing marks
// and symbols do not.
bool IsWordCharacter(int32_t cp)
{
    switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_PC:
        return true;
    default:
        return false;
    }
}

// A character outside the basic plane counts as two units, so ten such letters already fill a
// limit of 20.
bool LengthWithin(std::string_view text, int min, int max)
{
    int32_t n = wire::Utf16Length(text);
    return n >= min && n <= max;
}

bool NoDoubleBlank(std::string_view text)
{
    return text.find("  ") == std::string_view::npos;
}

template <class Rule>
bool EscapedSatisfies(std::string_view v, Rule rule)
{
    std::string text;
    return IsCanonicalNE(v, &text) && rule(text);
}

}  // namespace

// Two spellings of one text cannot both pass, since escaping it again yields a single form. text
// may be null and stays untouched on failure.
bool IsCanonicalNE(std::string_view v, std::string* text)
{
    std::string plain = wire::NUnEscapeURL(v);
    if (wire::NEscapeURL(plain) != v || !CleanUtf8(plain))
        return false;
    if (text)
        *text = std::move(plain);
    return true;
}

bool IsCanonicalPE(std::string_view v, std::string* text)
{
    std::string plain = wire::PlainURLUnescape(v);
    if (wire::PlainURLEscape(plain) != v || !CleanUtf8(plain))
        return false;
    if (text)
        *text = std::move(plain);
    return true;
}

// Control characters need no separate test because they fall outside the accepted categories.
bool IsValidPlayerName(std::string_view text)
{
    if (!LengthWithin(text, 1, wire::kPlayerNameMaxLength))
        return false;
    for (size_t i = 0; i < text.size();) {
        int32_t cp = wire::DecodeUtf8(text, i);
        if (cp < 0)
            return false;
        if (!(cp == '.' || cp == '_' || cp == ' ' || IsWordCharacter(cp)))
            return false;
    }
    return true;
}

// Counting bytes is enough: any non-ASCII byte fails the loop, so bytes and UTF-16 units agree in
// an accepted name.
bool IsValidCrewName(std::string_view text)
{
    if (text.size() < static_cast<size_t>(wire::kCrewNameMinLength) ||
        text.size() > static_cast<size_t>(wire::kCrewNameMaxLength) || !NoDoubleBlank(text))
        return false;
    for (char c : text) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ';
        if (!ok)
            return false;
    }
    return true;
}

// "A B" passes, while a letter followed by two blanks fails.
bool IsValidCrewTag(std::string_view text)
{
    if (text.size() != static_cast<size_t>(wire::kCrewTagLength) || !NoDoubleBlank(text))
        return false;
    for (char c : text) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
        if (!ok)
            return false;
    }
    return true;
}

bool IsValidMotto(std::string_view text)
{
    return LengthWithin(text, 0, wire::kMottoMaxLength) && CleanUtf8(text);
}

bool IsValidChatLine(std::string_view text)
{
    return LengthWithin(text, 1, wire::kChatMaxLength) && CleanUtf8(text);
}

bool IsValidEscapedPlayerName(std::string_view v) { return EscapedSatisfies(v, IsValidPlayerName); }
bool IsValidEscapedCrewName(std::string_view v) { return EscapedSatisfies(v, IsValidCrewName); }
bool IsValidEscapedCrewTag(std::string_view v) { return EscapedSatisfies(v, IsValidCrewTag); }
bool IsValidEscapedMotto(std::string_view v) { return EscapedSatisfies(v, IsValidMotto); }
bool IsValidEscapedChatLine(std::string_view v) { return EscapedSatisfies(v, IsValidChatLine); }

bool IsValidPlainEscapedPlayerName(std::string_view v)
{
    std::string text;
    return IsCanonicalPE(v, &text) && IsValidPlayerName(text);
}

}  // namespace bbserver
