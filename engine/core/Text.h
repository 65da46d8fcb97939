#pragma once
// Text helpers for UTF-8 strings.
//
// Strings are UTF-8 everywhere; rules that count characters or sum character codes do so in
// UTF-16 code units (a character outside the basic plane counts as two), so these helpers decode
// on the fly. Invalid UTF-8 never throws: each maximal invalid subsequence reads as one U+FFFD.
//
// Numbers are formatted and parsed without the C locale (std::to_chars / std::from_chars), in
// one invariant style on every device (shortest round-trip digits, "E+XX" exponents).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Lower-case namespace: `engine::Text` is the interface's text component.
namespace engine::text {

// --- UTF-8 / UTF-16 ---------------------------------------------------------------------------

std::u16string Utf8ToUtf16(std::string_view utf8);
// Lone surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Length in UTF-16 code units.
int Utf16Length(std::string_view utf8);
// Sum of the UTF-16 code units, wrapping in 32 bits.
int32_t Utf16CodeSum(std::string_view utf8);
// The code unit at `index`, or 0 when the index is out of range.
char16_t Utf16At(std::string_view utf8, int index);
// `length` code units from `start`, both clamped to the text. A surrogate pair cut in half
// leaves U+FFFD in its place.
std::string Utf16Substring(std::string_view utf8, int start, int length);
// From `start` to the end.
std::string Utf16Substring(std::string_view utf8, int start);

std::vector<char32_t> CodePoints(std::string_view utf8);
// The code point at byte `i` (which is inside the text), moving `i` past it: a long text read
// one code point at a time, stopping early, without decoding all of it first.
char32_t NextCodePoint(std::string_view utf8, size_t& i);
// Surrogates and values above U+10FFFF give U+FFFD.
std::string FromCodePoint(char32_t cp);

// --- Numbers ----------------------------------------------------------------------------------

// Shortest text that reads back to the same value, in the "G"/"R" style: plain digits
// while the decimal exponent fits (up to 9 significant places for float, 17 for double, and
// down to 0.0001), otherwise "1E+15" / "1E-05" with at least two exponent digits.
// "NaN", "Infinity", "-Infinity"; negative zero is "-0".
std::string FormatGeneral(float value);
std::string FormatGeneral(double value);
// The same rounded to `digits` significant digits (1..17): 0.29999998 with 7 gives "0.3".
std::string FormatGeneral(double value, int digits);
std::string FormatInt(int64_t value);
// Fixed-point with `decimals` places ("F2" style). The exact binary value is rounded to the
// nearest; an exact tie (2.5, 0.125) goes to the even digit.
// `decimals` is clamped to 0..100. Negative values that round to zero keep the sign ("-0.00").
std::string FormatFixed(double value, int decimals);

// Invariant float syntax: optional ASCII blanks around, optional sign, digits with an optional
// "." and exponent; "NaN" and "Infinity" in any letter case. Values beyond the range read as
// infinity, values below it as zero. Thousands separators are not accepted.
bool TryParseFloat(std::string_view text, float& result);
bool TryParseDouble(std::string_view text, double& result);
// Optional ASCII blanks around, optional sign, decimal digits; false on overflow.
bool TryParseInt(std::string_view text, int32_t& result);
bool TryParseInt64(std::string_view text, int64_t& result);
// "True" / "False" in any letter case, white space around allowed.
bool TryParseBool(std::string_view text, bool& result);
float ParseFloatOr(std::string_view text, float fallback);
int32_t ParseIntOr(std::string_view text, int32_t fallback);

// --- Character classes (Unicode general categories through utf8proc) ---------------------------

bool IsLetter(char32_t cp);                // Lu Ll Lt Lm Lo
bool IsDigit(char32_t cp);                 // Nd, any script
bool IsLetterOrDigit(char32_t cp);
bool IsWhiteSpace(char32_t cp);            // Zs Zl Zp, U+0009..U+000D, U+0085
bool IsPunctuation(char32_t cp);           // Pc Pd Ps Pe Pi Pf Po
bool IsSymbol(char32_t cp);                // Sm Sc Sk So
bool IsUpper(char32_t cp);                 // Lu
bool IsLower(char32_t cp);                 // Ll
bool IsNonSpacingMark(char32_t cp);        // Mn
bool IsConnectorPunctuation(char32_t cp);  // Pc
bool IsControl(char32_t cp);               // Cc
// Word character: any letter, Mn mark, Nd digit or Pc connector ("_").
bool IsWordChar(char32_t cp);

// --- Case -------------------------------------------------------------------------------------

// Simple per-code-point mapping, independent of any culture.
std::string ToUpperInvariant(std::string_view utf8);
std::string ToLowerInvariant(std::string_view utf8);
// The same mapping for one code point.
char32_t CodePointToUpper(char32_t cp);
char32_t CodePointToLower(char32_t cp);
// Ordinal comparison after simple upper-casing of every code point.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// --- Strings ----------------------------------------------------------------------------------

// Splits at every occurrence, keeping empty parts: "a,,b" -> {"a", "", "b"}, "" -> {""}.
// An empty separator gives the whole text as the only part.
std::vector<std::string> Split(std::string_view text, std::string_view separator);
std::vector<std::string> Split(std::string_view text, char separator);
std::string Join(const std::vector<std::string>& parts, std::string_view separator);
// Remove Unicode white space (IsWhiteSpace) at the ends.
std::string Trim(std::string_view text);
std::string TrimStart(std::string_view text);
std::string TrimEnd(std::string_view text);
// Every occurrence of `from` (which must not be empty; an empty one changes nothing).
std::string Replace(std::string_view text, std::string_view from, std::string_view to);
// Ordinal (byte-wise) tests.
bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);
bool Contains(std::string_view text, std::string_view part);
// Byte offset of the first occurrence at or after byte `start`, or -1.
int IndexOf(std::string_view text, std::string_view part, int start = 0);
int IndexOf(std::string_view text, char part, int start = 0);

}  // namespace engine::text
