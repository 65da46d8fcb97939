#pragma once
// What the client and the game server must agree on byte for byte: reply separators, the two URL
// escapings, the request check values and crew signatures, the build-grid tiers and the text limits.
// Header-only and free of client or server code, so both ends of one build compile the same rules.
#include "protocol/Md5.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#if !defined(BLOCKBOUT_WIRE_VF0) || !defined(BLOCKBOUT_WIRE_LV_A) || !defined(BLOCKBOUT_WIRE_GIFT_CEILING)
#error "wire settings missing: link the 'protocol' target, which carries them as compile definitions"
#endif

namespace wire {

// ---- Separators -----------------------------------------------------------------------------------

inline constexpr char kStatusSep = ':';     // status envelope of most replies
inline constexpr char kBoardsSep = '`';     // the five parts of the crew boards reply
inline constexpr char kRecordSep = '~';     // opponent records, crew listing entries
inline constexpr char kFieldSep = ';';      // record fields, chat lines
inline constexpr char kMemberSep = '^';     // member entries of a crew record
inline constexpr char kItemSep = ',';       // member fields, chat sender/line, board entries, numbers
inline constexpr char kScoreSep = '-';      // name and score of a score board entry
inline constexpr std::string_view kBlockSep = ",,";          // blocks of a creation string, match actions
inline constexpr std::string_view kPrefixSep = ",,,";        // match prefix entries
inline constexpr std::string_view kSimPartSep = ",,,,";      // parts of a recorded match
inline constexpr std::string_view kRematchSep = ",,,,,,,,";  // records of the rematch queue
inline constexpr std::string_view kEmptySlot = "0";          // an empty crew listing entry

// Splits on every separator, keeping empty parts: "" gives one empty part, "1:" gives "1" and "".
inline std::vector<std::string> Split(std::string_view text, std::string_view sep)
{
    std::vector<std::string> parts;
    if (sep.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + sep.size();
    }
}

inline std::vector<std::string> Split(std::string_view text, char sep)
{
    return Split(text, std::string_view(&sep, 1));
}

inline std::string Join(const std::vector<std::string>& parts, std::string_view sep)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out.append(sep);
        out.append(parts[i]);
    }
    return out;
}

// ---- Escapings ------------------------------------------------------------------------------------

// Form-style escaping over UTF-8 bytes: blank -> "+", A-Z a-z 0-9 - _ . ~ * ( ) unchanged,
// every other byte -> "%" and two lower-case hex digits.
inline std::string PlainURLEscape(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.' || c == '~' || c == '*' || c == '(' || c == ')';
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0f]);
        }
    }
    return out;
}

inline int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Inverse of PlainURLEscape: "+" -> blank, "%hh" (either case) -> that byte; a "%" without two hex
// digits stays as it is. The result is bytes; callers that need UTF-8 check it with IsValidUtf8.
inline std::string PlainURLUnescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
                   HexDigitValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Escaping of free texts (names, tags, mottos, chat): "~" removed, plain escaping, then every "+"
// (which can now only be a blank) written "%20". "a~b c+d" -> "ab%20c%2bd".
inline std::string NEscapeURL(std::string_view text)
{
    if (text.empty())
        return {};
    std::string noTilde;
    noTilde.reserve(text.size());
    for (char c : text)
        if (c != '~')
            noTilde.push_back(c);
    std::string plain = PlainURLEscape(noTilde);
    std::string out;
    out.reserve(plain.size() + 8);
    for (char c : plain) {
        if (c == '+')
            out.append("%20");
        else
            out.push_back(c);
    }
    return out;
}

// Inverse of NEscapeURL: every "%20" -> "+", then the plain unescaping (so "%20" and "+" both read
// as a blank).
inline std::string NUnEscapeURL(std::string_view text)
{
    if (text.empty())
        return {};
    std::string plus;
    plus.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "%20") == 0) {
            plus.push_back('+');
            i += 2;
        } else {
            plus.push_back(text[i]);
        }
    }
    return PlainURLUnescape(plus);
}

// ---- Text measures (lengths count UTF-16 code units, as the client's limits do) ---------------------

