/*
 * Maps voice numbers to OpenAL sources and clips to OpenAL buffers, on one context opened on
 * either the default device or a loopback device whose mix is pulled through Render. Both openers
 * hand their device to Start, which takes ownership of it and makes the context current for the AL
 * calls that follow. Play gets its buffer from BufferFor, which caches by asset id and version, so
 * voices playing the same clip share one upload. A voice number that is not in the map is ignored,
 * or answered as stopped at position 0.
 */
#include "engine/audio/OpenALBackend.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>

#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"
#include "engine/render/Asset.h"

namespace engine {
namespace {
LPALCLOOPBACKOPENDEVICESOFT LoopbackOpen() {
    return reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
}
LPALCRENDERSAMPLESSOFT RenderSamples(ALCdevice* device) {
    return reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(device, "alcRenderSamplesSOFT"));
}
}  // namespace

std::unique_ptr<OpenALBackend> OpenALBackend::OpenDefault(std::string& error) {
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        error = "no sound device";
        return nullptr;
    }
    std::unique_ptr<OpenALBackend> b(new OpenALBackend());
    // On failure Start has already closed the device and nulled its pointer, so destroying b here
    // does not close it again.
    if (!b->Start(device, nullptr, error)) return nullptr;
    return b;
}

std::unique_ptr<OpenALBackend> OpenALBackend::OpenLoopback(int frequency, std::string& error) {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        error = "OpenAL has no loopback devices";
        return nullptr;
    }
    auto open = LoopbackOpen();
    ALCdevice* device = open ? open(nullptr) : nullptr;
    if (!device) {
        error = "the loopback device did not open";
        return nullptr;
    }
    // The context attributes fix the format of the loopback mix: stereo 16-bit, which Render sizes
    // its output for. A request for 4000 Hz is raised to 8000, and the final 0 ends the list.
    const int attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                              ALC_FREQUENCY, std::clamp(frequency, 8000, 192000), 0};
    std::unique_ptr<OpenALBackend> b(new OpenALBackend());
    b->loopback_ = true;
    if (!b->Start(device, attributes, error)) return nullptr;
    return b;
}

bool OpenALBackend::Start(ALCdevice* device, const int* attributes, std::string& error) {
    device_ = device;
    context_ = alcCreateContext(device, attributes);
    if (!context_ || !alcMakeContextCurrent(context_)) {
        error = "the sound context did not start";
        if (context_) alcDestroyContext(context_);
        context_ = nullptr;
        alcCloseDevice(device_);
        device_ = nullptr;
        return false;
    }
    // Sounds are not placed in space: every source sits on the listener.
    alDistanceModel(AL_NONE);
    // The callback holds a bare this, so the destructor has to remove the listener before the maps
    // go away.
    listener_ = Asset::AddReleaseListener([this](uint64_t id) { Forget(id); });
    return true;
}

OpenALBackend::~OpenALBackend() {
    if (listener_) Asset::RemoveReleaseListener(listener_);
    if (context_) {
        alcMakeContextCurrent(context_);
        // Sources go before buffers, because OpenAL refuses to delete a buffer that is still
        // attached to a source.
        for (auto& [id, v] : voices_) {
            alSourceStop(v.source);
            alDeleteSources(1, &v.source);
        }
        for (auto& [id, b] : buffers_) alDeleteBuffers(1, &b.id);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }
    if (device_) alcCloseDevice(device_);
}

// Returns 0 when the voice limit is reached or OpenAL has no source to give. Real numbers start at
// 1 and are not reused, so a stale number cannot reach a newer voice.
int OpenALBackend::CreateVoice() {
    if (static_cast<int>(voices_.size()) >= kMaxVoices) return 0;
    // Clears any older error, so that the check below reports on alGenSources alone.
    alGetError();
    ALuint s = 0;
    alGenSources(1, &s);
    if (alGetError() != AL_NO_ERROR) return 0;
    alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(s, AL_POSITION, 0, 0, 0);
    int id = nextId_++;
    voices_[id].source = s;
    return id;
}

void OpenALBackend::DestroyVoice(int voice) {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    alSourceStop(it->second.source);
    alSourcei(it->second.source, AL_BUFFER, 0);
    alDeleteSources(1, &it->second.source);
    voices_.erase(it);
}

