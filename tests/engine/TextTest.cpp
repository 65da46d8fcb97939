/*
 * Checks the engine's text helpers: UTF-16 counting over UTF-8 strings, number formatting and
 * parsing, character classes, case mapping and string operations. Most tests walk a local table of
 * inputs and expected results, and print the input when a row fails. Positions come in two units:
 * the Utf16 functions count UTF-16 units, while IndexOf counts bytes. Formatting and parsing are
 * also tied together by a round trip over generated values. One fixture switches the process
 * locale and restores it afterwards; the other tests share no state.
 */
#include "engine/core/Text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace engine;

namespace {

// --- UTF-16 counting --------------------------------------------------------------------------

TEST(TextUtf16, LengthAndCodeSumCountUtf16Units) {
    struct Case {
        const char* text;
        int length;
        int32_t sum;
    };
    // The emoji is U+1F600. Less 0x10000 that leaves 0xF600; its upper ten bits, 0x3D, give 0xD800
    // + 0x3D = 0xD83D, and its lower ten, 0x200, give 0xDC00 + 0x200 = 0xDE00. So four UTF-8 bytes
    // count as two units.
    const Case cases[] = {
        {"", 0, 0},
        {"abc", 3, 97 + 98 + 99},
        {"a\xF0\x9F\x98\x80", 3, 97 + 0xD83D + 0xDE00},  // "a😀": the emoji is a surrogate pair
        {"\xD0\x96", 1, 0x416},                          // Ж
        {"\xE4\xB8\xAD", 1, 0x4E2D},                     // 中
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::Utf16Length(c.text), c.length) << c.text;
        EXPECT_EQ(text::Utf16CodeSum(c.text), c.sum) << c.text;
        // Utf16Length must agree with the size of a real conversion, since callers may use either.
        EXPECT_EQ(static_cast<int>(text::Utf8ToUtf16(c.text).size()), c.length) << c.text;
    }
}

TEST(TextUtf16, CodeSumWrapsIn32Bits) {
    std::string text;
    for (int i = 0; i < 40000; ++i) text += "\xEF\xBF\xBF";  // U+FFFF
    // The sum is 40000 * 65535 = 2621400000, above the int32 maximum of 2147483647, so it wraps to
    // -1673567296. The expected value is multiplied as unsigned because signed overflow is
    // undefined.
    EXPECT_EQ(text::Utf16CodeSum(text), static_cast<int32_t>(static_cast<uint32_t>(40000u * 0xFFFFu)));
}

