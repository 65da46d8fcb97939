/*
 * Plays clips by giving each source numbered voices on one shared backend: a lasting voice for its
 * main clip and a short-lived one for each one-shot. Sources enter a shared list when constructed
 * and leave it when destroyed. A render hook walks that list once per frame, pushes the sources'
 * current settings to their voices, advances the backend and then frees finished one-shots. Voice
 * ids belong to the backend that made them, so sources give theirs up before it is replaced. The
 * silent backend here keeps time without a device.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/OpenALBackend.h"
#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

namespace engine {
namespace {
struct AudioState {
    // Starts as the null backend and is never set to null, so backend() can be dereferenced
    // without a check.
    std::unique_ptr<AudioBackend> backend = std::make_unique<NullAudioBackend>();
    std::vector<AudioSource*> sources;
    int hook = 0;
    // -1 lies outside the clamped range of 0 to 1, so the next Update is sure to send the gain to
    // a new backend.
    float listenerGain = -1;
};
// Allocated once and never freed, so sources destroyed during program exit can still take
// themselves off the list.
AudioState& A() {
    static auto* a = new AudioState();
    return *a;
}

// Keeps the pitch above zero, so a playing voice keeps moving forward; a NaN or infinite pitch
// plays at normal speed.
float SafePitch(float p) { return std::isfinite(p) ? std::clamp(p, 0.01f, 4.0f) : 1.0f; }
}  // namespace

// ---- Audio

void Audio::SetBackend(std::unique_ptr<AudioBackend> backend) {
    // Sounds on the old backend end with it.
    for (AudioSource* s : A().sources) s->ReleaseVoices();
    // The old backend is replaced after the loop above because the sources return their voices
    // through it.
    A().backend = backend ? std::move(backend) : std::make_unique<NullAudioBackend>();
    A().listenerGain = -1;
    Install();
}

AudioBackend& Audio::backend() { return *A().backend; }

bool Audio::OpenDevice(std::string& error) {
    auto device = OpenALBackend::OpenDefault(error);
    if (!device) {
        Log::Warning("Audio: " + error + "; sounds stay silent");
        return false;
    }
    SetBackend(std::move(device));
    return true;
}

void Audio::Install() {
    if (A().hook) return;
    A().hook = Engine::AddRender([] { Audio::Update(Time::unscaledDeltaTime); });
}

// Settings go out before the backend advances, so a changed pitch or pause counts for this frame.
// One-shots are cleared afterwards, so one that ends in this step gives its voice back at once.
void Audio::Update(float dt) {
    AudioBackend& b = backend();
    float gain = std::clamp(AudioListener::volume, 0.0f, 1.0f);
    if (gain != A().listenerGain) {
        b.SetListenerGain(gain);
        A().listenerGain = gain;
    }
    // Walks a copy, so a change to the shared list during the step can't upset the loops.
    auto sources = A().sources;
    for (AudioSource* s : sources) s->Sync();
    if (!AudioListener::pause) b.Update(dt);
    for (AudioSource* s : sources) s->DropFinishedOneShots();
}

// ---- null backend

int NullAudioBackend::CreateVoice() {
    // The limit counts living voices, so destroying one makes room. Ids keep rising from 1 and are
    // not reused, which leaves 0 to mean no voice.
    if (static_cast<int>(voices_.size()) >= kMaxVoices) return 0;
    int id = nextId_++;
    voices_[id] = Voice();
    return id;
}

void NullAudioBackend::Play(int voice, const std::shared_ptr<AudioClip>& clip, double startSeconds, bool loop) {
    auto it = voices_.find(voice);
    if (it == voices_.end() || !clip) return;
    Voice& v = it->second;
    v.clip = clip;
    v.loop = loop;
    v.position = std::clamp(startSeconds, 0.0, static_cast<double>(clip->length()));
    // A clip without samples never enters Playing.
    v.state = clip->samples() > 0 ? VoiceState::Playing : VoiceState::Stopped;
}

void NullAudioBackend::Stop(int voice) {
    if (auto it = voices_.find(voice); it != voices_.end()) {
        it->second.state = VoiceState::Stopped;
        it->second.position = 0;
    }
}

// Sync calls this each frame, so it has to leave a stopped voice stopped; just Playing and Paused
// change places.
void NullAudioBackend::SetPaused(int voice, bool paused) {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    Voice& v = it->second;
    if (paused && v.state == VoiceState::Playing) v.state = VoiceState::Paused;
    if (!paused && v.state == VoiceState::Paused) v.state = VoiceState::Playing;
}

void NullAudioBackend::SetGain(int voice, float gain) {
    if (auto it = voices_.find(voice); it != voices_.end()) it->second.gain = gain;
}
void NullAudioBackend::SetPitch(int voice, float pitch) {
    if (auto it = voices_.find(voice); it != voices_.end()) it->second.pitch = pitch;
}
void NullAudioBackend::SetLoop(int voice, bool loop) {
    if (auto it = voices_.find(voice); it != voices_.end()) it->second.loop = loop;
}

VoiceState NullAudioBackend::State(int voice) {
    auto it = voices_.find(voice);
    return it == voices_.end() ? VoiceState::Stopped : it->second.state;
}

double NullAudioBackend::Position(int voice) {
    auto it = voices_.find(voice);
    return it == voices_.end() ? 0.0 : it->second.position;
}

void NullAudioBackend::Seek(int voice, double seconds) {
    auto it = voices_.find(voice);
    if (it == voices_.end() || !it->second.clip) return;
    it->second.position = std::clamp(seconds, 0.0, static_cast<double>(it->second.clip->length()));
}

float NullAudioBackend::Gain(int voice) const {
    auto it = voices_.find(voice);
    return it == voices_.end() ? 0.0f : it->second.gain;
}

// Pitch scales the time: at 1.9 s of a 2 s clip, a step of 0.1 s at pitch 2 reaches 2.1 s. A
// looping voice goes on from 0.1 s, another stops and returns to 0.
void NullAudioBackend::Update(float dt) {
    if (dt <= 0) return;
    for (auto& [id, v] : voices_) {
        if (v.state != VoiceState::Playing || !v.clip) continue;
        const double len = v.clip->length();
        v.position += static_cast<double>(dt) * v.pitch;
        if (v.position >= len) {
            if (v.loop && len > 0) {
                v.position = std::fmod(v.position, len);
            } else {
                v.position = 0;
                v.state = VoiceState::Stopped;
            }
        }
    }
}

// ---- AudioSource

AudioSource::AudioSource() {
    A().sources.push_back(this);
    Audio::Install();
}

AudioSource::~AudioSource() {
    auto& s = A().sources;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    ReleaseVoices();
}

const std::vector<AudioSource*>& AudioSource::All() { return A().sources; }

// Volume is held to 0..1, but scale has just a lower bound: volume 0.5 with scale 2 gives 1. A
// volume that isn't finite counts as silence.
float AudioSource::EffectiveGain(float scale) const {
    if (mute) return 0;
    float v = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    return v * std::max(0.0f, scale);
}

void AudioSource::Play() {
    if (!clip) {
        Log::Warning("AudioSource on '" + (gameObject() ? gameObject()->name : std::string()) + "': Play without a clip");
        return;
    }
    AudioBackend& b = Audio::backend();
    // The voice is kept from one Play to the next, so playing again restarts the clip on it rather
    // than layering a second copy.
    if (!voice_) voice_ = b.CreateVoice();
    if (!voice_) {
        Log::Warning("AudioSource: no free voice; the sound is dropped");
        return;
    }
    b.SetGain(voice_, EffectiveGain());
    b.SetPitch(voice_, SafePitch(pitch));
    // Starts at the time SetTime stored while nothing was playing; it is cleared afterwards so
    // that it serves for one start.
    b.Play(voice_, clip, pendingTime_, loop);
    pendingTime_ = 0;
    paused_ = false;
    // Sync would pause the voice at the next frame step; doing it here keeps the start from being
    // heard until then.
    if (AudioListener::pause) b.SetPaused(voice_, true);
}

// The main voice is stopped but kept for the next Play, while the one-shot voices are given back.
void AudioSource::Stop() {
    AudioBackend& b = Audio::backend();
    if (voice_) b.Stop(voice_);
    for (auto& o : oneShots_) b.DestroyVoice(o.voice);
    oneShots_.clear();
    paused_ = false;
}

// Sets the id to 0 as well, so the next Play asks the current backend for a new voice.
void AudioSource::ReleaseVoices() {
    AudioBackend& b = Audio::backend();
    if (voice_) b.DestroyVoice(voice_);
    for (auto& o : oneShots_) b.DestroyVoice(o.voice);
    voice_ = 0;
    oneShots_.clear();
    paused_ = false;
}

void AudioSource::Pause() {
    paused_ = true;
    AudioBackend& b = Audio::backend();
    if (voice_) b.SetPaused(voice_, true);
    for (auto& o : oneShots_) b.SetPaused(o.voice, true);
}

void AudioSource::UnPause() {
    paused_ = false;
    // Under a listener pause just the flag is cleared; Sync resumes the voices once that pause
    // ends.
    if (AudioListener::pause) return;
    AudioBackend& b = Audio::backend();
    if (voice_) b.SetPaused(voice_, false);
    for (auto& o : oneShots_) b.SetPaused(o.voice, false);
}

namespace {
struct PointSounds {
    Ref<AudioSource> source;
    Vector3 last;
    int count = 0;
};
PointSounds& Points() {
    static PointSounds p;
    return p;
}
}  // namespace

// One shared source plays these as one-shots, so they can overlap. The point is recorded for
// lastClipPoint and has no effect on the gain.
void AudioSource::PlayClipAtPoint(const std::shared_ptr<AudioClip>& clip, Vector3 point, float volume) {
    if (!clip) return;
    PointSounds& p = Points();
    // Made on first use, and again if the earlier source is gone.
    if (!p.source) {
        GameObject* holder = GameObject::Create("One shot audio");
        DontDestroyOnLoad(holder);
        p.source = holder->AddComponent<AudioSource>();
        p.source->playOnAwake = false;
    }
    p.last = point;
    ++p.count;
    p.source->PlayOneShot(clip, volume);
}

Vector3 AudioSource::lastClipPoint() { return Points().last; }
int AudioSource::clipsPlayedAtPoint() { return Points().count; }

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
    if (!oneShot) {
        Log::Warning("AudioSource: PlayOneShot without a clip");
        return;
    }
    AudioBackend& b = Audio::backend();
    int v = b.CreateVoice();
    if (!v) {
        Log::Warning("AudioSource: no free voice; the one-shot is dropped");
        return;
    }
    b.SetGain(v, EffectiveGain(volumeScale));
    b.SetPitch(v, SafePitch(pitch));
    b.Play(v, oneShot, 0, false);
    if (AudioListener::pause) b.SetPaused(v, true);
    // The scale is stored with the voice because Sync works out the gain anew each frame, which
    // lets mute and volume reach sounds already under way.
    oneShots_.push_back({v, volumeScale});
}

bool AudioSource::isPlaying() const {
    AudioBackend& b = Audio::backend();
    if (voice_ && b.State(voice_) == VoiceState::Playing) return true;
    for (auto& o : oneShots_)
        if (b.State(o.voice) == VoiceState::Playing) return true;
    return false;
}

// While the main voice is stopped this gives the start time waiting for the next Play, which is 0
// unless SetTime stored one.
float AudioSource::time() const {
    if (!voice_) return pendingTime_;
    AudioBackend& b = Audio::backend();
    if (b.State(voice_) == VoiceState::Stopped) return pendingTime_;
    return static_cast<float>(b.Position(voice_));
}

// Moves a playing or paused voice at once, otherwise stores the time for Play. The time is held
// within the clip, so without a clip it becomes 0.
void AudioSource::SetTime(float seconds) {
    float len = clip ? clip->length() : 0.0f;
    float t = std::isfinite(seconds) ? std::clamp(seconds, 0.0f, len) : 0.0f;
    AudioBackend& b = Audio::backend();
    if (voice_ && b.State(voice_) != VoiceState::Stopped)
        b.Seek(voice_, t);
    else
        pendingTime_ = t;
}

// Rounds down: 1.5 s at 44100 Hz gives 66150.
int AudioSource::timeSamples() const {
    return clip ? static_cast<int>(std::floor(time() * clip->frequency())) : 0;
}

void AudioSource::Sync() {
    AudioBackend& b = Audio::backend();
    // Either pause holds the voices, so ending the listener's pause does not wake a source that
    // was paused by itself.
    const bool hold = paused_ || AudioListener::pause;
    if (voice_) {
        b.SetGain(voice_, EffectiveGain());
        b.SetPitch(voice_, SafePitch(pitch));
        b.SetLoop(voice_, loop);
        b.SetPaused(voice_, hold);
    }
    for (auto& o : oneShots_) {
        b.SetGain(o.voice, EffectiveGain(o.scale));
        b.SetPitch(o.voice, SafePitch(pitch));
        b.SetPaused(o.voice, hold);
    }
}

void AudioSource::DropFinishedOneShots() {
    AudioBackend& b = Audio::backend();
    for (auto it = oneShots_.begin(); it != oneShots_.end();) {
        // A paused one-shot is not Stopped, so it keeps its voice and can resume.
        if (b.State(it->voice) == VoiceState::Stopped) {
            b.DestroyVoice(it->voice);
            it = oneShots_.erase(it);
        } else {
            ++it;
        }
    }
}

// Runs at each enabling, so a source that was switched off starts its clip again.
void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() { Stop(); }

// Covers the settings alone; voices, the paused flag and the stored start time are left out.
void AudioSource::Fields(FieldIO& io) {
    io("clip", clip);
    io("volume", volume);
    io("pitch", pitch);
    io("loop", loop);
    io("mute", mute);
    io("playOnAwake", playOnAwake);
}

BLOCKBOUT_COMPONENT(AudioSource);
BLOCKBOUT_COMPONENT(AudioListener);

}  // namespace engine
