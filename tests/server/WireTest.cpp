// The shared wire rules: escapings, splitting, check values and signatures.
#include "protocol/Wire.h"
#include "server/TextRules.h"

#include <gtest/gtest.h>

namespace {

TEST(ServerWire, EscapingsMatchTheClientRules)
{
    // The same plain text has two escaped forms, ne from NEscapeURL and pe from PlainURLEscape,
    // and they are not interchangeable.
    struct Case {
        const char* plain;
        const char* ne;
        const char* pe;
    };
    // NEscapeURL drops "~" and writes a blank as %20; PlainURLEscape keeps "~" and writes a blank
    // as "+". A real plus must become %2b in both, or it would read back as a blank. So "a~b c+d"
    // gives "ab%20c%2bd" in one form and "a~b+c%2bd" in the other. Both write hex digits in lower
    // case.
    const Case cases[] = {
        {"", "", ""},
        {"~~~", "", "~~~"},
        {"a~b c+d", "ab%20c%2bd", "a~b+c%2bd"},
        {"John Smith", "John%20Smith", "John+Smith"},
        {"a:b;c,d^e`f", "a%3ab%3bc%2cd%5ee%60f", "a%3ab%3bc%2cd%5ee%60f"},
        {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "%d0%98%d0%b2%d0%b0%d0%bd", "%d0%98%d0%b2%d0%b0%d0%bd"},  // Cyrillic
        {"(x*y)-z_.", "(x*y)-z_.", "(x*y)-z_."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(wire::NEscapeURL(c.plain), c.ne);
        EXPECT_EQ(wire::PlainURLEscape(c.plain), c.pe);
        EXPECT_EQ(wire::PlainURLUnescape(c.pe), c.plain);
        // The tildes are lost for good in the ne form, so its round trip can only return the text
        // without them. The pe form above returns the full text.
        std::string noTilde;
        for (char ch : std::string(c.plain))
            if (ch != '~')
                noTilde.push_back(ch);
        EXPECT_EQ(wire::NUnEscapeURL(c.ne), noTilde);
    }
    // Reading is more lenient than writing: both blank forms are understood, though NEscapeURL
    // produces only %20.
    EXPECT_EQ(wire::NUnEscapeURL("a+b"), "a b");
    EXPECT_EQ(wire::NUnEscapeURL("a%20b"), "a b");
    EXPECT_EQ(wire::NUnEscapeURL("%E3%81%82"), "\xE3\x81\x82");  // either hex case reads back
}

TEST(ServerWire, SplitKeepsEmptyParts)
{
    // An empty text yields one empty part, not an empty list, so the first part can be read
    // without a check. A separator at the end likewise leaves an empty last part.
    EXPECT_EQ(wire::Split("", ':'), (std::vector<std::string>{""}));
    EXPECT_EQ(wire::Split("1:", ':'), (std::vector<std::string>{"1", ""}));
    EXPECT_EQ(wire::Split("a``b", '`'), (std::vector<std::string>{"a", "", "b"}));
    // A separator may be longer than one character and is matched whole, so the single commas
    // inside a block survive.
    EXPECT_EQ(wire::Split("1,2,,3,4", wire::kBlockSep), (std::vector<std::string>{"1,2", "3,4"}));
    // Four commas are one separator here. Splitting the same text at two commas would put an empty
    // part between "h" and "p".
    EXPECT_EQ(wire::Split("h,,,,p,,,,a", wire::kSimPartSep), (std::vector<std::string>{"h", "p", "a"}));
}

TEST(ServerWire, Utf16MeasuresCountCodeUnits)
{
    // Lengths are in UTF-16 units, not bytes: the emoji below has four bytes but counts as 2.
    // Malformed UTF-8 gives -1, which cannot be mistaken for the length of an empty text.
    EXPECT_EQ(wire::Utf16Length("abc"), 3);
    EXPECT_EQ(wire::Utf16Length("\xF0\x9F\x98\x80"), 2);  // one emoji, a surrogate pair
    EXPECT_EQ(wire::Utf16Length("\xC0\xAF"), -1);         // overlong
    EXPECT_EQ(wire::Utf16Sum("AB"), 65 + 66);
    // A character outside the basic plane adds both surrogate halves, not its code point.
    EXPECT_EQ(wire::Utf16Sum("\xF0\x9F\x98\x80"), 0xD83D + 0xDE00);
}

TEST(ServerWire, CheckValuesAreWrappingPolynomials)
{
    using namespace wire::settings;
    // Keeps the low 32 bits and reads them as a signed number, so 2147483648 becomes -2147483648.
    // Going through unsigned types gives negative input a defined result.
    auto wrap = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); };
    struct Case {
        int32_t a, b;
    };
    // The pairs cover zero, small values, a larger product that still fits, and overflow: -5 *
    // 2147483647 = -10737418235, which wraps to -2147483643.
    for (Case c : {Case{0, 0}, Case{12, 411}, Case{64, 2147483}, Case{-5, 2147483647}}) {
        // The values are widened before they are multiplied, since the product of two 32-bit
        // integers could overflow, which is undefined for signed types.
        int64_t L = c.a, S = c.b;
        // The value is a constant, one linear term per input and a term for the product of both.
        // Wrapping that product before it meets its coefficient keeps the intermediate small and
        // leaves the low 32 bits unchanged.
        EXPECT_EQ(wire::FriendsCheckValue(c.a, c.b),
                  wrap(kVF[0] + int64_t(kVF[1]) * L + int64_t(kVF[2]) * S + wrap(int64_t(kVF[3]) * wrap(L * S))));
        // This one takes a single input and uses its square where the others use a product of two.
        EXPECT_EQ(wire::ClaimingCheckValue(c.a), wrap(kVC[0] + int64_t(kVC[1]) * L + int64_t(kVC[2]) * wrap(L * L)));
        // Four inputs each have a linear term, but only the first and the last are multiplied with
        // each other.
        EXPECT_EQ(wire::SoardsCheckValue(c.a, 9, 2, c.b),
                  wrap(kVS[0] + int64_t(kVS[1]) * L + int64_t(kVS[2]) * 9 + int64_t(kVS[3]) * 2 + int64_t(kVS[4]) * S +
                       wrap(int64_t(kVS[5]) * wrap(L * S))));
    }
    // The text forms measure what the request carries.
    EXPECT_EQ(wire::FriendsCheckValue("dev.1", "AB12CD"), wire::FriendsCheckValue(5, 'A' + 'B' + '1' + '2' + 'C' + 'D'));
    // The name is measured in its escaped form: "John+Smith" counts 10, while "John%20Smith" would
    // count 12 and give another length term. "Blockbout" counts 9.
    EXPECT_EQ(wire::SoardsCheckValue("John+Smith", "Blockbout", 3, 77), wire::SoardsCheckValue(10, 9, 3, 77));
}