TEST(TextUtf16, InvalidUtf8ReadsAsReplacementCharacters) {
    struct Case {
        const char* bytes;
        std::u16string utf16;
    };
    // A cut-off but so far valid sequence gives one replacement for its whole prefix, so E4 B8
    // becomes a single U+FFFD. Where the second byte cannot follow the first, each byte is
    // replaced on its own: F4 90 80 80 gives four.
    const Case cases[] = {
        {"\xFF", u"\xFFFD"},
        {"a\x80" "b", u"a\xFFFD" u"b"},
        {"\xE4\xB8", u"\xFFFD"},                          // truncated sequence: one replacement
        {"\xE4\xB8z", u"\xFFFDz"},
        {"\xC0\xAF", u"\xFFFD\xFFFD"},                    // overlong
        {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},          // encoded surrogate
        {"\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},  // above U+10FFFF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::Utf8ToUtf16(c.bytes), c.utf16) << c.bytes;
        // The length is held against the expected string, so counting has to treat bad bytes
        // exactly as converting does.
        EXPECT_EQ(text::Utf16Length(c.bytes), static_cast<int>(c.utf16.size())) << c.bytes;
    }
    // Lone surrogates on the way back.
    EXPECT_EQ(text::Utf16ToUtf8(u"\xD83Dx"), "\xEF\xBF\xBDx");
    // Low before high is not a pair, so each half gets its own replacement; the next line has them
    // in the right order and yields one character.
    EXPECT_EQ(text::Utf16ToUtf8(u"\xDE00\xD83D"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(text::Utf16ToUtf8(u"a\xD83D\xDE00"), "a\xF0\x9F\x98\x80");
}

TEST(TextUtf16, SubstringAndAtClampToTheText) {
    // The literal is split before b because a hex escape takes in every hex digit that follows,
    // and b is one.
    const std::string text = "a\xF0\x9F\x98\x80" "b";  // units: a, D83D, DE00, b
    struct Case {
        int start, length;
        std::string expected;
    };
    // A negative start moves to 0 without shortening the length: {-5, 1} still gives one unit,
    // "a". A length past the end is cut, and a negative length gives empty text. Cutting through
    // the pair leaves a lone surrogate, which comes out as U+FFFD.
    const Case cases[] = {
        {1, 2, "\xF0\x9F\x98\x80"},
        {0, 2, "a\xEF\xBF\xBD"},  // half a pair
        {3, 10, "b"},
        {-5, 1, "a"},
        {10, 1, ""},
        {1, -1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::Utf16Substring(text, c.start, c.length), c.expected) << c.start << "," << c.length;
    // Without a length the rest of the text is taken.
    EXPECT_EQ(text::Utf16Substring(text, 3), "b");
    // A single unit is returned raw, so half of a pair stays a surrogate here, unlike in
    // Utf16Substring. Indices outside the text give 0 on either side.
    EXPECT_EQ(text::Utf16At(text, 1), u'\xD83D');
    EXPECT_EQ(text::Utf16At(text, 2), u'\xDE00');
    EXPECT_EQ(text::Utf16At(text, 3), u'b');
    EXPECT_EQ(text::Utf16At(text, 4), 0);
    EXPECT_EQ(text::Utf16At(text, -1), 0);
}

TEST(TextUtf16, CodePointsAndBack) {
    EXPECT_EQ(text::CodePoints("a\xF0\x9F\x98\x80\xD0\x96"), (std::vector<char32_t>{0x61, 0x1F600, 0x416}));
    EXPECT_EQ(text::FromCodePoint(0x1F600), "\xF0\x9F\x98\x80");
    EXPECT_EQ(text::FromCodePoint(0x416), "\xD0\x96");
    // Surrogates and values above 0x10FFFF are not encodable characters, so both come back as
    // U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(text::FromCodePoint(0xD800), "\xEF\xBF\xBD");
    EXPECT_EQ(text::FromCodePoint(0x110000), "\xEF\xBF\xBD");
}

// --- Number formatting ------------------------------------------------------------------------

TEST(TextFormat, GeneralFloat) {
    struct Case {
        float value;
        const char* expected;
    };
    // The expected texts are the shortest digits that read back as the same float. 123456789 is
    // stored as 123456792, for which eight digits, 12345679, are enough, and a zero fills the last
    // place. Exponents start at 1E+09 and at 1E-05, with a sign and at least two digits. Negative
    // zero keeps its sign.
    const Case cases[] = {
        {0.1f, "0.1"},
        {1.0f, "1"},
        {100.0f, "100"},
        {-2.5f, "-2.5"},
        {0.3f, "0.3"},
        {1.0f / 3.0f, "0.33333334"},
        {0.0001f, "0.0001"},
        {1e-5f, "1E-05"},
        {1.5e10f, "1.5E+10"},
        {123456789.0f, "123456790"},  // nine places still plain
        {1e9f, "1E+09"},
        {16777216.0f, "16777216"},
        {std::numeric_limits<float>::max(), "3.4028235E+38"},
        {std::numeric_limits<float>::min(), "1.1754944E-38"},
        {0.0f, "0"},
        {-0.0f, "-0"},
    };
    for (const Case& c : cases) EXPECT_EQ(text::FormatGeneral(c.value), c.expected);
}

TEST(TextFormat, GeneralDouble) {
    struct Case {
        double value;
        const char* expected;
    };
    // The switch to exponents comes later than for float: 1e16 is still written out and 1e17 is
    // not. 0.1 + 0.2 needs seventeen digits because it is a different double from 0.3. 5e-324 is
    // the smallest value a double can hold.
    const Case cases[] = {
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e15, "1000000000000000"},
        {1e16, "10000000000000000"},  // seventeen places still plain
        {1e17, "1E+17"},
        {123456789012345680.0, "1.2345678901234568E+17"},
        {1e21, "1E+21"},
        {1e-5, "1E-05"},
        {1.5e-300, "1.5E-300"},
        {5e-324, "5E-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157E+308"},
        {-0.0, "-0"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const Case& c : cases) EXPECT_EQ(text::FormatGeneral(c.value), c.expected);
}

TEST(TextFormat, GeneralReadsBackBitExact) {
    uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        // Unsigned arithmetic wraps, so this walks through scattered 32-bit patterns, and the
        // fixed start makes every run test the same ones. Read as floats they cover both signs and
        // very large and small exponents.
        state = state * 1664525u + 1013904223u;
        float f;
        std::memcpy(&f, &state, sizeof f);
        // NaN and infinity are left out; the text "NaN" could not carry the payload bits that the
        // comparison below looks at.
        if (!std::isfinite(f)) continue;
        float back = 0;
        ASSERT_TRUE(text::TryParseFloat(text::FormatGeneral(f), back)) << text::FormatGeneral(f);
        // Bits are compared because == treats 0 and -0 as equal and would hide a lost sign.
        ASSERT_EQ(std::memcmp(&f, &back, sizeof f), 0) << text::FormatGeneral(f);
        // The product is worked out in double, which brings in digits beyond float precision and
        // so tests the longer texts.
        const double d = static_cast<double>(f) * 1.0000001;
        double dback = 0;
        ASSERT_TRUE(text::TryParseDouble(text::FormatGeneral(d), dback));
        ASSERT_EQ(d, dback) << text::FormatGeneral(d);
    }
}

TEST(TextFormat, FixedRoundsTheExactValueTiesToEven) {
    struct Case {
        double value;
        int decimals;
        const char* expected;
    };
    // Rounding goes by the stored binary value, not by the decimal as typed. 0.125 lies exactly
    // between 0.12 and 0.13 and takes the even 2; 0.375 takes the even 8. 1.005 is stored slightly
    // below the half, so it gives 1.00. A negative value that rounds to zero keeps its minus.
    const Case cases[] = {
        {1234.5678, 2, "1234.57"},
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {0.5, 0, "0"},
        {-1.5, 0, "-2"},
        {0.125, 2, "0.12"},   // exact tie
        {0.375, 2, "0.38"},   // exact tie
        {2.675, 2, "2.67"},   // stored just below the half
        {1.005, 2, "1.00"},
        {-0.001, 2, "-0.00"},
        {7.0, 3, "7.000"},
        {1e20, 1, "100000000000000000000.0"},
        {1.25, -3, "1"},  // decimals clamped to 0
        {std::numeric_limits<double>::quiet_NaN(), 2, "NaN"},
    };
    for (const Case& c : cases) EXPECT_EQ(text::FormatFixed(c.value, c.decimals), c.expected) << c.value;
    // The smallest int64 is written as a subtraction because 9223372036854775808 does not fit a
    // long long literal. It has no positive counterpart in int64, so a formatter that simply
    // negates would overflow on it.
    EXPECT_EQ(text::FormatInt(-9223372036854775807LL - 1), "-9223372036854775808");
    EXPECT_EQ(text::FormatInt(42), "42");
}

// --- Number parsing ---------------------------------------------------------------------------

TEST(TextParse, Floats) {
    struct Case {
        const char* text;
        double expected;
    };
    // A number outside the float range is still a successful parse: 1e40 becomes infinity and
    // 1e-60 becomes 0. White space at the ends, a leading plus, and a missing digit on one side of
    // the point are accepted.
    const Case good[] = {
        {"0.5", 0.5},     {" 1.5\t", 1.5}, {"+2", 2},         {"-0.25", -0.25}, {"1e3", 1000},
        {"1E-05", 1e-5},  {".5", 0.5},     {"5.", 5},         {"007", 7},       {"1e40", INFINITY},
        {"-1e40", -INFINITY}, {"1e-60", 0}, {"Infinity", INFINITY}, {"-infinity", -INFINITY},
    };
    for (const Case& c : good) {
        // No row expects -1, so a parser that returns true without writing the result is noticed.
        float f = -1;
        ASSERT_TRUE(text::TryParseFloat(c.text, f)) << c.text;
        EXPECT_EQ(f, static_cast<float>(c.expected)) << c.text;
    }
    float nan = 0;
    ASSERT_TRUE(text::TryParseFloat("NaN", nan));
    // NaN is unequal even to itself, so EXPECT_EQ could not be used here.
    EXPECT_TRUE(std::isnan(nan));
    double d = 0;
    ASSERT_TRUE(text::TryParseDouble("1e300", d));
    EXPECT_EQ(d, 1e300);  // in range for double, not for float
    ASSERT_TRUE(text::TryParseDouble("-0", d));
    // -0 equals 0 in a comparison; only the sign bit shows that the minus was kept.
    EXPECT_TRUE(std::signbit(d));

    // Refused are commas, hex, a trailing f, an exponent without digits and inner spaces. "inf"
    // fails as well, although "Infinity" is accepted.
    const char* bad[] = {"", " ", "1,5", "1.2.3", "e5", "1e", "1e+", "0x10", "inf", "1 2", "--1", "+", ".", "1f"};
    for (const char* text : bad) {
        float f = 9;
        EXPECT_FALSE(text::TryParseFloat(text, f)) << text;
        // On failure the output keeps its earlier value, so a caller can put a default there
        // first.
        EXPECT_EQ(f, 9) << text;
        EXPECT_FALSE(text::TryParseDouble(text, d)) << text;
    }
    EXPECT_EQ(text::ParseFloatOr("x", 3.5f), 3.5f);
    EXPECT_EQ(text::ParseFloatOr("0.1", 3.5f), 0.1f);
}

TEST(TextParse, Integers) {
    struct Case {
        const char* text;
        int32_t expected;
    };
    // White space at the ends, a plus sign and leading zeros are fine, and both ends of the int32
    // range must parse. The smallest value is again built by subtraction to keep the literal in
    // range.
    const Case good[] = {
        {"42", 42}, {" -17 ", -17}, {"+5", 5}, {"\t7\n", 7}, {"-0", 0},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"000123", 123},
    };
    for (const Case& c : good) {
        int32_t v = -1;
        ASSERT_TRUE(text::TryParseInt(c.text, v)) << c.text;
        EXPECT_EQ(v, c.expected) << c.text;
    }
    // 2147483648 and -2147483649 lie one step outside the range and must fail, not wrap or stop at
    // the limit. Unlike for floats, a point or an exponent is refused, even in "1.0".
    const char* bad[] = {"", "-", "2147483648", "-2147483649", "1.0", "12a", "- 1", "0x1", "1e3", "+-1", "1 2"};
    for (const char* text : bad) {
        int32_t v = 9;
        EXPECT_FALSE(text::TryParseInt(text, v)) << text;
        EXPECT_EQ(v, 9) << text;
    }
    int64_t big = 0;
    EXPECT_TRUE(text::TryParseInt64("9223372036854775807", big));
    EXPECT_EQ(big, 9223372036854775807LL);
    EXPECT_FALSE(text::TryParseInt64("9223372036854775808", big));
    EXPECT_EQ(text::ParseIntOr("12", 0), 12);
    // The fallback replaces the whole result; "12.5" is not cut to 12.
    EXPECT_EQ(text::ParseIntOr("12.5", -3), -3);
}

TEST(TextParse, Bools) {
    struct Case {
        const char* text;
        bool ok, value;
    };
    // Case and surrounding white space do not matter, but only the two words count: "1" and "yes"
    // are refused.
    const Case cases[] = {
        {"True", true, true}, {"false", true, false}, {" TRUE \n", true, true}, {"fAlSe", true, false},
        {"yes", false, false}, {"1", false, false},  {"", false, false},       {"Truee", false, false},
    };
    for (const Case& c : cases) {
        // Starting from the opposite of the expected value shows whether the parser really wrote
        // its result.
        bool v = !c.value;
        EXPECT_EQ(text::TryParseBool(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// Number texts must not follow the process locale (a German device writes "0,5" with printf).
class TextCommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        // Passing null only asks for the current locale. The answer is copied because a later
        // setlocale call may overwrite the returned string.
        saved_ = std::setlocale(LC_ALL, nullptr);
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
            // setlocale returns null for a locale that is not installed, and the decimal point is
            // checked too, since only a comma makes the test meaningful.
            if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',') return;
        }
        // An attempt above may have switched to a locale without a comma, so the old one is put
        // back before skipping.
        std::setlocale(LC_ALL, saved_.c_str());
        GTEST_SKIP() << "no comma-decimal locale installed (generate de_DE.UTF-8)";
    }
    // The locale belongs to the whole process, so leaving it switched would affect the tests that
    // run next.
    void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

    std::string saved_;
};

TEST_F(TextCommaLocale, FormattingAndParsingStayInvariant) {
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 0.5);
    ASSERT_STREQ(printed, "0,5");  // the locale is really in effect

    EXPECT_EQ(text::FormatGeneral(0.5f), "0.5");
    EXPECT_EQ(text::FormatGeneral(1234.25), "1234.25");
    EXPECT_EQ(text::FormatGeneral(1e-5f), "1E-05");
    EXPECT_EQ(text::FormatFixed(2.5, 2), "2.50");
    float f = 0;
    ASSERT_TRUE(text::TryParseFloat("0.5", f));
    EXPECT_EQ(f, 0.5f);
    double d = 0;
    ASSERT_TRUE(text::TryParseDouble("-1.25e2", d));
    EXPECT_EQ(d, -125.0);
    // The comma stays refused even where the locale uses it as its decimal point.
    EXPECT_FALSE(text::TryParseFloat("0,5", f));
}

// --- Character classes ------------------------------------------------------------------------

TEST(TextClasses, GeneralCategories) {
    // The columns are not exclusive: a tab is both white space and control, and an underscore is
    // both punctuation and connector. In the rows below, word is true exactly for letters, decimal
    // digits, nonspacing marks and connectors. Superscript 2 and Roman 12 look numeric but are not
    // decimal digits, so they are neither digit nor word.
    struct Case {
        char32_t cp;
        bool letter, digit, white, punct, symbol, upper, lower, mark, connector, control, word;
    };
    // clang-format off
    const Case cases[] = {
        //            L      Nd     ws     P      S      Lu     Ll     Mn     Pc     Cc     word
        {U'A',       true,  false, false, false, false, true,  false, false, false, false, true},
        {U'z',       true,  false, false, false, false, false, true,  false, false, false, true},
        {0x416,      true,  false, false, false, false, true,  false, false, false, false, true},   // Ж
        {0x436,      true,  false, false, false, false, false, true,  false, false, false, true},   // ж
        {0x3C9,      true,  false, false, false, false, false, true,  false, false, false, true},   // ω
        {0x4E2D,     true,  false, false, false, false, false, false, false, false, false, true},   // 中
        {0x3042,     true,  false, false, false, false, false, false, false, false, false, true},   // あ
        {U'5',       false, true,  false, false, false, false, false, false, false, false, true},
        {0x663,      false, true,  false, false, false, false, false, false, false, false, true},   // Arabic-Indic 3
        {0x96B,      false, true,  false, false, false, false, false, false, false, false, true},   // Devanagari 5
        {0xB2,       false, false, false, false, false, false, false, false, false, false, false},  // superscript 2 (No)
        {0x216B,     false, false, false, false, false, false, false, false, false, false, false},  // Roman 12 (Nl)
        {U'_',       false, false, false, true,  false, false, false, false, true,  false, true},
        {0x203F,     false, false, false, true,  false, false, false, false, true,  false, true},   // undertie (Pc)
        {U'-',       false, false, false, true,  false, false, false, false, false, false, false},
        {U'.',       false, false, false, true,  false, false, false, false, false, false, false},
        {0x301,      false, false, false, false, false, false, false, true,  false, false, true},   // combining acute
        {U' ',       false, false, true,  false, false, false, false, false, false, false, false},
        {0xA0,       false, false, true,  false, false, false, false, false, false, false, false},  // no-break space
        {0x3000,     false, false, true,  false, false, false, false, false, false, false, false},  // ideographic space
        {0x2028,     false, false, true,  false, false, false, false, false, false, false, false},  // line separator
        {U'\t',      false, false, true,  false, false, false, false, false, false, true,  false},
        {0x85,       false, false, true,  false, false, false, false, false, false, true,  false},
        {0,          false, false, false, false, false, false, false, false, false, true,  false},
        {U'$',       false, false, false, false, true,  false, false, false, false, false, false},
        {U'+',       false, false, false, false, true,  false, false, false, false, false, false},
        {0x1F600,    false, false, false, false, true,  false, false, false, false, false, false},  // 😀
        {0x200D,     false, false, false, false, false, false, false, false, false, false, false},  // ZWJ (Cf)
        {0x110000,   false, false, false, false, false, false, false, false, false, false, false},  // not a code point
    };
    // clang-format on
    for (const Case& c : cases) {
        // The checks below compare plain booleans, so without this a failure would not tell which
        // character it was about.
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<uint32_t>(c.cp));
        EXPECT_EQ(text::IsLetter(c.cp), c.letter);
        EXPECT_EQ(text::IsDigit(c.cp), c.digit);
        EXPECT_EQ(text::IsLetterOrDigit(c.cp), c.letter || c.digit);
        EXPECT_EQ(text::IsWhiteSpace(c.cp), c.white);
        EXPECT_EQ(text::IsPunctuation(c.cp), c.punct);
        EXPECT_EQ(text::IsSymbol(c.cp), c.symbol);
        EXPECT_EQ(text::IsUpper(c.cp), c.upper);
        EXPECT_EQ(text::IsLower(c.cp), c.lower);
        EXPECT_EQ(text::IsNonSpacingMark(c.cp), c.mark);
        EXPECT_EQ(text::IsConnectorPunctuation(c.cp), c.connector);
        EXPECT_EQ(text::IsControl(c.cp), c.control);
        EXPECT_EQ(text::IsWordChar(c.cp), c.word);
    }
}