// Decodes one UTF-8 sequence at text[i]; returns the code point and advances i, or -1 when malformed
// (overlong forms, surrogates and values above U+10FFFF are malformed).
inline int32_t DecodeUtf8(std::string_view text, size_t& i)
{
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra = 0;
    int32_t cp = 0;
    int32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return -1;
    }
    if (i + static_cast<size_t>(extra) >= text.size())
        return -1;
    for (int k = 1; k <= extra; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

inline bool IsValidUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();)
        if (DecodeUtf8(text, i) < 0)
            return false;
    return true;
}

// Number of UTF-16 code units of a UTF-8 text, or -1 when it is not valid UTF-8.
inline int32_t Utf16Length(std::string_view text)
{
    int32_t n = 0;
    for (size_t i = 0; i < text.size();) {
        int32_t cp = DecodeUtf8(text, i);
        if (cp < 0)
            return -1;
        n += cp >= 0x10000 ? 2 : 1;
    }
    return n;
}

// Sum of the UTF-16 code units of a UTF-8 text (wrapping 32-bit), or -1 when it is not valid UTF-8.
inline int32_t Utf16Sum(std::string_view text)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < text.size();) {
        int32_t cp = DecodeUtf8(text, i);
        if (cp < 0)
            return -1;
        if (cp >= 0x10000) {
            uint32_t v = static_cast<uint32_t>(cp) - 0x10000;
            sum += 0xD800 + (v >> 10);
            sum += 0xDC00 + (v & 0x3FF);
        } else {
            sum += static_cast<uint32_t>(cp);
        }
    }
    return static_cast<int32_t>(sum);
}

// ---- Build settings -------------------------------------------------------------------------------

namespace settings {
inline constexpr int32_t kVF[4] = {BLOCKBOUT_WIRE_VF0, BLOCKBOUT_WIRE_VF1, BLOCKBOUT_WIRE_VF2, BLOCKBOUT_WIRE_VF3};
inline constexpr int32_t kVC[3] = {BLOCKBOUT_WIRE_VC0, BLOCKBOUT_WIRE_VC1, BLOCKBOUT_WIRE_VC2};
inline constexpr int32_t kVS[6] = {BLOCKBOUT_WIRE_VS0, BLOCKBOUT_WIRE_VS1, BLOCKBOUT_WIRE_VS2,
                                   BLOCKBOUT_WIRE_VS3, BLOCKBOUT_WIRE_VS4, BLOCKBOUT_WIRE_VS5};
inline constexpr std::string_view kLeaveA = BLOCKBOUT_WIRE_LV_A;
inline constexpr std::string_view kKickA = BLOCKBOUT_WIRE_KK_A;
inline constexpr std::string_view kKickB = BLOCKBOUT_WIRE_KK_B;
inline constexpr std::string_view kKickC = BLOCKBOUT_WIRE_KK_C;
inline constexpr int32_t kKickAdd = BLOCKBOUT_WIRE_KK_ADD;
inline constexpr std::string_view kMottoA = BLOCKBOUT_WIRE_MT_A;
inline constexpr std::string_view kMottoB = BLOCKBOUT_WIRE_MT_B;
inline constexpr std::string_view kMottoC = BLOCKBOUT_WIRE_MT_C;
inline constexpr std::string_view kMottoD = BLOCKBOUT_WIRE_MT_D;
inline constexpr std::string_view kGetA = BLOCKBOUT_WIRE_GM_A;
inline constexpr std::string_view kGetB = BLOCKBOUT_WIRE_GM_B;
inline constexpr std::string_view kSendA = BLOCKBOUT_WIRE_SM_A;
inline constexpr std::string_view kSendB = BLOCKBOUT_WIRE_SM_B;
inline constexpr std::string_view kSendC = BLOCKBOUT_WIRE_SM_C;
inline constexpr std::string_view kSendD = BLOCKBOUT_WIRE_SM_D;
inline constexpr std::string_view kAdvanceA = BLOCKBOUT_WIRE_AD_A;
inline constexpr std::string_view kAdvanceB = BLOCKBOUT_WIRE_AD_B;
inline constexpr std::string_view kAdvanceC = BLOCKBOUT_WIRE_AD_C;
inline constexpr std::string_view kAdvanceD = BLOCKBOUT_WIRE_AD_D;
inline constexpr int32_t kAdvanceMul = BLOCKBOUT_WIRE_AD_MUL;
inline constexpr int32_t kAdvanceAdd = BLOCKBOUT_WIRE_AD_ADD;
}  // namespace settings

