// Face data from other players: the strict check, the lenient reader, and the converters to a
// texture and a mesh that every face on a card or a driver goes through.
#include "ClientSupport.h"
#include "garage/NDraw.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = fuzz::Bytes(data, size);
    const bool valid = NDraw::FaceStringValid(in);
    std::vector<int> pixels;
    NDraw::ADrawLoad(pixels, in);
    // Whatever the text, the reader fills exactly the grid, and a valid face writes back as read.
    if (pixels.size() != static_cast<size_t>(NDraw::kPixelsWidth * NDraw::kPixelsHeight)) __builtin_trap();
    if (valid && !NDraw::FaceStringValid(NDraw::DrawToStr(pixels))) __builtin_trap();
    (void)NDraw::DrawStrToTexture(in);
    (void)NDraw::DrawStrToMesh(in);
    return 0;
}
