// WAV and Ogg Vorbis sounds: the decoders behind Resources::Load<AudioClip>. The first byte picks
// the decoder, so one corpus holds both kinds. The Ogg half is off unless BLOCKBOUT_FUZZ_OGG=1:
// the Ogg decoder library has known faults (fuzz/known/README.md).
#include <cstdlib>
#include <cstring>

#include "ClientSupport.h"
#include "engine/audio/AudioClip.h"

namespace {
bool ogg = false;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    const char* on = std::getenv("BLOCKBOUT_FUZZ_OGG");
    ogg = on && std::strcmp(on, "1") == 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || ((data[0] & 1) && !ogg)) return 0;
    const std::string bytes = fuzz::Bytes(data + 1, size - 1);
    auto clip = (data[0] & 1) ? engine::AudioClip::FromOgg(bytes, "fuzz") : engine::AudioClip::FromWav(bytes, "fuzz");
    if (clip && clip->pcm().size() != static_cast<size_t>(clip->samples()) * static_cast<size_t>(clip->channels()))
        __builtin_trap();
    return 0;
}
