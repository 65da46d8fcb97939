/*
 * Builds two looping tunes out of simple waveforms and packs samples as WAV bytes. Each loop
 * function creates one Track sized for the whole piece, adds its notes bar by bar at beat
 * positions, and ends with Take, which levels the mix and gives the buffer away. Notes sum into
 * that buffer, so their order does not matter, except that noise hits draw from one running random
 * sequence. Wav is separate and accepts samples in the range -1 to 1.
 */
#include "Music.h"

#include <cmath>
#include <cstdint>

namespace art {

namespace {

// Note timing, buffer length and the WAV header all use this rate, so changing it keeps pitch and
// tempo.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// Equal temperament around note 69 at 440 Hz: 12 steps up doubles the frequency, so note 81 gives
// 880 and note 57 gives 220.
double Midi(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// A tiny sequencer: notes are added into one mono buffer at beat positions.
class Track {
public:
    // beat_ is declared before samples_ and so is ready when the buffer size is computed. At 110
    // bpm, 32 beats last 17.4545 s, which truncates to 384872 samples.
    Track(double bpm, int beats) : beat_(60.0 / bpm), samples_(static_cast<size_t>(beats * beat_ * kRate)) {}

    // Pulse wave with a soft attack and an exponential decay.
    void Pulse(double atBeat, double lenBeats, int note, double gain, double duty = 0.5, double decay = 3) {
        double f = Midi(note);
        Each(atBeat, lenBeats, [&](double t, double left) {
            double phase = std::fmod(t * f, 1.0);
            double v = phase < duty ? 1 : -1;
            return gain * v * Env(t, left, decay);
        });
    }
    // Triangle wave (bass).
    void Triangle(double atBeat, double lenBeats, int note, double gain) {
        double f = Midi(note);
        Each(atBeat, lenBeats, [&](double t, double left) {
            double phase = std::fmod(t * f, 1.0);
            // Runs from 1 at phase 0 through 0 at 0.25 to -1 at 0.5 and back.
            return gain * (4 * std::fabs(phase - 0.5) - 1) * Env(t, left, 1.5);
        });
    }
    void Kick(double atBeat, double gain) {
        Each(atBeat, 0.5, [&](double t, double) {
            // The frequency term drops from 160 toward 50 within a fraction of a second. The sine
            // starts at zero, so this drum needs no attack ramp.
            double f = 50 + 110 * std::exp(-t * 30);
            return gain * std::sin(2 * kPi * f * t) * std::exp(-t * 9);
        });
    }
    void Noise(double atBeat, double lenBeats, double gain, double decay) {
        Each(atBeat, lenBeats, [&](double t, double) { return gain * Rand() * std::exp(-t * decay); });
    }
    // Empties the track, so it must be the last call on it. The tiny starting peak prevents a
    // division by zero when the buffer is silent.
    std::vector<double> Take() {
        // Keep clear of clipping, then fade the loop's seam by a few samples.
        double peak = 1e-9;
        for (double v : samples_) peak = std::max(peak, std::fabs(v));
        double k = 0.85 / peak;
        for (double& v : samples_) v *= k;
        // 64 samples are about 2.9 ms. The first and last samples become exactly 0, so the end
        // meets the start without a click.
        for (int i = 0; i < 64 && i < static_cast<int>(samples_.size()); ++i) {
            double g = i / 64.0;
            samples_[i] *= g;
            samples_[samples_.size() - 1 - i] *= g;
        }
        return std::move(samples_);
    }

private:
    template <class F>
    void Each(double atBeat, double lenBeats, F f) {
        // Notes running past the end of the buffer are cut off, not wrapped to the start.
        size_t start = static_cast<size_t>(atBeat * beat_ * kRate);
        size_t n = static_cast<size_t>(lenBeats * beat_ * kRate);
        for (size_t i = 0; i < n && start + i < samples_.size(); ++i) {
            double t = static_cast<double>(i) / kRate;
            // f receives the seconds since the note began and the seconds left. Adding instead of
            // assigning lets notes overlap.
            samples_[start + i] += f(t, (n - i) / static_cast<double>(kRate));
        }
    }
    static double Env(double t, double left, double decay) {
        // The attack is full after 5 ms and the release covers the last 1/60 s, which avoids
        // clicks at note edges.
        double attack = std::min(1.0, t * 200);
        double release = std::min(1.0, left * 60);
        return attack * release * std::exp(-t * decay);
    }
    double Rand() {
        // Unsigned wrap-around is part of the generator. The upper 24 bits are scaled to the range
        // from -1 up to, but not including, 1.
        seed_ = seed_ * 1664525u + 1013904223u;
        return (seed_ >> 8) / 8388608.0 - 1.0;
    }
    double beat_;
    std::vector<double> samples_;
    uint32_t seed_ = 12345;
};

// Four chords of a bright major loop; each chord is a root (MIDI) and its triad.
const int kMenuRoots[4] = {60, 55, 57, 53};  // C G Am F
// Semitones from root to third, indexed like kMenuRoots: 3 makes the chord on 57 minor, 4 makes
// the others major.
const int kMenuThirds[4] = {4, 4, 3, 4};

}  // namespace

std::vector<double> MenuLoop() {
    // 110 bpm, 8 bars of 4 beats: a relaxed bounce for the garage.
    const int bars = 8;
    Track t(110, bars * 4);
    const int melody[16] = {72, 74, 76, 79, 76, 74, 72, 67, 69, 72, 74, 76, 74, 72, 69, 67};
    for (int bar = 0; bar < bars; ++bar) {
        int c = bar % 4, root = kMenuRoots[c];
        double b = bar * 4.0;
        for (int beat = 0; beat < 4; ++beat) {
            // Two octaves below the chord, with odd beats a fifth higher: bar 0 plays 36, 43, 36,
            // 43.
            t.Triangle(b + beat, 0.9, root - 24 + (beat % 2 ? 7 : 0), 0.5);
            // offbeat chord stabs
            for (int k : {0, kMenuThirds[c], 7}) t.Pulse(b + beat + 0.5, 0.35, root + k, 0.07, 0.25, 6);
        }
        // The layers build up: bass and stabs alone for two bars, drums from bar 2, melody from
        // bar 4.
        if (bar >= 2) {
            t.Kick(b, 0.6);
            t.Kick(b + 2, 0.6);
            t.Noise(b + 1, 0.25, 0.18, 30);
            t.Noise(b + 3, 0.25, 0.18, 30);
            for (int h = 0; h < 8; ++h) t.Noise(b + h * 0.5, 0.1, 0.05, 90);
        }
        if (bar >= 4) {
            for (int n = 0; n < 4; ++n) {
                int note = melody[(bar % 4) * 4 + n];
                t.Pulse(b + n, 0.8, note, 0.11, 0.5, 2.5);
            }
        }
    }
    return t.Take();
}

std::vector<double> BattleLoop() {
    // 140 bpm, 8 bars in A minor: driving bass and drums for the arena.
    const int bars = 8;
    Track t(140, bars * 4);
    const int roots[4] = {57, 57, 53, 55};  // Am Am F G
    // Semitones above the bass root for each half beat; bar 0 plays 33, 33, 45, 33, 43, 33, 40,
    // 38.
    const int riff[8] = {0, 0, 12, 0, 10, 0, 7, 5};
    for (int bar = 0; bar < bars; ++bar) {
        int root = roots[bar % 4];
        double b = bar * 4.0;
        for (int e = 0; e < 8; ++e) t.Pulse(b + e * 0.5, 0.45, root - 24 + riff[e], 0.22, 0.3, 5);
        for (int beat = 0; beat < 4; ++beat) {
            t.Kick(b + beat, 0.7);
            t.Noise(b + beat + 0.5, 0.1, 0.06, 80);
        }
        t.Noise(b + 1, 0.3, 0.25, 22);
        t.Noise(b + 3, 0.3, 0.25, 22);
        if (bar % 8 >= 4) {
            for (int n = 0; n < 4; ++n) {
                // Alternates the fifth and the octave, three semitones higher in odd bars: bar 4
                // alternates 64 and 69, bar 5 alternates 67 and 72.
                int lead = root + (n % 2 ? 12 : 7) + (bar % 2 ? 3 : 0);
                t.Pulse(b + n, 0.7, lead, 0.09, 0.5, 3);
            }
        }
    }
    return t.Take();
}

// Writes a 44-byte header and then the samples, low byte first on any host. The RIFF size leaves
// out its own first 8 bytes, hence 36 plus the data size.
std::string Wav(const std::vector<double>& samples) {
    std::string out;
    auto put16 = [&](uint16_t v) {
        out.push_back(static_cast<char>(v & 0xff));
        out.push_back(static_cast<char>(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    out += "RIFF";
    put32(36 + bytes);
    out += "WAVEfmt ";
    put32(16);
    // Format 1 is plain PCM, followed by one channel, the sample rate, bytes per second, bytes per
    // frame and bits per sample.
    put16(1);
    put16(1);
    put32(kRate);
    put32(kRate * 2);
    put16(2);
    put16(16);
    out += "data";
    put32(bytes);
    for (double s : samples) {
        // Clamping first keeps the rounded value within -32767 to 32767, so the 16-bit cast cannot
        // wrap.
        double c = s < -1 ? -1 : s > 1 ? 1 : s;
        put16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32767))));
    }
    return out;
}

}  // namespace art