// Returns the clip's buffer, uploading it on first use or when the version differs; 0 means the
// upload failed. The map entry then stays with id 0, so the next Play tries again.
unsigned OpenALBackend::BufferFor(const AudioClip& clip) {
    Buffer& b = buffers_[clip.assetId()];
    if (b.id && b.version == clip.version()) return b.id;
    // A clip changed after it was sent: voices using the old buffer let it go first.
    if (b.id) {
        // These voices stay silent until they are played again; Play attaches the new buffer only
        // to the voice it was called for.
        for (auto& [id, v] : voices_)
            if (v.clip && v.clip->assetId() == clip.assetId()) {
                alSourceStop(v.source);
                alSourcei(v.source, AL_BUFFER, 0);
            }
        alDeleteBuffers(1, &b.id);
        b.id = 0;
    }
    alGetError();
    alGenBuffers(1, &b.id);
    const auto& pcm = clip.pcm();
    alBufferData(b.id, clip.channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
                 static_cast<ALsizei>(pcm.size() * sizeof(int16_t)), clip.frequency());
    if (alGetError() != AL_NO_ERROR) {
        Log::Error("Audio clip '" + clip.name + "' could not be sent to the sound device");
        alDeleteBuffers(1, &b.id);
        b.id = 0;
        return 0;
    }
    b.version = clip.version();
    return b.id;
}

void OpenALBackend::Play(int voice, const std::shared_ptr<AudioClip>& clip, double startSeconds, bool loop) {
    auto it = voices_.find(voice);
    if (it == voices_.end() || !clip || clip->samples() == 0) return;
    ALuint src = it->second.source;
    // OpenAL rejects a buffer change on a playing or paused source, so the stop must come before
    // AL_BUFFER is set.
    alSourceStop(src);
    unsigned buffer = BufferFor(*clip);
    if (!buffer) return;
    it->second.clip = clip;
    alSourcei(src, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(src, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    // The offset applies to the attached buffer, so it is set after AL_BUFFER; a start of -1
    // becomes 0.
    alSourcef(src, AL_SEC_OFFSET, static_cast<float>(std::clamp(startSeconds, 0.0, static_cast<double>(clip->length()))));
    alSourcePlay(src);
}

void OpenALBackend::Stop(int voice) {
    if (auto it = voices_.find(voice); it != voices_.end()) alSourceStop(it->second.source);
}

// The state is checked first because alSourcePlay on a source that is already playing would
// restart it from the beginning. A stopped voice is left stopped either way.
void OpenALBackend::SetPaused(int voice, bool paused) {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    ALint state = 0;
    alGetSourcei(it->second.source, AL_SOURCE_STATE, &state);
    if (paused && state == AL_PLAYING) alSourcePause(it->second.source);
    if (!paused && state == AL_PAUSED) alSourcePlay(it->second.source);
}

void OpenALBackend::SetGain(int voice, float gain) {
    if (auto it = voices_.find(voice); it != voices_.end()) alSourcef(it->second.source, AL_GAIN, gain);
}

void OpenALBackend::SetPitch(int voice, float pitch) {
    if (auto it = voices_.find(voice); it != voices_.end()) alSourcef(it->second.source, AL_PITCH, pitch);
}

void OpenALBackend::SetLoop(int voice, bool loop) {
    if (auto it = voices_.find(voice); it != voices_.end())
        alSourcei(it->second.source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

VoiceState OpenALBackend::State(int voice) {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return VoiceState::Stopped;
    ALint state = 0;
    alGetSourcei(it->second.source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return VoiceState::Playing;
    if (state == AL_PAUSED) return VoiceState::Paused;
    return VoiceState::Stopped;
}

// Divides the sample offset by the clip's own rate, so pitch does not matter: offset 22050 in a
// 44100 Hz clip is 0.5 seconds.
double OpenALBackend::Position(int voice) {
    auto it = voices_.find(voice);
    if (it == voices_.end() || !it->second.clip) return 0;
    ALint offset = 0;
    alGetSourcei(it->second.source, AL_SAMPLE_OFFSET, &offset);
    return static_cast<double>(offset) / it->second.clip->frequency();
}

void OpenALBackend::Seek(int voice, double seconds) {
    auto it = voices_.find(voice);
    if (it == voices_.end() || !it->second.clip) return;
    alSourcef(it->second.source, AL_SEC_OFFSET,
              static_cast<float>(std::clamp(seconds, 0.0, static_cast<double>(it->second.clip->length()))));
}

void OpenALBackend::SetListenerGain(float gain) { alListenerf(AL_GAIN, gain); }

void OpenALBackend::Forget(uint64_t clipId) {
    auto it = buffers_.find(clipId);
    if (it == buffers_.end()) return;
    if (it->second.id) alDeleteBuffers(1, &it->second.id);
    buffers_.erase(it);
}

// Accepts 1 to 1920000 frames, which is ten seconds at the highest loopback rate. Each frame takes
// two samples, so 1024 frames make out 2048 long; on refusal out is untouched.
bool OpenALBackend::Render(int frames, std::vector<int16_t>& out) {
    if (!loopback_ || frames <= 0 || frames > 10 * 192000) return false;
    auto render = RenderSamples(device_);
    if (!render) return false;
    out.assign(static_cast<size_t>(frames) * 2, 0);
    render(device_, out.data(), frames);
    return true;
}

}  // namespace engine