// Largest amount of one currency in one gift reply; the rest follows in later replies.
inline constexpr int32_t kGiftCeiling = BLOCKBOUT_WIRE_GIFT_CEILING;
// The client's follow-up unlock check must reach the server within this many seconds of a gift reply.
inline constexpr int32_t kGiftAckWindowSeconds = BLOCKBOUT_WIRE_GIFT_ACK_WINDOW;
// Largest weekly or career gain that one crew progress report may carry.
inline constexpr int32_t kMaxProgressPerReport = BLOCKBOUT_WIRE_MAX_PROGRESS;

// ---- Check values (int32 with wrap-around, written in decimal) ------------------------------------

inline int32_t WrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t WrapMul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// friends.php: L = length of the device id, S = sum of the character codes of the code as sent.
inline int32_t FriendsCheckValue(int32_t deviceIdLength, int32_t codeSum)
{
    using settings::kVF;
    int32_t v = kVF[0];
    v = WrapAdd(v, WrapMul(kVF[1], deviceIdLength));
    v = WrapAdd(v, WrapMul(kVF[2], codeSum));
    v = WrapAdd(v, WrapMul(kVF[3], WrapMul(deviceIdLength, codeSum)));
    return v;
}

inline int32_t FriendsCheckValue(std::string_view deviceId, std::string_view code)
{
    return FriendsCheckValue(Utf16Length(deviceId), Utf16Sum(code));
}

// claiming.php: L = length of PlainURLEscape(device id).
inline int32_t ClaimingCheckValue(int32_t escapedIdLength)
{
    using settings::kVC;
    int32_t v = kVC[0];
    v = WrapAdd(v, WrapMul(kVC[1], escapedIdLength));
    v = WrapAdd(v, WrapMul(kVC[2], WrapMul(escapedIdLength, escapedIdLength)));
    return v;
}

inline int32_t ClaimingCheckValue(std::string_view deviceId)
{
    return ClaimingCheckValue(Utf16Length(PlainURLEscape(deviceId)));
}

// Soards.php: T = length of the tag as sent (plain-escaped name), N = length of the system name,
// c = board number, s = score.
inline int32_t SoardsCheckValue(int32_t tagLength, int32_t systemNameLength, int32_t cat, int32_t score)
{
    using settings::kVS;
    int32_t v = kVS[0];
    v = WrapAdd(v, WrapMul(kVS[1], tagLength));
    v = WrapAdd(v, WrapMul(kVS[2], systemNameLength));
    v = WrapAdd(v, WrapMul(kVS[3], cat));
    v = WrapAdd(v, WrapMul(kVS[4], score));
    v = WrapAdd(v, WrapMul(kVS[5], WrapMul(tagLength, score)));
    return v;
}

inline int32_t SoardsCheckValue(std::string_view tagAsSent, std::string_view systemName, int32_t cat, int32_t score)
{
    return SoardsCheckValue(Utf16Length(tagAsSent), Utf16Length(systemName), cat, score);
}

// ---- Crew signatures ("scra"): every text enters exactly as the same request sends it ---------------

inline std::string Hash(std::string_view text)
{
    return Md5Hex(text);
}

inline std::string Cat(std::initializer_list<std::string_view> pieces)
{
    std::string out;
    for (std::string_view p : pieces)
        out.append(p);
    return out;
}

inline std::string CrewLeaveSignature(std::string_view deviceId)
{
    return Hash(Cat({deviceId, settings::kLeaveA}));
}

// crewId: the saved crew id as the request sends it; kickNum: the member id sent as "KickNum".
inline std::string CrewKickSignature(std::string_view deviceId, std::string_view crewId, int32_t kickNum)
{
    std::string inner1 = Hash(Cat({deviceId, settings::kKickA, crewId}));
    std::string inner2 = Hash(Cat({settings::kKickC, std::to_string(WrapAdd(kickNum, settings::kKickAdd))}));
    return Hash(Cat({inner1, settings::kKickB, inner2}));
}

// escMotto: the escaped motto as sent; privacy: "1" or "0" as sent.
inline std::string CrewMottoSignature(std::string_view deviceId, std::string_view escMotto, std::string_view privacy)
{
    std::string inner1 = Hash(Cat({settings::kMottoA, deviceId, settings::kMottoB}));
    std::string inner2 = Hash(Cat({escMotto, settings::kMottoD, privacy}));
    return Hash(Cat({inner1, settings::kMottoC, inner2}));
}