// --- Case -------------------------------------------------------------------------------------

TEST(TextCase, InvariantSimpleMapping) {
    EXPECT_EQ(text::ToUpperInvariant("\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"),  // привет
              "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2");                        // ПРИВЕТ
    EXPECT_EQ(text::ToLowerInvariant("\xD0\x81\xD0\x96"), "\xD1\x91\xD0\xB6");  // ЁЖ -> ёж
    // The lone capital sigma at the end of its word becomes the ordinary small sigma, not the
    // final form: each character is mapped without looking at its neighbours.
    EXPECT_EQ(text::ToLowerInvariant("\xCE\xA9\xCE\x9C\xCE\x95\xCE\x93\xCE\x91 \xCE\xA3"),  // ΩΜΕΓΑ Σ
              "\xCF\x89\xCE\xBC\xCE\xB5\xCE\xB3\xCE\xB1 \xCF\x83");                        // ωμεγα σ
    EXPECT_EQ(text::ToUpperInvariant("\xCF\x82"), "\xCE\xA3");  // final sigma -> Σ
    EXPECT_EQ(text::ToUpperInvariant("stra\xC3\x9F" "e"), "STRA\xC3\x9F" "E");  // ß has no single upper letter
    EXPECT_EQ(text::ToUpperInvariant("ab1_\xF0\x9F\x98\x80"), "AB1_\xF0\x9F\x98\x80");
    // Changing case replaces an invalid byte with U+FFFD, so the result can be longer than the
    // input; Trim keeps such bytes.
    EXPECT_EQ(text::ToUpperInvariant("a\xFF"), "A\xEF\xBF\xBD");

    EXPECT_TRUE(text::EqualsIgnoreCase("Hello", "hELLO"));
    EXPECT_TRUE(text::EqualsIgnoreCase("\xD0\x9F\xD1\x80\xD0\xB8", "\xD0\xBF\xD0\xA0\xD0\x98"));  // При / пРИ
    // Lowering both sides would not be enough here: capital sigma lowers to the ordinary form
    // while the final sigma stays as it is. In upper case the two agree.
    EXPECT_TRUE(text::EqualsIgnoreCase("\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"));  // ΣΑΣ / σας
    EXPECT_FALSE(text::EqualsIgnoreCase("a", "ab"));
    // Characters are matched one to one, so ß does not equal SS.
    EXPECT_FALSE(text::EqualsIgnoreCase("stra\xC3\x9F" "e", "STRASSE"));
}

