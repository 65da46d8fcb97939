/*
 * Converts between UTF-8 and UTF-16, formats and parses numbers, classifies and case-maps code
 * points, and offers the usual string operations. Strings are held as UTF-8, and whatever works on
 * characters goes through Decode, which turns invalid bytes into U+FFFD, so none of these
 * functions fails on broken text. The Utf16 functions count in UTF-16 units, whereas IndexOf,
 * Split and Replace work on raw bytes. Numbers use to_chars and from_chars, which ignore the
 * locale, with the text layout built here. Character classes and case come from utf8proc. The
 * functions share no state.
 */
#include "engine/core/Text.h"

#include <utf8proc.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace engine::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at byte `i` and moves `i` past it. Each maximal invalid subsequence
// (the Unicode "maximal subpart" practice) reads as one U+FFFD.
char32_t Decode(std::string_view s, size_t& i) {
    // Plain char may be signed; without the cast, bytes from 0x80 up would compare as negative.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    // Needs i < s.size() on entry. At least this byte is always consumed, which is what lets the
    // callers' loops end.
    const unsigned char b0 = byte(i++);
    if (b0 < 0x80) return b0;
    int need;
    char32_t cp;
    // The allowed range of the next continuation byte. Some lead bytes narrow it for the second
    // byte only; the loop widens it again after that.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;        // overlong
        else if (b0 == 0xED) hi = 0x9F;   // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;        // overlong
        else if (b0 == 0xF4) hi = 0x8F;   // above U+10FFFF
    } else {
        // A stray continuation byte (80..BF), or a byte that can't start valid UTF-8 (C0, C1,
        // F5..FF).
        return kReplacement;
    }
    for (int k = 0; k < need; ++k) {
        if (i >= s.size()) return kReplacement;
        const unsigned char c = byte(i);
        // The offending byte is not consumed, so it starts the next code point. The bytes E2 82 41
        // read as one U+FFFD followed by "A".
        if (c < lo || c > hi) return kReplacement;
        cp = (cp << 6) | (c & 0x3F);
        ++i;
        lo = 0x80;
        hi = 0xBF;
    }
    return cp;
}

