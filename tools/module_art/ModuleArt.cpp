// Writes the art of the stand-alone modules' host scenes: the slot machine's four symbols and its
// motion strip, the gun range's flash, hole and interface pictures under resources/Textures/Modules,
// the flash and hole quads under resources/Scene/Modules, and the sounds of both under
// resources/Audio/Modules.
//
//   module_art <resources folder>
//
// Everything is drawn and synthesised from fixed numbers, so a second run writes the same files.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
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
// Tone uses this both to count samples and to turn a sample number into seconds, so a value that
// differs from the WAV rate would shift pitch and length.
constexpr int kRate = 22050;  // the rate art::Wav writes

// Reports a failure and returns false instead of stopping. Callers collect the result with ok &=,
// which still evaluates the call, so one bad path does not keep the remaining files from being
// written.
bool Save(const Canvas& c, const fs::path& path) {
    if (c.WritePng(path.string())) return true;
    std::cerr << "module_art: cannot write " << path << "\n";
    return false;
}

bool SaveWav(const std::vector<double>& samples, const fs::path& path) {
    // Binary mode matters: in text mode Windows would expand each byte of value 10 inside the
    // samples to two bytes and spoil the file.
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
    // Centred at 64 and reaching 64 each way, the box covers the whole 128 x 128 canvas; the
    // emblem is painted over it afterwards.
    c.Fill(RoundBox({64, 64}, {64, 64}, 0), field);
    c.Fill(shape, emblem);
    return c;
}

Canvas Strip() {
    // Soft horizontal streaks, mostly transparent: the blur of a reel in motion.
    Canvas c(64, 128);
    for (int i = 0; i < 8; ++i) {
        // Centres run 8, 24, up to 120. The last is 8 from the bottom edge as the first is from
        // the top, so the spacing of 16 also holds when the strip repeats vertically.
        const double y = 8 + i * 16;
        c.Fill(RoundBox({32, y}, {30, 2.5}, 2.5), Col{1, 1, 1, 0.35}, 2);
    }
    return c;
}

// Calls f once per sample in rising time order, which the noise and filter closures depend on
// because they change state with each call. The length is cut to whole samples: 0.35 s gives 7717.
std::vector<double> Tone(double seconds, const std::function<double(double)>& f) {
    std::vector<double> s(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < s.size(); ++i) s[i] = f(static_cast<double>(i) / kRate);
    return s;
}

double Noise(size_t& state) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Takes 16 bits from the upper part of the state, since the low bits of such a generator
    // repeat quickly. The range 0..65535 becomes -1..1, as 65535 / 32767.5 - 1 is 1.
    return static_cast<double>((state >> 33) & 0xffff) / 32767.5 - 1;
}

// A square in the x-y plane, centred, facing both ways (front faces -z and +z).
std::string Quad(double half) {
    // Four corners are shared by four triangles. The first two carry normal -z and the last two +z
    // with the opposite winding, so the quad stays visible from both sides when back faces are
    // culled.
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "# Blockbout module mesh, written by tools/module_art\n"
                  "v %.5f %.5f 0\nv %.5f %.5f 0\nv %.5f %.5f 0\nv %.5f %.5f 0\n"
                  "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 -1\nvn 0 0 1\n"
                  "f 1/1/1 3/3/1 2/2/1\nf 1/1/1 4/4/1 3/3/1\nf 1/1/2 2/2/2 3/3/2\nf 1/1/2 3/3/2 4/4/2\n",
                  -half, -half, half, -half, half, half, -half, half);
    return buf;
}

bool SaveText(const std::string& content, const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (out) return true;
    std::cerr << "module_art: cannot write " << path << "\n";
    return false;
}

// A percussive hit: a noise burst through a one-pole filter with a tone under it.
std::vector<double> Hit(double seconds, double decay, double tone, double smooth, size_t seed) {
    double low = 0;
    // low is captured by reference, which works because Tone finishes all samples before Hit
    // returns. The noise state is a copy, so a hit depends on its own seed and not on earlier
    // sounds.
    return Tone(seconds, [=, &low, state = seed](double t) mutable {
        // Moves part of the way towards the new noise value. A smooth near 1 lets the noise
        // through almost unchanged and sounds bright; 0.08 flattens it to a dull thud.
        low += smooth * (Noise(state) - low);
        // low stays within -1..1, so the peak is at most 0.7 * 1.4 = 0.98 and the sum does not
        // exceed full scale.
        return 0.7 * std::exp(-t * decay) * (low + 0.4 * std::sin(2 * kPi * tone * t));
    });
}

