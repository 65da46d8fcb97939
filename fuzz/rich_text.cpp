// The rich-text tags of Text (<color>, <size>, <b>, <i>): texts from other players and the
// server reach labels, so every tag soup must lay out without fault.
#include "ClientSupport.h"
#include "engine/ui/TextLayout.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = fuzz::Bytes(data, size);
    for (bool rich : {true, false}) {
        auto chars = engine::ParseRichText(in, rich, engine::Color(1, 1, 1, 1), 24, engine::FontStyle::Normal);
        if (chars.size() > in.size()) __builtin_trap();
    }
    return 0;
}
