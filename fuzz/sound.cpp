// WAV and Ogg Vorbis sounds: the decoders behind Resources::Load<AudioClip>. The first byte picks
// the decoder (odd: Ogg), so one corpus holds both kinds.
#include "ClientSupport.h"
#include "engine/audio/AudioClip.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string bytes = fuzz::Bytes(data + 1, size - 1);
    auto clip = (data[0] & 1) ? engine::AudioClip::FromOgg(bytes, "fuzz") : engine::AudioClip::FromWav(bytes, "fuzz");
    if (clip && clip->pcm().size() != static_cast<size_t>(clip->samples()) * static_cast<size_t>(clip->channels()))
        __builtin_trap();
    return 0;
}
