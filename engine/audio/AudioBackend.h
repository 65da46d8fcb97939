#pragma once
// Where sounds go: voices that play one clip each. The OpenAL backend plays them on the sound
// device; the null backend plays nothing but moves play positions on with the frame time, so
// headless runs and tests see sounds start, advance, loop and end.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace engine {

class AudioClip;

enum class VoiceState { Stopped, Playing, Paused };

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual const char* name() const = 0;
    // A voice id above 0, or 0 when no more voices can be made.
    virtual int CreateVoice() = 0;
    virtual void DestroyVoice(int voice) = 0;
    // Starts the clip from `startSeconds`.
    virtual void Play(int voice, const std::shared_ptr<AudioClip>& clip, double startSeconds, bool loop) = 0;
    virtual void Stop(int voice) = 0;
    virtual void SetPaused(int voice, bool paused) = 0;
    virtual void SetGain(int voice, float gain) = 0;
    virtual void SetPitch(int voice, float pitch) = 0;
    virtual void SetLoop(int voice, bool loop) = 0;
    virtual VoiceState State(int voice) = 0;
    // Seconds into the clip.
    virtual double Position(int voice) = 0;
    virtual void Seek(int voice, double seconds) = 0;
    virtual void SetListenerGain(float gain) = 0;
    // Once per frame with the real frame time.
    virtual void Update(float dt) = 0;
    // A clip went away; drop device copies of it.
    virtual void Forget(uint64_t /*clipId*/) {}
};

class NullAudioBackend : public AudioBackend {
public:
    const char* name() const override { return "null"; }
    int CreateVoice() override;
    void DestroyVoice(int voice) override { voices_.erase(voice); }
    void Play(int voice, const std::shared_ptr<AudioClip>& clip, double startSeconds, bool loop) override;
    void Stop(int voice) override;
    void SetPaused(int voice, bool paused) override;
    void SetGain(int voice, float gain) override;
    void SetPitch(int voice, float pitch) override;
    void SetLoop(int voice, bool loop) override;
    VoiceState State(int voice) override;
    double Position(int voice) override;
    void Seek(int voice, double seconds) override;
    void SetListenerGain(float gain) override { listenerGain_ = gain; }
    void Update(float dt) override;

    float listenerGain() const { return listenerGain_; }
    float Gain(int voice) const;
    int voiceCount() const { return static_cast<int>(voices_.size()); }

    static constexpr int kMaxVoices = 256;

private:
    struct Voice {
        std::shared_ptr<AudioClip> clip;
        double position = 0;  // seconds
        float gain = 1;
        float pitch = 1;
        bool loop = false;
        VoiceState state = VoiceState::Stopped;
    };
    std::map<int, Voice> voices_;
    int nextId_ = 1;
    float listenerGain_ = 1;
};

class Audio {
public:
    // Null restores the null backend.
    static void SetBackend(std::unique_ptr<AudioBackend> backend);
    static AudioBackend& backend();
    // Plays through the system's default sound device with OpenAL; keeps the null backend (and
    // says why in `error`) when there is none.
    static bool OpenDevice(std::string& error);
    // Adds the per-frame audio step to the engine's render hook (done when the first source is
    // made; harmless to repeat).
    static void Install();
    // The per-frame step: listener values, source values, finished one-shots, backend time.
    static void Update(float dt);
};

}  // namespace engine
