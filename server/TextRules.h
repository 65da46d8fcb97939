#pragma once
// Acceptance of the escaped texts players send: only the canonical escaped form of a valid text is
// stored, so a stored text can never carry a separator of any reply grammar.
#include <string>
#include <string_view>

namespace bbserver {

// v is the NEscapeURL form of its own unescaping, and that unescaping is valid UTF-8 without control
// characters. On success *text holds the unescaped text.
bool IsCanonicalNE(std::string_view v, std::string* text);
// The same for the plain escaping (score board tags, recorded-match names).
bool IsCanonicalPE(std::string_view v, std::string* text);

// Rules on unescaped texts; lengths in UTF-16 code units.
bool IsValidPlayerName(std::string_view text);  // 1-20 word characters, ".", "_", blank
bool IsValidCrewName(std::string_view text);    // 4-20 of A-Z a-z 0-9 and blank, no two blanks together
bool IsValidCrewTag(std::string_view text);     // exactly 3 of A-Z 0-9 and blank, no two blanks together
bool IsValidMotto(std::string_view text);       // 0-80
bool IsValidChatLine(std::string_view text);    // 1-100

// The NE-escaped forms, as the requests carry them.
bool IsValidEscapedPlayerName(std::string_view v);
bool IsValidEscapedCrewName(std::string_view v);
bool IsValidEscapedCrewTag(std::string_view v);
bool IsValidEscapedMotto(std::string_view v);  // the empty motto is valid
bool IsValidEscapedChatLine(std::string_view v);
// The PE-escaped player name of the score board and the recorded matches.
bool IsValidPlainEscapedPlayerName(std::string_view v);

}  // namespace bbserver
