#pragma once
// Voices as OpenAL Soft sources, clips as OpenAL buffers. Either the system's default sound
// device, or a loopback device whose mix is pulled by the caller (tests, recordings).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioBackend.h"

struct ALCdevice_struct;
struct ALCcontext_struct;

namespace engine {

class OpenALBackend : public AudioBackend {
public:
    // Null (with the reason) when there is no usable device.
    static std::unique_ptr<OpenALBackend> OpenDefault(std::string& error);
    static std::unique_ptr<OpenALBackend> OpenLoopback(int frequency, std::string& error);
    ~OpenALBackend() override;

    const char* name() const override { return loopback_ ? "OpenAL loopback" : "OpenAL"; }
    int CreateVoice() override;
    void DestroyVoice(int voice) override;
    void Play(int voice, const std::shared_ptr<AudioClip>& clip, double startSeconds, bool loop) override;
    void Stop(int voice) override;
    void SetPaused(int voice, bool paused) override;
    void SetGain(int voice, float gain) override;
    void SetPitch(int voice, float pitch) override;
    void SetLoop(int voice, bool loop) override;
    VoiceState State(int voice) override;
    double Position(int voice) override;
    void Seek(int voice, double seconds) override;
    void SetListenerGain(float gain) override;
    void Update(float) override {}
    void Forget(uint64_t clipId) override;

    // Loopback only: mixes `frames` stereo 16-bit frames of what plays.
    bool Render(int frames, std::vector<int16_t>& out);

    static constexpr int kMaxVoices = 64;

private:
    OpenALBackend() = default;
    bool Start(ALCdevice_struct* device, const int* attributes, std::string& error);
    unsigned BufferFor(const AudioClip& clip);

    ALCdevice_struct* device_ = nullptr;
    ALCcontext_struct* context_ = nullptr;
    bool loopback_ = false;
    struct Voice {
        unsigned source = 0;
        std::shared_ptr<AudioClip> clip;
    };
    std::map<int, Voice> voices_;
    struct Buffer {
        unsigned id = 0;
        uint64_t version = 0;
    };
    std::map<uint64_t, Buffer> buffers_;
    int nextId_ = 1;
    int listener_ = 0;
};

}  // namespace engine