TEST(ServerWire, Md5HexIsTheStandardDigest)
{
    // The digest is written as 32 lower-case hex digits, and empty input is valid.
    EXPECT_EQ(wire::Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(wire::Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(ServerWire, EverySignatureInputChangesTheSignature)
{
    const std::string leave = wire::CrewLeaveSignature("dev1");
    // The leave signature is pinned exactly: the device id followed directly by a text constant,
    // then hashed. The signatures below are tested only for reacting to their inputs.
    EXPECT_EQ(leave, wire::Md5Hex(std::string("dev1") + BLOCKBOUT_WIRE_LV_A));
    EXPECT_NE(leave, wire::CrewLeaveSignature("dev2"));

    // From here on a reference signature is compared with variants that differ in one argument
    // each, so an argument left out of the hash would make two of them equal.
    const std::string kick = wire::CrewKickSignature("dev1", "5", 9);
    EXPECT_NE(kick, wire::CrewKickSignature("dev2", "5", 9));
    EXPECT_NE(kick, wire::CrewKickSignature("dev1", "6", 9));
    EXPECT_NE(kick, wire::CrewKickSignature("dev1", "5", 10));

    const std::string motto = wire::CrewMottoSignature("dev1", "Go%20go", "1");
    EXPECT_NE(motto, wire::CrewMottoSignature("dev2", "Go%20go", "1"));
    // Only the case of one letter differs, so the text must not be folded before hashing.
    EXPECT_NE(motto, wire::CrewMottoSignature("dev1", "Go%20Go", "1"));
    EXPECT_NE(motto, wire::CrewMottoSignature("dev1", "Go%20go", "0"));

    const std::string get = wire::GetMessagesSignature("dev1", "5");
    EXPECT_NE(get, wire::GetMessagesSignature("dev2", "5"));
    EXPECT_NE(get, wire::GetMessagesSignature("dev1", "6"));

    const std::string send = wire::SendMessageSignature("dev1", "Ann", "tok", "hi", "5");
    for (const std::string& other :
         {wire::SendMessageSignature("dev2", "Ann", "tok", "hi", "5"), wire::SendMessageSignature("dev1", "Anne", "tok", "hi", "5"),
          wire::SendMessageSignature("dev1", "Ann", "tak", "hi", "5"), wire::SendMessageSignature("dev1", "Ann", "tok", "ho", "5"),
          wire::SendMessageSignature("dev1", "Ann", "tok", "hi", "6")})
        EXPECT_NE(send, other);

    const std::string adv = wire::CrewAdvanceSignature("dev1", "NO", "2", "7", "Ann", 3, 4, "tok");
    // The variant with gains 3 and 5 has the sum 8 instead of 7, so it differs. Swapping them to 4
    // and 3 keeps 7, which is why the last check expects equality.
    for (const std::string& other : {wire::CrewAdvanceSignature("dev2", "NO", "2", "7", "Ann", 3, 4, "tok"),
                                     wire::CrewAdvanceSignature("dev1", "", "2", "7", "Ann", 3, 4, "tok"),
                                     wire::CrewAdvanceSignature("dev1", "NO", "3", "7", "Ann", 3, 4, "tok"),
                                     wire::CrewAdvanceSignature("dev1", "NO", "2", "8", "Ann", 3, 4, "tok"),
                                     wire::CrewAdvanceSignature("dev1", "NO", "2", "7", "Bob", 3, 4, "tok"),
                                     wire::CrewAdvanceSignature("dev1", "NO", "2", "7", "Ann", 3, 5, "tok"),
                                     wire::CrewAdvanceSignature("dev1", "NO", "2", "7", "Ann", 3, 4, "")})
        EXPECT_NE(adv, other);
    // Only the sum of the two gains enters the progress term.
    EXPECT_EQ(adv, wire::CrewAdvanceSignature("dev1", "NO", "2", "7", "Ann", 4, 3, "tok"));
}

TEST(ServerWire, GridTiersGrowAsTheGarageUnlocksThem)
{
    // One entry per tier, so a new tier needs a new number here or the loop would read past the
    // end. The first is 4 * 2 * 4 = 32: x from -1 to 2, y from 0 to 1, z from -1 to 2.
    const int cells[] = {32, 40, 60, 75, 100};
    for (int t = 0; t < wire::kTierCount; ++t)
        EXPECT_EQ(wire::kGridTiers[t].Cells(), cells[t]) << "tier " << t;
    // Two opposite corners belong to the grid; one step too far on a single axis already falls
    // outside.
    EXPECT_TRUE(wire::kGridTiers[0].Contains(2, 0, 2));
    EXPECT_TRUE(wire::kGridTiers[0].Contains(-1, 1, -1));
    EXPECT_FALSE(wire::kGridTiers[0].Contains(3, 0, 0));
    EXPECT_FALSE(wire::kGridTiers[0].Contains(0, 0, -2));
    EXPECT_FALSE(wire::kGridTiers[0].Contains(0, 2, 0));
}

TEST(ServerTextRules, OnlyCanonicalEscapedTextsOfValidTextsPass)
{
    struct Case {
        const char* wire;
        bool playerName;
    };
    // A text has to be exactly what the client's escaping would produce, so another spelling of
    // the same name is refused even though it would decode. The decoded name must also meet its
    // own rules on length and characters.
    const Case cases[] = {
        {"John%20Smith", true},
        {"J.o_hn", true},
        {"%d0%98%d0%b2%d0%b0%d0%bd", true},         // Cyrillic letters
        {"John+Smith", false},                       // a blank must travel as %20
        {"John%2BSmith", false},                     // upper-case hex is not what the client sends
        {"a%7eb", false},                            // "~" never reaches the server
        {"Jo%0ahn", false},                          // control character
        {"A-B", false},                              // "-" would break the score board entries
        {"abcdefghijklmnopqrstu", false},            // 21 characters
        {"", false},
        {"%ff%fe", false},                           // not UTF-8
    };
    for (const Case& c : cases)
        EXPECT_EQ(bbserver::IsValidEscapedPlayerName(c.wire), c.playerName) << c.wire;

    // The plain form has the opposite rule for blanks: "+" is right and %20 is wrong. A name must
    // go to the validator that matches its request's escaping.
    EXPECT_TRUE(bbserver::IsValidPlainEscapedPlayerName("John+Smith"));
    EXPECT_FALSE(bbserver::IsValidPlainEscapedPlayerName("John%20Smith"));

    // A single blank between words is fine, while a double blank, an underscore or a name of only
    // three letters is refused.
    EXPECT_TRUE(bbserver::IsValidCrewName("Red Fox"));
    EXPECT_FALSE(bbserver::IsValidCrewName("Red  Fox"));
    EXPECT_FALSE(bbserver::IsValidCrewName("Rex"));
    EXPECT_FALSE(bbserver::IsValidCrewName("Red_Fox"));
    // The blank counts as a character of the tag: "R F" passes where "RF" is too short. Lower case
    // is refused.
    EXPECT_TRUE(bbserver::IsValidCrewTag("R F"));
    EXPECT_FALSE(bbserver::IsValidCrewTag("rfx"));
    EXPECT_FALSE(bbserver::IsValidCrewTag("RF"));
    // An empty motto is allowed, unlike an empty player name.
    EXPECT_TRUE(bbserver::IsValidEscapedMotto(""));
    // The letter m needs no escaping, so the wire text is 81 characters long as well, and it is
    // the length that is refused.
    EXPECT_FALSE(bbserver::IsValidEscapedMotto(wire::NEscapeURL(std::string(81, 'm'))));
    // A chat line of nothing but blanks is accepted, so callers cannot count on visible text in
    // it.
    EXPECT_TRUE(bbserver::IsValidEscapedChatLine("%20%20"));
    EXPECT_FALSE(bbserver::IsValidEscapedChatLine(wire::NEscapeURL(std::string(101, 'c'))));
}

}  // namespace