// --- Strings ----------------------------------------------------------------------------------

TEST(TextStrings, SplitKeepsEmptyParts) {
    struct Case {
        const char* text;
        const char* separator;
        std::vector<std::string> parts;
    };
    // The number of parts is one more than the number of separators found, so empty text gives one
    // empty part. Matches are taken from the left: "a:::b" splits at the first two colons and
    // leaves ":b". An empty separator does not split at all.
    const Case cases[] = {
        {"a,,b", ",", {"a", "", "b"}},
        {"", ",", {""}},
        {",", ",", {"", ""}},
        {"abc", ",", {"abc"}},
        {"a::b::", "::", {"a", "b", ""}},
        {"a:::b", "::", {"a", ":b"}},
        {"abc", "", {"abc"}},
    };
    for (const Case& c : cases) EXPECT_EQ(text::Split(c.text, c.separator), c.parts) << c.text;
    EXPECT_EQ(text::Split("1:2::3", ':'), (std::vector<std::string>{"1", "2", "", "3"}));
    EXPECT_EQ(text::Join({"a", "", "b"}, ","), "a,,b");
    EXPECT_EQ(text::Join({}, ","), "");
    // Joining with the same separator restores the original text, which works only because empty
    // parts are kept.
    EXPECT_EQ(text::Join(text::Split("x`y``z", '`'), "`"), "x`y``z");
}

