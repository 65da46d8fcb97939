// Writes the art of the stand-alone modules' host scenes: the slot machine's four symbols and its
// motion strip under resources/Textures/Modules, and its sounds under resources/Audio/Modules.
//
//   module_art <resources folder>
//
// Everything is drawn and synthesised from fixed numbers, so a second run writes the same files.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "../scene_art/Music.h"
#include "../scene_art/Raster.h"

namespace fs = std::filesystem;
using namespace art;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 22050;  // the rate art::Wav writes

bool Save(const Canvas& c, const fs::path& path) {
    if (c.WritePng(path.string())) return true;
    std::cerr << "module_art: cannot write " << path << "\n";
    return false;
}

bool SaveWav(const std::vector<double>& samples, const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    const std::string bytes = Wav(samples);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out) return true;
    std::cerr << "module_art: cannot write " << path << "\n";
    return false;
}

// A symbol: a field of one colour with a lighter emblem, so a reel reads as that colour.
Canvas Symbol(Col field, Col emblem, const Sdf& shape) {
    Canvas c(128, 128);
    c.Fill(RoundBox({64, 64}, {64, 64}, 0), field);
    c.Fill(shape, emblem);
    return c;
}

Canvas Strip() {
    // Soft horizontal streaks, mostly transparent: the blur of a reel in motion.
    Canvas c(64, 128);
    for (int i = 0; i < 8; ++i) {
        const double y = 8 + i * 16;
        c.Fill(RoundBox({32, y}, {30, 2.5}, 2.5), Col{1, 1, 1, 0.35}, 2);
    }
    return c;
}

std::vector<double> Tone(double seconds, const std::function<double(double)>& f) {
    std::vector<double> s(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < s.size(); ++i) s[i] = f(static_cast<double>(i) / kRate);
    return s;
}

double Noise(size_t& state) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>((state >> 33) & 0xffff) / 32767.5 - 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: module_art <resources folder>\n";
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path textures = root / "Textures" / "Modules";
    const fs::path audio = root / "Audio" / "Modules";
    fs::create_directories(textures);
    fs::create_directories(audio);
    bool ok = true;

    // The four symbols; the first three are the ones the machine favours.
    ok &= Save(Symbol(Rgb(200, 30, 40), Rgb(255, 150, 150), Union(Circle({46, 80}, 20), Circle({82, 80}, 20))),
               textures / "Cherry.png");
    ok &= Save(Symbol(Rgb(230, 180, 20), Rgb(255, 240, 160),
                      Union(Ellipse({64, 60}, 30, 34), RoundBox({64, 92}, {36, 6}, 3))),
               textures / "Bell.png");
    ok &= Save(Symbol(Rgb(30, 80, 210), Rgb(160, 200, 255),
                      Union(RoundBox({64, 30}, {34, 8}, 3), Capsule({92, 34}, {52, 102}, 9))),
               textures / "Seven.png");
    ok &= Save(Symbol(Rgb(30, 160, 60), Rgb(170, 240, 180), RoundBox({64, 64}, {44, 16}, 4)),
               textures / "Bar.png");
    ok &= Save(Strip(), textures / "SlotStrip.png");

    size_t noise = 12345;
    // Lever: a ratchet of clicks.
    ok &= SaveWav(Tone(0.5, [&](double t) {
                      const double k = std::fmod(t, 0.06);
                      return 0.5 * std::exp(-k * 120) * Noise(noise);
                  }),
                  audio / "SlotLever.wav");
    ok &= SaveWav(Tone(0.08, [](double t) { return 0.5 * std::exp(-t * 60) * std::sin(2 * kPi * 1800 * t); }),
                  audio / "SlotButton1.wav");
    ok &= SaveWav(Tone(0.08, [](double t) { return 0.5 * std::exp(-t * 60) * std::sin(2 * kPi * 1500 * t); }),
                  audio / "SlotButton2.wav");
    ok &= SaveWav(Tone(0.15, [&](double t) {
                      return 0.6 * std::exp(-t * 40) * (std::sin(2 * kPi * 110 * t) + 0.3 * Noise(noise));
                  }),
                  audio / "SlotRollStop.wav");
    ok &= SaveWav(Tone(0.6, [](double t) { return 0.4 * std::exp(-t * 3) * std::sin(2 * kPi * (440 - 200 * t) * t); }),
                  audio / "SlotLose1.wav");
    ok &= SaveWav(Tone(0.6, [](double t) { return 0.4 * std::exp(-t * 3) * std::sin(2 * kPi * (330 - 150 * t) * t); }),
                  audio / "SlotLose2.wav");
    ok &= SaveWav(Tone(1.2, [](double t) {
                      static const double notes[] = {523.25, 659.25, 783.99, 1046.5};
                      const int i = std::min(3, static_cast<int>(t / 0.2));
                      const double local = t - 0.2 * i;
                      return 0.35 * std::exp(-local * 4) * std::sin(2 * kPi * notes[i] * t);
                  }),
                  audio / "SlotWin.wav");
    ok &= SaveWav(Tone(0.8, [](double t) { return 0.35 * std::exp(-t * 2) * std::sin(2 * kPi * (400 + 600 * t) * t); }),
                  audio / "SlotFreeGame.wav");
    return ok ? 0 : 1;
}