bool IsScalar(char32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

void AppendUtf8(std::string& out, char32_t cp) {
    // Replacing non-scalars here keeps the output valid UTF-8 whatever a caller passes, lone
    // surrogates included.
    if (!IsScalar(cp)) cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    // Expects a scalar value, as Decode returns. U+1F600 less 0x10000 is 0xF600; its upper ten
    // bits (0x3D) give D83D and its lower ten (0x200) give DE00.
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

utf8proc_category_t Category(char32_t cp) {
    // Checked before the cast, so values past the Unicode range count as unassigned instead of
    // turning into odd or negative arguments.
    if (cp > 0x10FFFF) return UTF8PROC_CATEGORY_CN;
    return utf8proc_category(static_cast<utf8proc_int32_t>(cp));
}

template <typename Map>
std::string MapCodePoints(std::string_view s, Map map) {
    std::string out;
    // Only a first guess at the size: a mapped character can take more bytes than its source, and
    // one invalid byte becomes the three bytes of U+FFFD.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) AppendUtf8(out, map(Decode(s, i)));
    return out;
}

// `s` without the code points matching `drop` at the chosen ends; the bytes in between are kept
// as they are.
template <typename Pred>
std::string TrimIf(std::string_view s, bool start, bool end, Pred drop) {
    size_t first = 0, last = s.size();
    if (start) {
        size_t i = 0;
        while (i < s.size()) {
            const size_t at = i;
            if (!drop(Decode(s, i))) {
                // Decode has already moved past the code point to keep, so step back to where it
                // began. If everything was dropped, `i` ends at the size and the result is empty.
                i = at;
                break;
            }
        }
        first = i;
    }
    if (end) {
        // Scans forward, because Decode can't walk backwards. `last` moves behind each code point
        // that is kept, so dropped ones in the middle stay in and only the trailing run falls
        // away. For "a b  " it ends behind the "b".
        last = first;
        for (size_t i = first; i < s.size();)
            if (!drop(Decode(s, i))) last = i;
    }
    return std::string(s.substr(first, last - first));
}

// Blanks a number may carry around it: U+0009..U+000D and the space.
bool IsAsciiBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view StripBlanks(std::string_view s) {
    while (!s.empty() && IsAsciiBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsAsciiBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool EqualsAsciiIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Folds A..Z only and leaves other bytes to match exactly, which is enough for the fixed words
    // compared here.
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The general format on the shortest round-trip digits. `precision` is the number of
// significant places up to which plain notation is kept (9 for float, 17 for double).
// With sigDigits > 0 the value is first rounded to that many significant digits (the "G<n>"
// format), and plain notation is kept up to that many.
template <typename T>
std::string FormatShortest(T value, int precision, int sigDigits = 0) {
    // NaN, infinities and zero are settled first, since the digit handling below expects a finite
    // number with a nonzero leading digit.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    if (value == 0) return std::signbit(value) ? "-0" : "0";

    char buf[64];
    // to_chars counts precision as digits after the point, hence sigDigits - 1. Without a
    // precision it yields the fewest digits that read back to the same value.
    const auto r = sigDigits > 0
                       ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, sigDigits - 1)
                       : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));

    // sci looks like "-1.2345e+08": sign, digits with one point, exponent.
    size_t p = 0;
    const bool negative = sci[p] == '-';
    if (negative) ++p;
    std::string digits;
    while (p < sci.size() && sci[p] != 'e') {
        if (sci[p] != '.') digits += sci[p];
        ++p;
    }
    int exponent = 0;
    if (p < sci.size()) {
        ++p;  // 'e'
        const bool expNegative = sci[p] == '-';
        if (sci[p] == '-' || sci[p] == '+') ++p;
        std::from_chars(sci.data() + p, sci.data() + sci.size(), exponent);
        if (expNegative) exponent = -exponent;
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    // Trailing zeros are gone by now. They come from a fixed digit count: 1.5 at five digits gives
    // 1.5000e+00, whose digits shrink from "15000" to "15". The exponent is not affected.
    const int count = static_cast<int>(digits.size());
    const int maxDigits = sigDigits > 0 ? sigDigits : std::max(count, precision);
    const int scale = exponent + 1;  // value = 0.digits x 10^scale

    std::string out;
    if (negative) out += '-';
    // Very large and very small values go to exponent form. The float 1e9 has scale 10, above 9,
    // and becomes "1E+09"; 0.0001 has scale -3 and stays plain, while 0.00001 has scale -4 and
    // becomes "1E-05".
    if (scale > maxDigits || scale < -3) {
        out += digits[0];
        if (count > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'E';
        out += exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        // The exponent shows at least two digits, as in "E+09", and more when needed, as in
        // "E+100".
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
    } else if (scale > 0) {
        // The digits end at or before the point, so zeros fill the gap: digits "15" with scale 4
        // give "1500". Otherwise the point falls inside them: "12345" with scale 3 gives "123.45".
        if (count <= scale) {
            out += digits;
            out.append(static_cast<size_t>(scale - count), '0');
        } else {
            out.append(digits, 0, static_cast<size_t>(scale));
            out += '.';
            out.append(digits, static_cast<size_t>(scale), std::string::npos);
        }
    } else {
        // For 0.0012 the digits are "12" and the scale is -2, so two zeros follow the point.
        out += "0.";
        out.append(static_cast<size_t>(-scale), '0');
        out += digits;
    }
    return out;
}

// Sign of the decimal exponent of the leading significant digit of a validated number text,
// used to tell overflow from underflow when from_chars reports the value out of range.
bool IsLargeMagnitude(std::string_view body) {
    size_t i = 0;
    int64_t position = 0;  // exponent of the current digit relative to the point
    int intDigits = 0;
    while (i < body.size() && IsAsciiDigit(body[i])) ++intDigits, ++i;
    // The smallest int64 stands for "no nonzero digit seen yet".
    int64_t lead = std::numeric_limits<int64_t>::min();
    for (int k = 0; k < intDigits; ++k) {
        if (body[static_cast<size_t>(k)] != '0') {
            // In "120" the leading digit sits at index 0 of 3, which makes its exponent 2.
            lead = intDigits - k - 1;
            break;
        }
    }
    if (i < body.size() && body[i] == '.') {
        ++i;
        // The first digit after the point counts as -1, the next as -2, so "0.05" has a lead of
        // -2.
        position = -1;
        while (i < body.size() && IsAsciiDigit(body[i])) {
            if (lead == std::numeric_limits<int64_t>::min() && body[i] != '0') lead = position;
            --position;
            ++i;
        }
    }
    int64_t exponent = 0;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        bool negative = false;
        if (body[i] == '+' || body[i] == '-') negative = body[i++] == '-';
        while (i < body.size()) {
            // Capped so that an exponent of any length can't overflow; at this size the cap leaves
            // the sign of the sum unchanged for any realistic mantissa.
            exponent = std::min<int64_t>(exponent * 10 + (body[i] - '0'), 1'000'000'000);
            ++i;
        }
        if (negative) exponent = -exponent;
    }
    if (lead == std::numeric_limits<int64_t>::min()) return false;
    // "1e400" gives 0 + 400, a large value, and "1e-400" gives -400, a tiny one. A long mantissa
    // is weighed against the exponent, so "0.001e2" comes to -1.
    return lead + exponent >= 0;
}

template <typename T>
bool ParseFloating(std::string_view text, T& result) {
    std::string_view s = StripBlanks(text);
    if (s.empty()) return false;
    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        // from_chars does not take a leading plus, so the sign is removed here and put back at the
        // end. This also carries the sign over to zero, making "-0" a negative zero.
        s.remove_prefix(1);
    }
    // Only the full words count. Short forms such as "inf" fall through to the digit check and
    // fail there.
    if (EqualsAsciiIgnoreCase(s, "Infinity")) {
        result = negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
        return true;
    }
    if (EqualsAsciiIgnoreCase(s, "NaN")) {
        result = std::numeric_limits<T>::quiet_NaN();
        return true;
    }
    // digits [. digits] [e [sign] digits], with at least one mantissa digit.
    size_t i = 0;
    int mantissaDigits = 0;
    while (i < s.size() && IsAsciiDigit(s[i])) ++i, ++mantissaDigits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsAsciiDigit(s[i])) ++i, ++mantissaDigits;
    }
    // Refuses a bare sign or a lone point, while "5." and ".5" both pass.
    if (mantissaDigits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const size_t expStart = i;
        while (i < s.size() && IsAsciiDigit(s[i])) ++i;
        if (i == expStart) return false;
    }
    // The whole text has to fit the grammar before from_chars sees it. from_chars would stop at
    // the first character it can't use, taking "1e" as 1.
    if (i != s.size()) return false;

    T value{};
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars leaves `value` unset here and does not say which end was passed. Too large
        // becomes infinity and too small becomes zero, and both count as successful parses.
        value = IsLargeMagnitude(s) ? std::numeric_limits<T>::infinity() : T(0);
    } else if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
        return false;
    }
    result = negative ? -value : value;
    return true;
}