TEST(TextStrings, TrimUnicodeWhiteSpace) {
    struct Case {
        const char* text;
        const char* both;
        const char* start;
        const char* end;
    };
    // White space is removed by whole characters: the ideographic space is three bytes and the
    // no-break space two.
    const Case cases[] = {
        {"  a b  ", "a b", "a b  ", "  a b"},
        {"\xE3\x80\x80x\xC2\xA0", "x", "x\xC2\xA0", "\xE3\x80\x80x"},  // ideographic and no-break space
        {"\t\n ", "", "", ""},
        {"", "", "", ""},
        {" \xFF ", "\xFF", "\xFF ", " \xFF"},  // invalid bytes are kept as they are
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::Trim(c.text), c.both) << c.text;
        EXPECT_EQ(text::TrimStart(c.text), c.start) << c.text;
        EXPECT_EQ(text::TrimEnd(c.text), c.end) << c.text;
    }
}

TEST(TextStrings, ReplaceAndSearch) {
    EXPECT_EQ(text::Replace("a-b-c", "-", "+"), "a+b+c");
    // After a match the search goes on behind it: the first two letters become b, and the single a
    // left over cannot match again.
    EXPECT_EQ(text::Replace("aaa", "aa", "b"), "ba");
    EXPECT_EQ(text::Replace("x`y", "`", "-_-_X_-_-"), "x-_-_X_-_-y");
    EXPECT_EQ(text::Replace("abc", "b", ""), "ac");
    // An empty search text changes nothing; it does not match between characters.
    EXPECT_EQ(text::Replace("abc", "", "x"), "abc");

    EXPECT_TRUE(text::StartsWith("Velmoran", "Vel"));
    EXPECT_FALSE(text::StartsWith("Vel", "Velmoran"));
    EXPECT_TRUE(text::EndsWith("faults.def", ".def"));
    EXPECT_TRUE(text::Contains("a_XXX_b", "_XXX_"));
    EXPECT_FALSE(text::Contains("a_XX_b", "_XXX_"));
    // One byte for a and four for the emoji put b at 5; counted in UTF-16 units it would be at 3.
    EXPECT_EQ(text::IndexOf("a\xF0\x9F\x98\x80" "b", "b"), 5);  // byte offset
    // The search starts at 3 and passes over the c at 2, but the result still counts from the
    // beginning of the text.
    EXPECT_EQ(text::IndexOf("abcabc", 'c', 3), 5);
    EXPECT_EQ(text::IndexOf("abc", "z"), -1);
    // A start beyond the end or below zero finds nothing; it is not clamped as in Utf16Substring.
    EXPECT_EQ(text::IndexOf("abc", "a", 10), -1);
    EXPECT_EQ(text::IndexOf("abc", "a", -1), -1);
}

}  // namespace
