// Writes the interface sounds (a tap, a back blip and a coin) as 16-bit mono WAV files. Deterministic:
// the same program writes the same bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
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
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: interface_sounds RESOURCES_DIR\n");
        return 2;
    }
    std::string dir = std::string(argv[1]) + "/Audio/";
    if (!WriteWav(dir + "Tap.wav", Tap()) || !WriteWav(dir + "Back.wav", Back()) || !WriteWav(dir + "Coin.wav", Coin())) {
        std::fprintf(stderr, "interface_sounds: could not write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