template <typename T>
bool ParseInteger(std::string_view text, T& result) {
    std::string_view s = StripBlanks(text);
    if (s.empty()) return false;
    size_t start = 0;
    // A plus is dropped because from_chars refuses it, while a minus stays for from_chars to read.
    // "+-5" fails, as the minus is then found where a digit is expected.
    if (s.front() == '+') {
        s.remove_prefix(1);
    } else if (s.front() == '-') {
        start = 1;
    }
    if (start >= s.size()) return false;
    for (size_t i = start; i < s.size(); ++i)
        if (!IsAsciiDigit(s[i])) return false;
    T value{};
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    // Unlike the floating parse, a value outside the type's range is a failure. `result` is
    // written on success only.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    result = value;
    return true;
}

}  // namespace

// --- UTF-8 / UTF-16 ---------------------------------------------------------------------------

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) AppendUtf16(out, Decode(utf8, i));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        // A high surrogate joins with the next unit only if that is a low one. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = U+1F600, and the extra ++i skips the second half.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00));
            ++i;
        } else {
            AppendUtf8(out, u);  // a lone surrogate turns into U+FFFD there
        }
    }
    return out;
}

// Counts without building the UTF-16 string. Invalid sequences count as one unit each, in step
// with Utf8ToUtf16.
int Utf16Length(std::string_view utf8) {
    int n = 0;
    for (size_t i = 0; i < utf8.size();) n += Decode(utf8, i) >= 0x10000 ? 2 : 1;
    return n;
}

