// The escapings, the hash, the reply split and the query builder: pure functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/Menus.h"
#include "framework/Settings.h"
#include "protocol/Wire.h"

namespace {

// The hash test reuses this pair with the digest in the second field, and the unescape test reads
// it backwards, with the escaped text as input.
struct EscapeCase {
    std::string plain;
    std::string escaped;
};

// Tildes are dropped rather than escaped, so "a~b c+d" becomes "ab%20c%2bd". Hex digits are lower
// case, and other text is escaped byte by byte in UTF-8, which turns one Japanese character into
// three groups.
TEST(EscapingTest, NEscapeURLTable) {
    const std::vector<EscapeCase> cases = {
        {"", ""},
        {"~~~", ""},
        {"a~b c+d", "ab%20c%2bd"},
        {"John Smith", "John%20Smith"},
        {"a+b", "a%2bb"},
        {"AZaz09-_.*()", "AZaz09-_.*()"},
        {"@&;:<>=?'/\\!#%$,{}|^[]\"`", "%40%26%3b%3a%3c%3e%3d%3f%27%2f%5c%21%23%25%24%2c%7b%7d%7c%5e%5b%5d%22%60"},
        {"line\nbreak\t", "line%0abreak%09"},
        {"Иван", "%d0%98%d0%b2%d0%b0%d0%bd"},
        {"日本", "%e6%97%a5%e6%9c%ac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(Menus::NEscapeURL(c.plain), c.escaped);
    }
}

// Unescaping accepts more than NEscapeURL writes: a plus as a blank and hex digits in either case.
// An incomplete group such as "%4" stays as text, and the invalid byte from "%ff" becomes the
// Unicode replacement character.
TEST(EscapingTest, NUnEscapeURLReadsBlankBothWaysAndPlusOnlyEscaped) {
    const std::vector<EscapeCase> cases = {
        {"", ""},         {"a b", "a+b"},          {"a b", "a%20b"}, {"a+b", "a%2bb"},
        {"a+b", "a%2Bb"}, {"И", "%D0%98"},         {"100%", "100%"},  // a lone percent sign stays
        {"%4", "%4"},     {"\xEF\xBF\xBD", "%ff"},                    // bytes that are not UTF-8 never reach the game
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(Menus::NUnEscapeURL(c.escaped), c.plain);
    }
}

TEST(EscapingTest, FreeTextsComeBackUnchanged) {
    // None of these texts contains a tilde, since NEscapeURL drops it and the round trip would
    // lose it. "a%20b" comes back intact because its percent sign is itself escaped, giving
    // "a%2520b".
    for (std::string text : {"Иван Петров", "日本語の名前", "한국어", "Ünïcödé + more", "emoji 🚗 car", "a%20b",
                             "50% off", "x=1&y=2", "  two  blanks  "}) {
        SCOPED_TRACE(text);
        std::string escaped = Menus::NEscapeURL(text);
        // Nothing of the escaped form can cut a reply: no separator, blank or plus survives.
        EXPECT_EQ(escaped.find_first_of(":;,^~`+ "), std::string::npos) << escaped;
        EXPECT_EQ(Menus::NUnEscapeURL(escaped), text);
    }
}

// A blank becomes a plus and a real plus becomes %2b, so the two can still be told apart when
// unescaping.
TEST(EscapingTest, PlainEscapingWritesBlankAsPlus) {
    EXPECT_EQ(wire::PlainURLEscape("a b+c"), "a+b%2bc");
    EXPECT_EQ(wire::PlainURLUnescape("a+b%2bc"), "a b+c");
    EXPECT_EQ(wire::PlainURLEscape("a~b"), "a~b");  // only the free-text form drops tildes
}

// The inputs of 62 and 80 bytes matter for the padding: MD5 works on 64-byte blocks and adds at
// least 9 bytes, so both need a second block.
TEST(EscapingTest, HashMatchesMd5TestVectors) {
    const std::vector<EscapeCase> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {"é", "66ddcd97cfdeabb2f6fb8a999b4bc76f"},  // hashed as UTF-8 bytes
        {"Привет", "8a669e9418750c81ab90ae159a8ec410"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(Menus::Hash(c.plain), c.escaped);
    }
}

// The number of parts is the number of colons plus one, so "3:ABC123:tok:" has four. An empty body
// still has one part, which means index 0 can be read from any of these results.
TEST(EscapingTest, ColonReplyKeepsEmptyParts) {
    struct Case {
        std::string body;
        std::vector<std::string> parts;
    };
    const std::vector<Case> cases = {
        {"", {""}},
        {"1", {"1"}},
        {"1:", {"1", ""}},
        {":", {"", ""}},
        {"a::b", {"a", "", "b"}},
        {"3:ABC123:tok:", {"3", "ABC123", "tok", ""}},
        {"1:x\n", {"1", "x\n"}},  // never trimmed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(Menus::ColonReply(c.body), c.parts);
    }
}

// The question mark appears only when there is at least one pair. Query writes a blank as a plus,
// unlike NEscapeURL, and escapes the ampersand so that a value cannot start another parameter.
TEST(EscapingTest, QueryEscapesEveryValueAndTheDeviceIdentifier) {
    EXPECT_EQ(Menus::Query({{"tag", "dev_42"}, {"code", "AB C&D"}, {"vcode", "-12"}}),
              "?tag=dev_42&code=AB+C%26D&vcode=-12");
    EXPECT_EQ(Menus::Query({}), "");
    // DeviceID is a static setting shared with other tests, so its old value is kept and put back.
    const std::string saved = Settings::DeviceID;
    Settings::DeviceID = "dév_1";
    EXPECT_EQ(Menus::QueryDeviceID(), "d%c3%a9v_1");
    Settings::DeviceID = saved;
}

}  // namespace
