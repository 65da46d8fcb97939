#pragma once
// Sound sources on scene objects and the listener's volume. Sources are not placed in space:
// every sound plays at its own volume and pitch, scaled by the listener's volume. Changes of
// volume, pitch and loop reach playing sounds within the frame.
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

namespace engine {

class AudioSource : public Behaviour {
public:
    AudioSource();
    ~AudioSource() override;

    std::shared_ptr<AudioClip> clip;
    float volume = 1;  // 0..1
    float pitch = 1;   // speed of play; kept within 0.01..4
    bool loop = false;
    bool mute = false;
    bool playOnAwake = true;

    // Starts the clip from the beginning (a playing clip restarts).
    void Play();
    // Stops the clip and the one-shots.
    void Stop();
    void Pause();
    void UnPause();
    // Plays a clip once over whatever plays, at volume x volumeScale.
    void PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale = 1);

    // Plays a clip once at a point of the world. Sounds are not placed yet: it is a one-shot of
    // one shared source (made on first use); the point is kept for whoever asks.
    static void PlayClipAtPoint(const std::shared_ptr<AudioClip>& clip, Vector3 point, float volume = 1);
    static Vector3 lastClipPoint();
    static int clipsPlayedAtPoint();

    // The clip or a one-shot is playing (a paused source is not).
    bool isPlaying() const;
    // Play position of the clip in seconds; setting it moves a playing clip there.
    float time() const;
    void SetTime(float seconds);
    int timeSamples() const;

    // Internal, every frame: pushes values to the backend; gives back voices of ended one-shots.
    void Sync();
    void DropFinishedOneShots();
    // Internal: ends every sound and gives the voices back (before the backend changes).
    void ReleaseVoices();
    static const std::vector<AudioSource*>& All();

    void OnEnable() override;
    void OnDisable() override;
    void Fields(FieldIO& io) override;

private:
    float EffectiveGain(float scale = 1) const;
    int voice_ = 0;
    bool paused_ = false;
    float pendingTime_ = 0;  // position for the next Play when set while stopped
    struct OneShot {
        int voice;
        float scale;
    };
    std::vector<OneShot> oneShots_;
};

class AudioListener : public Behaviour {
public:
    // Scales every sound; 0..1.
    static inline float volume = 1;
    // Holds every sound where it is.
    static inline bool pause = false;
};

}  // namespace engine