inline std::string GetMessagesSignature(std::string_view deviceId, std::string_view crewId)
{
    std::string inner = Hash(Cat({deviceId, settings::kGetA}));
    return Hash(Cat({inner, settings::kGetB, crewId}));
}

inline std::string SendMessageSignature(std::string_view deviceId, std::string_view escPlayerName,
                                        std::string_view secret, std::string_view escMessage,
                                        std::string_view crewId)
{
    std::string inner1 = Hash(Cat({deviceId, settings::kSendA, escPlayerName}));
    std::string inner2 = Hash(Cat({secret, settings::kSendC, escMessage, settings::kSendD, crewId}));
    return Hash(Cat({inner1, settings::kSendB, inner2}));
}

// carData, buildTable and prestige as sent; progress and progress2 enter through the progress term
// (progress + progress2) * multiplier + addend.
inline std::string CrewAdvanceSignature(std::string_view deviceId, std::string_view carData,
                                        std::string_view buildTable, std::string_view prestige,
                                        std::string_view escPlayerName, int32_t progress, int32_t progress2,
                                        std::string_view secret)
{
    using namespace settings;
    std::string inner1 =
        Hash(Cat({kAdvanceA, deviceId, kAdvanceB, carData, kAdvanceB, buildTable, kAdvanceB, prestige}));
    int32_t term = WrapAdd(WrapMul(WrapAdd(progress, progress2), kAdvanceMul), kAdvanceAdd);
    std::string inner2 = Hash(Cat({escPlayerName, kAdvanceD, std::to_string(term), secret}));
    return Hash(Cat({inner1, kAdvanceC, inner2}));
}

// ---- Build-grid tiers -----------------------------------------------------------------------------

struct GridTier {
    int left;   // lowest x
    int right;  // highest x
    int back;   // lowest z
    int front;  // highest z
    int top;    // number of layers: y runs 0 .. top-1
    int unlockLevel;
    constexpr int Cells() const { return (right - left + 1) * (front - back + 1) * top; }
    constexpr bool Contains(int x, int y, int z) const
    {
        return x >= left && x <= right && z >= back && z <= front && y >= 0 && y < top;
    }
};

inline constexpr int kTierCount = 5;
inline constexpr std::array<GridTier, kTierCount> kGridTiers{{
    {-1, 2, -1, 2, 2, 1},
    {-1, 2, -2, 2, 2, 15},
    {-1, 2, -2, 2, 3, 41},
    {-2, 2, -2, 2, 3, 61},
    {-2, 2, -2, 2, 4, 81},
}};

// ---- Numbers --------------------------------------------------------------------------------------

// An int32 as the wire writes it: an optional "-" and decimal digits, nothing else (no blank,
// no "+"); false for anything else or a value out of range.
inline bool ParseInt32(std::string_view text, int32_t& out)
{
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    if (i == text.size())
        return false;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        if (value > int64_t{2147483648})
            return false;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

// ---- Limits ---------------------------------------------------------------------------------------

inline constexpr int kDeviceIdMaxLength = 64;
inline constexpr int kPlayerNameMaxLength = 20;
inline constexpr int kCrewNameMinLength = 4;
inline constexpr int kCrewNameMaxLength = 20;
inline constexpr int kCrewTagLength = 3;
inline constexpr int kMottoMaxLength = 80;
inline constexpr int kChatMaxLength = 100;
inline constexpr int kCrewMembersLimit = 20;
inline constexpr int kFriendCodeLength = 6;
inline constexpr int kInviteCodeLength = 8;
inline constexpr int kSecretLength = 32;
inline constexpr int kTunableCount = 17;
inline constexpr int kOpponentCount = 7;
inline constexpr int kFaceCells = 64;
inline constexpr int kFaceMinValue = -1;
inline constexpr int kFaceMaxValue = 143;
inline constexpr int kColourMin = -1;
inline constexpr int kColourMax = 143;
inline constexpr int kBlockTypeCount = 29;
inline constexpr int kBlockRecordFields = 11;
inline constexpr size_t kMaxDesignBytes = 8 * 1024;

}  // namespace wire