bool GunRangeArt(const fs::path& root) {
    const fs::path textures = root / "Textures" / "Modules";
    const fs::path meshes = root / "Scene" / "Modules";
    const fs::path audio = root / "Audio" / "Modules";
    // Makes the mesh folder only. The texture and audio folders must exist already; main creates
    // them before it calls this.
    fs::create_directories(meshes);
    bool ok = true;
    {
        Canvas c(64, 64);
        // The glow fades to zero alpha at the radius of the circle, so the flash has no hard edge.
        c.Fill(Circle({32, 32}, 30), Radial({32, 32}, 30, Col{1, 0.95, 0.7, 1}, Col{1, 0.6, 0.1, 0}));
        c.Fill(Star({32, 32}, 30, 8, 6), Col{1, 0.85, 0.4, 0.8}, 1);
        ok &= Save(c, textures / "Flash.png");
    }
    {
        Canvas c(64, 64);
        c.Fill(Circle({32, 32}, 22), Radial({32, 32}, 22, Col{0, 0, 0, 1}, Col{0.15, 0.12, 0.1, 0.6}), 2);
        c.Fill(Circle({32, 32}, 10), Col{0, 0, 0, 1});
        ok &= Save(c, textures / "Hole.png");
    }
    const Col hud{1, 1, 1, 1};
    {
        // The reload handle: a rounded plate with a downward chevron.
        Canvas c(96, 96);
        c.Fill(RoundBox({48, 48}, {40, 40}, 14), Col{1, 1, 1, 0.5});
        c.Fill(Polygon({{28, 34}, {68, 34}, {48, 64}}), hud);
        ok &= Save(c, textures / "ReloadButton.png");
    }
    {
        Canvas c(64, 96);
        c.Fill(Capsule({32, 10}, {32, 60}, 7), hud);
        c.Fill(Polygon({{12, 58}, {52, 58}, {32, 88}}), hud);
        ok &= Save(c, textures / "ReloadHelp.png");
    }
    {
        // A phone tipped forward.
        Canvas c(96, 96);
        c.Fill(RoundBox({48, 40}, {18, 30}, 5, 30), hud);
        c.Fill(Polygon({{60, 76}, {88, 76}, {74, 92}}), hud);
        ok &= Save(c, textures / "ReloadLookDown.png");
    }
    {
        Canvas c(96, 96);
        c.Fill(Circle({48, 48}, 30), hud);
        c.Fill(Circle({48, 48}, 22), Col{1, 1, 1, 0});
        c.Fill(Subtract(Circle({48, 48}, 30), Circle({48, 48}, 23)), hud);
        c.Fill(Circle({48, 48}, 8), hud);
        ok &= Save(c, textures / "ReloadShoot.png");
    }
    {
        // A target face: rings of red and white.
        Canvas c(128, 128);
        // Radii go 62, 50, 38, 26, 14, largest first, because each smaller disc has to cover the
        // middle of the one before. Even steps are red, so both the rim and the centre are red.
        for (int i = 0; i < 5; ++i)
            c.Fill(Circle({64, 64}, 62 - i * 12), i % 2 ? Rgb(240, 240, 240) : Rgb(200, 30, 30));
        ok &= Save(c, textures / "Target.png");
    }
    ok &= SaveText(Quad(0.005), meshes / "FlashQuad.obj");
    ok &= SaveText(Quad(0.25), meshes / "HoleQuad.obj");

    // One noise state runs through GunFire and then GunReload, so changing the length or order of
    // the first changes the samples of the second.
    size_t noise = 777;
    ok &= SaveWav(Tone(0.35, [&](double t) {
                      return 0.9 * std::exp(-t * 14) * (Noise(noise) * 0.8 + 0.5 * std::sin(2 * kPi * 90 * t));
                  }),
                  audio / "GunFire.wav");
    ok &= SaveWav(Tone(0.5, [&](double t) {
                      // Gives two clicks of 30 ms, starting at 0 and 0.25 s, with silence between.
                      // Noise advances during the clicks only.
                      const bool click = std::fmod(t, 0.25) < 0.03;
                      return click ? 0.6 * Noise(noise) : 0.0;
                  }),
                  audio / "GunReload.wav");
    ok &= SaveWav(Tone(0.06, [](double t) { return 0.5 * std::exp(-t * 90) * std::sin(2 * kPi * 2400 * t); }),
                  audio / "GunNoAmmo.wav");
    struct Impact {
        const char* name;
        double seconds, decay, tone, smooth;
    };
    // decay times seconds sets how quiet the end is: ImpactWood has 30 * 0.2 = 6, leaving about
    // 0.0025 of the level, so the cut at the end is hardly heard.
    const Impact impacts[] = {{"ImpactGlass", 0.4, 9, 3100, 0.9},  {"ImpactWood", 0.2, 30, 220, 0.25},
                              {"ImpactMetal", 0.5, 8, 1250, 0.6},  {"ImpactSmallMetal", 0.3, 14, 2200, 0.7},
                              {"ImpactBody", 0.15, 35, 80, 0.08},  {"ImpactSplat", 0.25, 20, 120, 0.12},
                              {"ImpactSand", 0.3, 18, 60, 0.4},    {"ImpactWall", 0.2, 28, 150, 0.3}};
    size_t seed = 1;
    // The seed follows the position in the table, 7919 for the first entry and 15838 for the
    // second. New entries belong at the end, or the sounds after them change.
    for (const Impact& i : impacts)
        ok &= SaveWav(Hit(i.seconds, i.decay, i.tone, i.smooth, seed++ * 7919), audio / (std::string(i.name) + ".wav"));
    return ok;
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
    // Has to come before the first Save, because opening an output file does not create its
    // folder. Existing folders are left alone, and a failure here throws.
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
                      // Restarts the decay every 0.06 s, which makes nine clicks in half a second,
                      // at 0, 0.06 and so on to 0.48. Each has faded to under a thousandth before
                      // the next.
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
    // The pitch heard is the slope of (440 - 200 t) t, which is 440 - 400 t, so it slides from 440
    // Hz to 200 Hz over 0.6 s, twice as fast as the formula suggests.
    ok &= SaveWav(Tone(0.6, [](double t) { return 0.4 * std::exp(-t * 3) * std::sin(2 * kPi * (440 - 200 * t) * t); }),
                  audio / "SlotLose1.wav");
    ok &= SaveWav(Tone(0.6, [](double t) { return 0.4 * std::exp(-t * 3) * std::sin(2 * kPi * (330 - 150 * t) * t); }),
                  audio / "SlotLose2.wav");
    ok &= SaveWav(Tone(1.2, [](double t) {
                      static const double notes[] = {523.25, 659.25, 783.99, 1046.5};
                      // A new note starts every 0.2 s. The limit of 3 holds the last one from 0.6
                      // s to the end, where t / 0.2 would otherwise index past the four notes.
                      const int i = std::min(3, static_cast<int>(t / 0.2));
                      // Time since the current note began, so the envelope starts afresh with each
                      // note.
                      const double local = t - 0.2 * i;
                      return 0.35 * std::exp(-local * 4) * std::sin(2 * kPi * notes[i] * t);
                  }),
                  audio / "SlotWin.wav");
    // Rises in the same way: the slope is 400 + 1200 t, from 400 Hz up to 1360 Hz at 0.8 s.
    ok &= SaveWav(Tone(0.8, [](double t) { return 0.35 * std::exp(-t * 2) * std::sin(2 * kPi * (400 + 600 * t) * t); }),
                  audio / "SlotFreeGame.wav");
    ok &= GunRangeArt(root);
    // Exit status 1 means at least one file could not be written, while 2 is kept for wrong usage.
    return ok ? 0 : 1;
}
