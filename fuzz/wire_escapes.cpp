// The wire escapes and unescapes shared by client and server, the client's unescaping of free
// texts, and the splitting of replies on the wire separators: each must undo its inverse.
#include "ClientSupport.h"
#include "framework/Menus.h"
#include "protocol/Wire.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = fuzz::Bytes(data, size);
    if (wire::PlainURLUnescape(wire::PlainURLEscape(in)) != in) __builtin_trap();
    if (in.find('~') == std::string::npos && wire::NUnEscapeURL(wire::NEscapeURL(in)) != in) __builtin_trap();
    (void)wire::PlainURLUnescape(in);
    if (!wire::IsValidUtf8(Menus::NUnEscapeURL(in))) __builtin_trap();
    (void)wire::Utf16Length(in);
    (void)wire::Utf16Sum(in);
    for (size_t i = 0; i < in.size();)
        if (wire::DecodeUtf8(in, i) < 0) ++i;
    for (std::string_view sep : {wire::kBlockSep, wire::kPrefixSep, wire::kSimPartSep, wire::kRematchSep})
        if (wire::Join(wire::Split(in, sep), sep) != in) __builtin_trap();
    if (wire::Join(wire::Split(in, wire::kStatusSep), ":") != in) __builtin_trap();
    if (Menus::ColonReply(in).empty()) __builtin_trap();
    return 0;
}