int32_t Utf16CodeSum(std::string_view utf8) {
    // Summed unsigned so that overflow wraps in a defined way; the cast at the end may therefore
    // yield a negative number.
    uint32_t sum = 0;
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp = Decode(utf8, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            sum += 0xD800u + (cp >> 10);
            sum += 0xDC00u + (cp & 0x3FF);
        } else {
            sum += cp;
        }
    }
    return static_cast<int32_t>(sum);
}

// Walks from the start on every call, so a loop over all indices costs quadratic time. An index
// outside the text gives 0, which a real U+0000 gives as well.
char16_t Utf16At(std::string_view utf8, int index) {
    if (index < 0) return 0;
    int at = 0;
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp = Decode(utf8, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            if (at == index) return static_cast<char16_t>(0xD800 + (cp >> 10));
            // The index may point at the second half of a pair, in which case the low surrogate
            // alone is returned.
            if (at + 1 == index) return static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
            at += 2;
        } else {
            if (at == index) return static_cast<char16_t>(cp);
            ++at;
        }
    }
    return 0;
}

std::string Utf16Substring(std::string_view utf8, int start, int length) {
    const std::u16string units = Utf8ToUtf16(utf8);
    const int total = static_cast<int>(units.size());
    // `start` is clamped first, since the room left for `length` depends on it. Out-of-range
    // requests shrink instead of failing: start 3 with length 10 on five units gives the last two.
    // A cut through a surrogate pair leaves U+FFFD in the result.
    start = std::clamp(start, 0, total);
    length = std::clamp(length, 0, total - start);
    return Utf16ToUtf8(std::u16string_view(units).substr(static_cast<size_t>(start), static_cast<size_t>(length)));
}

std::string Utf16Substring(std::string_view utf8, int start) {
    return Utf16Substring(utf8, start, std::numeric_limits<int>::max());
}

std::vector<char32_t> CodePoints(std::string_view utf8) {
    std::vector<char32_t> out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) out.push_back(Decode(utf8, i));
    return out;
}

// Needs i < utf8.size(), as Decode reads the byte at `i` without checking.
char32_t NextCodePoint(std::string_view utf8, size_t& i) { return Decode(utf8, i); }

std::string FromCodePoint(char32_t cp) {
    std::string out;
    AppendUtf8(out, cp);
    return out;
}

// --- Numbers ----------------------------------------------------------------------------------

std::string FormatGeneral(float value) { return FormatShortest(value, 9); }
// 17 significant digits are enough to tell any two doubles apart, as 9 are for floats.
std::string FormatGeneral(double value) { return FormatShortest(value, 17); }
std::string FormatGeneral(double value, int digits) {
    // The lower bound of 1 matters: 0 would switch FormatShortest back to its shortest-digits
    // mode. With 2 digits, 1234.5 becomes "1.2E+03".
    return FormatShortest(value, 17, std::clamp(digits, 1, 17));
}

