// PNG (and JPEG) pictures: the decoder behind Resources::Load<Texture2D>.
#include "ClientSupport.h"
#include "engine/render/Texture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int w = 0, h = 0;
    std::vector<engine::Color32> pixels;
    // A decode that reports success must have filled exactly w * h pixels; the product is taken in
    // size_t so that large dimensions don't overflow int. Failed decodes are ignored.
    if (engine::DecodeImage(fuzz::Bytes(data, size), w, h, pixels) &&
        pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h))
        __builtin_trap();
    return 0;
}
