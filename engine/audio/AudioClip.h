#pragma once
// Sound clips: 16-bit PCM, mono or stereo, made at run time or loaded from WAV or Ogg Vorbis
// files (Resources::Load<AudioClip>("Audio/Crash") reads Audio/Crash.wav or .ogg).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/Asset.h"

namespace engine {

class AudioClip : public Asset {
public:
    static constexpr int kMaxChannels = 2;
    static constexpr int kMinFrequency = 1000;
    static constexpr int kMaxFrequency = 192000;
    static constexpr int64_t kMaxSamples = 32 * 1024 * 1024;  // per channel

    // Silent clip; null (and a log line) for sizes out of range.
    static std::shared_ptr<AudioClip> Create(const std::string& name, int lengthSamples, int channels, int frequency);
    // Decodes WAV (PCM 8/16/24/32-bit, 32-bit float) or Ogg Vorbis bytes; null when unreadable.
    static std::shared_ptr<AudioClip> FromWav(const std::string& bytes, const std::string& name);
    static std::shared_ptr<AudioClip> FromOgg(const std::string& bytes, const std::string& name);

    int samples() const { return samples_; }  // per channel
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    float length() const { return frequency_ > 0 ? static_cast<float>(samples_) / frequency_ : 0.0f; }

    // Interleaved samples in -1..1 from offsetSamples on; false when they do not fit.
    bool SetData(const std::vector<float>& data, int offsetSamples);
    bool GetData(std::vector<float>& data, int offsetSamples) const;

    const std::vector<int16_t>& pcm() const { return pcm_; }
    uint64_t version() const { return version_; }

private:
    int samples_ = 0;
    int channels_ = 1;
    int frequency_ = 44100;
    std::vector<int16_t> pcm_;
    uint64_t version_ = 1;
};

template <>
struct ResourceLoader<AudioClip> {
    static std::shared_ptr<AudioClip> Load(const std::string& path);
};

}  // namespace engine