std::string FormatInt(int64_t value) {
    // The longest int64 text is 20 characters with its sign, so the conversion always fits.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string FormatFixed(double value, int decimals) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    // The clamp also keeps the text inside the buffer: 1 + 309 + 1 + 100 is 411 characters at
    // most. A small negative value keeps its sign when rounded, so -0.001 with two decimals gives
    // "-0.00".
    decimals = std::clamp(decimals, 0, 100);
    // Largest double: 309 integer digits, plus sign, point and the decimals.
    char buf[420];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

bool TryParseFloat(std::string_view text, float& result) { return ParseFloating(text, result); }
bool TryParseDouble(std::string_view text, double& result) { return ParseFloating(text, result); }
bool TryParseInt(std::string_view text, int32_t& result) { return ParseInteger(text, result); }
bool TryParseInt64(std::string_view text, int64_t& result) { return ParseInteger(text, result); }

bool TryParseBool(std::string_view text, bool& result) {
    // NUL characters are trimmed along with white space, at both ends. The number parsers strip
    // ASCII blanks only.
    const std::string t = TrimIf(text, true, true, [](char32_t cp) { return cp == 0 || IsWhiteSpace(cp); });
    if (EqualsAsciiIgnoreCase(t, "True")) {
        result = true;
        return true;
    }
    if (EqualsAsciiIgnoreCase(t, "False")) {
        result = false;
        return true;
    }
    return false;
}

// Out-of-range text is not a failure here: "1e999" gives infinity, not the fallback. ParseIntOr
// does fall back when the value does not fit.
float ParseFloatOr(std::string_view text, float fallback) {
    float v;
    return TryParseFloat(text, v) ? v : fallback;
}

int32_t ParseIntOr(std::string_view text, int32_t fallback) {
    int32_t v;
    return TryParseInt(text, v) ? v : fallback;
}

// --- Character classes ------------------------------------------------------------------------

bool IsLetter(char32_t cp) {
    const auto c = Category(cp);
    // The range tests in this section lean on the order of utf8proc's enum, where Lu, Ll, Lt, Lm
    // and Lo are neighbours, and so are the punctuation and the symbol categories.
    return c >= UTF8PROC_CATEGORY_LU && c <= UTF8PROC_CATEGORY_LO;
}
// Decimal digits of any script pass, but superscripts and fractions do not. The number parsers
// accept only 0 to 9, so a digit by this test may still not parse.
bool IsDigit(char32_t cp) { return Category(cp) == UTF8PROC_CATEGORY_ND; }
bool IsLetterOrDigit(char32_t cp) { return IsLetter(cp) || IsDigit(cp); }
bool IsWhiteSpace(char32_t cp) {
    // These are control characters by category, so they have to be named by value. The no-break
    // space U+00A0 passes through the Zs test below, while the zero-width space U+200B is a format
    // character and does not.
    if ((cp >= 0x09 && cp <= 0x0D) || cp == 0x85) return true;
    const auto c = Category(cp);
    return c == UTF8PROC_CATEGORY_ZS || c == UTF8PROC_CATEGORY_ZL || c == UTF8PROC_CATEGORY_ZP;
}
bool IsPunctuation(char32_t cp) {
    const auto c = Category(cp);
    return c >= UTF8PROC_CATEGORY_PC && c <= UTF8PROC_CATEGORY_PO;
}
bool IsSymbol(char32_t cp) {
    const auto c = Category(cp);
    return c >= UTF8PROC_CATEGORY_SM && c <= UTF8PROC_CATEGORY_SO;
}
// Title-case letters (Lt) are neither upper nor lower here, though IsLetter accepts them.
bool IsUpper(char32_t cp) { return Category(cp) == UTF8PROC_CATEGORY_LU; }
bool IsLower(char32_t cp) { return Category(cp) == UTF8PROC_CATEGORY_LL; }
bool IsNonSpacingMark(char32_t cp) { return Category(cp) == UTF8PROC_CATEGORY_MN; }
bool IsConnectorPunctuation(char32_t cp) { return Category(cp) == UTF8PROC_CATEGORY_PC; }
bool IsControl(char32_t cp) { return Category(cp) == UTF8PROC_CATEGORY_CC; }
bool IsWordChar(char32_t cp) {
    // Letters, non-spacing marks, decimal digits and connectors such as "_". Spacing marks and
    // other kinds of numbers are left out.
    const auto c = Category(cp);
    return (c >= UTF8PROC_CATEGORY_LU && c <= UTF8PROC_CATEGORY_LO) || c == UTF8PROC_CATEGORY_MN ||
           c == UTF8PROC_CATEGORY_ND || c == UTF8PROC_CATEGORY_PC;
}

// --- Case -------------------------------------------------------------------------------------

namespace {
char32_t Upper(char32_t cp) {
    // utf8proc upper-cases ß to ẞ; the Unicode simple mapping leaves it as it is.
    if (cp == 0xDF || !IsScalar(cp)) return cp;
    return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp)));
}
char32_t Lower(char32_t cp) {
    return IsScalar(cp) ? static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))) : cp;
}
}  // namespace

