// Writes the interface sounds (a tap, a back blip and a coin) and the match sounds (gong, start
// fanfare, countdown beeps, the cars' engine, nitro, tyre, crash, thud and wreck sounds, and the
// crate pickup's ding and powerup chime) as 16-bit mono WAV files. Deterministic: the same
// program writes the same bytes.
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <string>
#include <vector>

namespace {
constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(v & 0xff);
    out.push_back(v >> 8);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xff);
}

bool WriteWav(const std::string& path, const std::vector<double>& samples) {
    std::vector<uint8_t> out;
    uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    Put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, 1);  // mono
    Put32(out, kRate);
    Put32(out, kRate * 2);
    Put16(out, 2);
    Put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, dataBytes);
    for (double s : samples) {
        double c = s < -1 ? -1 : s > 1 ? 1 : s;
        Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32767))));
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

// A short woody click: two partials with a fast decay and a soft attack.
std::vector<double> Tap() {
    int n = kRate * 45 / 1000;
    std::vector<double> s(n);
    for (int i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        double env = (1 - std::exp(-t * 4000)) * std::exp(-t * 110);
        s[i] = 0.55 * env * (std::sin(2 * kPi * 1400 * t) + 0.35 * std::sin(2 * kPi * 2900 * t));
    }
    return s;
}

// Two falling tones.
std::vector<double> Back() {
    int n = kRate * 120 / 1000;
    std::vector<double> s(n);
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        double f = t < 0.055 ? 720 : 480;
        phase += 2 * kPi * f / kRate;
        double local = t < 0.055 ? t : t - 0.055;
        double env = (1 - std::exp(-local * 3000)) * std::exp(-local * 45);
        s[i] = 0.45 * env * std::sin(phase);
    }
    return s;
}
// A coin: two bright bell partials, the second a fourth above and a moment later.
std::vector<double> Coin() {
    int n = kRate * 420 / 1000;
    std::vector<double> s(n);
    for (int i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        double a = (1 - std::exp(-t * 5000)) * std::exp(-t * 14);
        double second = t - 0.07;
        double b = second > 0 ? (1 - std::exp(-second * 5000)) * std::exp(-second * 9) : 0;
        s[i] = 0.3 * a * (std::sin(2 * kPi * 1975 * t) + 0.3 * std::sin(2 * kPi * 3950 * t)) +
               0.3 * b * (std::sin(2 * kPi * 2637 * t) + 0.3 * std::sin(2 * kPi * 5274 * t));
    }
    return s;
}

// Noise from a fixed generator, so every run writes the same samples.
struct Noise {
    uint32_t state = 0x2545F491u;
    double Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1;
    }
};

std::vector<double> Tone(double seconds, const std::function<double(double t)>& f) {
    int n = static_cast<int>(kRate * seconds);
    std::vector<double> s(n);
    for (int i = 0; i < n; ++i) s[i] = f(static_cast<double>(i) / kRate);
    return s;
}

// A struck metal bowl: inharmonic partials with a long decay.
std::vector<double> Gong() {
    return Tone(2.5, [](double t) {
        double env = (1 - std::exp(-t * 300)) * std::exp(-t * 1.6);
        return 0.5 * env *
               (std::sin(2 * kPi * 110 * t) + 0.6 * std::sin(2 * kPi * 263 * t) + 0.35 * std::sin(2 * kPi * 418 * t) +
                0.2 * std::sin(2 * kPi * 597 * t));
    });
}

// Three rising notes.
std::vector<double> MatchStarting() {
    return Tone(1.2, [](double t) {
        const double notes[] = {392, 523.25, 659.25};
        int k = t < 0.25 ? 0 : t < 0.5 ? 1 : 2;
        double local = t - 0.25 * k;
        double env = (1 - std::exp(-local * 800)) * std::exp(-local * (k == 2 ? 2.5 : 9));
        double f = notes[k];
        return 0.4 * env * (std::sin(2 * kPi * f * t) + 0.3 * std::sin(2 * kPi * 2 * f * t));
    });
}

std::vector<double> Beep(double freq, double seconds) {
    return Tone(seconds, [freq, seconds](double t) {
        double env = std::min(1.0, t * 400) * std::min(1.0, (seconds - t) * 60);
        return 0.45 * env * (std::sin(2 * kPi * freq * t) + 0.2 * std::sin(2 * kPi * 3 * freq * t));
    });
}

