// Escaping of free texts for the server and back; the online layer escapes names with it too.
#include "engine/core/Text.h"
#include "framework/Menus.h"
#include "protocol/Wire.h"

using namespace engine;

std::string Menus::NEscapeURL(std::string_view str) {
    return wire::NEscapeURL(str);
}

std::string Menus::NUnEscapeURL(std::string_view str) {
    std::string bytes = wire::NUnEscapeURL(str);
    if (wire::IsValidUtf8(bytes)) return bytes;
    // A reply is outside input: whatever its bytes, the game only ever holds UTF-8.
    return text::Utf16ToUtf8(text::Utf8ToUtf16(bytes));
}