char32_t CodePointToUpper(char32_t cp) { return Upper(cp); }
char32_t CodePointToLower(char32_t cp) { return Lower(cp); }

// Maps one code point to one code point, so "ß" stays as it is and does not grow to "SS".
std::string ToUpperInvariant(std::string_view utf8) { return MapCodePoints(utf8, Upper); }
std::string ToLowerInvariant(std::string_view utf8) { return MapCodePoints(utf8, Lower); }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // Each side has its own offset, because equal letters in different case may differ in byte
    // length. Folding goes through upper case, and invalid sequences on both sides match each
    // other as U+FFFD.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
        if (Upper(Decode(a, i)) != Upper(Decode(b, j))) return false;
    // The loop stops when either side runs out; both have to be at their end, or one is only a
    // prefix of the other.
    return i == a.size() && j == b.size();
}

// --- Strings ----------------------------------------------------------------------------------

std::vector<std::string> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    // An empty separator would match at every position without moving on, so the text comes back
    // as a single part.
    if (separator.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    size_t from = 0;
    while (true) {
        const size_t at = text.find(separator, from);
        if (at == std::string_view::npos) break;
        parts.emplace_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    // The rest after the last separator is always added, even when empty. Empty parts are kept, so
    // ",a," gives "", "a", "" and an empty text gives one empty part.
    parts.emplace_back(text.substr(from));
    return parts;
}

std::vector<std::string> Split(std::string_view text, char separator) {
    return Split(text, std::string_view(&separator, 1));
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

std::string Trim(std::string_view text) { return TrimIf(text, true, true, IsWhiteSpace); }
std::string TrimStart(std::string_view text) { return TrimIf(text, true, false, IsWhiteSpace); }
std::string TrimEnd(std::string_view text) { return TrimIf(text, false, true, IsWhiteSpace); }

std::string Replace(std::string_view text, std::string_view from, std::string_view to) {
    // An empty `from` would match forever at the same place.
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (true) {
        const size_t at = text.find(from, pos);
        if (at == std::string_view::npos) break;
        out.append(text.substr(pos, at - pos));
        out.append(to);
        // Continues behind the match in the source text, so inserted text is not searched again
        // and a `to` that contains `from` still ends. Replacing "aa" by "a" in "aaa" gives "aa".
        pos = at + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
bool EndsWith(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }
bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

int IndexOf(std::string_view text, std::string_view part, int start) {
    // A start equal to the size is allowed, and an empty `part` is found there. Offsets are in
    // bytes, so they must not be mixed with the indices of the Utf16 functions.
    if (start < 0 || static_cast<size_t>(start) > text.size()) return -1;
    const size_t at = text.find(part, static_cast<size_t>(start));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

int IndexOf(std::string_view text, char part, int start) {
    return IndexOf(text, std::string_view(&part, 1), start);
}

}  // namespace engine::text