// One second of a low engine note: whole cycles only, so the loop has no seam.
std::vector<double> EngineLoop() {
    return Tone(1.0, [](double t) {
        double f = 60;
        double x = 0;
        for (int h = 1; h <= 8; ++h) x += std::sin(2 * kPi * f * h * t) / h;
        double throb = 0.8 + 0.2 * std::sin(2 * kPi * 12 * t);
        return 0.35 * throb * x;
    });
}

// Filtered noise; `smooth` near 1 is darker. Faded in and out unless it loops.
std::vector<double> NoiseSound(double seconds, double smooth, double attack, double decay, bool loop, double gain) {
    Noise noise;
    double y = 0;
    return Tone(seconds, [&](double t) {
        y = smooth * y + (1 - smooth) * noise.Next();
        double env = loop ? 1.0 : (1 - std::exp(-t * attack)) * std::exp(-t * decay);
        return gain * env * y;
    });
}

// A loop that fades each end into the other half, so it has no click at the seam.
std::vector<double> Seamless(std::vector<double> s) {
    size_t n = s.size(), half = n / 2;
    std::vector<double> out(half);
    for (size_t i = 0; i < half; ++i) {
        double w = static_cast<double>(i) / half;
        out[i] = s[i] * w + s[i + half] * (1 - w);
    }
    return out;
}

std::vector<double> Thud() {
    return Tone(0.35, [](double t) {
        double env = (1 - std::exp(-t * 2000)) * std::exp(-t * 18);
        return 0.8 * env * std::sin(2 * kPi * (70 - 40 * t) * t);
    });
}
// A small bell: two bright partials, struck and ringing out.
std::vector<double> Ding() {
    return Tone(0.9, [](double t) {
        double env = (1 - std::exp(-t * 1500)) * std::exp(-t * 5);
        return 0.4 * env * (std::sin(2 * kPi * 1318.5 * t) + 0.4 * std::sin(2 * kPi * 3296 * t));
    });
}

// A quick upward sweep with a shimmer on top.
std::vector<double> PowerupActivate() {
    return Tone(0.7, [](double t) {
        double env = (1 - std::exp(-t * 400)) * std::exp(-t * 4.5);
        double phase = 2 * kPi * (440 * t + 700 * t * t);
        return 0.35 * env * (std::sin(phase) + 0.3 * std::sin(2 * phase) + 0.15 * std::sin(2 * kPi * 2093 * t));
    });
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: interface_sounds RESOURCES_DIR\n");
        return 2;
    }
    std::string dir = std::string(argv[1]) + "/Audio/";
    const std::pair<const char*, std::vector<double>> sounds[] = {
        {"Tap", Tap()},
        {"Back", Back()},
        {"Coin", Coin()},
        {"Gong", Gong()},
        {"MatchStarting", MatchStarting()},
        {"BeepLow", Beep(523.25, 0.22)},
        {"BeepHigh", Beep(1046.5, 0.6)},
        {"Engine", EngineLoop()},
        {"Nitro", NoiseSound(2.2, 0.55, 40, 1.2, false, 0.9)},
        {"Tyre", Seamless(NoiseSound(2.0, 0.35, 0, 0, true, 0.7))},
        {"Crash", NoiseSound(0.6, 0.7, 3000, 9, false, 1.6)},
        {"CrashSmall", NoiseSound(0.35, 0.6, 3000, 14, false, 1.2)},
        {"CrashMedium", NoiseSound(0.6, 0.72, 3000, 8, false, 1.6)},
        {"CrashLarge", NoiseSound(1.0, 0.8, 3000, 5, false, 2.0)},
        {"Thud", Thud()},
        {"Wreck", NoiseSound(1.6, 0.85, 1500, 2.8, false, 2.5)},
        {"Ding", Ding()},
        {"PowerupActivate", PowerupActivate()},
    };
    for (const auto& [name, samples] : sounds)
        if (!WriteWav(dir + name + ".wav", samples)) {
            std::fprintf(stderr, "interface_sounds: could not write into %s\n", dir.c_str());
            return 1;
        }
    return 0;
}
