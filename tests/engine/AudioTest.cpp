/*
 * Plays audio sources on a silent backend that moves on with frame time, and feeds sound file
 * readers with good and damaged bytes. The fixture installs that backend before each test and
 * takes it away afterwards; a test then makes a source, starts it, steps frames and reads back
 * position, gain or number of voices. The clip tests work without the fixture: they build WAV or
 * Ogg data in memory or load a stored file, and expect a clip, a refusal or a reason text. One
 * test swaps in an OpenAL loopback device, where the position follows the samples rendered instead
 * of the frames stepped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "EngineFixture.h"
#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/VorbisHeaders.h"
#include "engine/core/Resources.h"
#include "engine/audio/OpenALBackend.h"

using namespace engine;

namespace {
std::shared_ptr<AudioClip> Tone(float seconds, int channels = 1, int rate = 8000) {
    // The length is given in samples per channel, so one second at the default rate is 8000
    // whatever the channel count.
    auto c = AudioClip::Create("tone", static_cast<int>(seconds * rate), channels, rate);
    // The buffer is interleaved and needs one float per sample and channel.
    std::vector<float> data(static_cast<size_t>(c->samples()) * channels);
    // The integer division gives all channels of one sample the same value. The tone peaks at 0.5,
    // half of full scale.
    for (size_t i = 0; i < data.size(); ++i) data[i] = 0.5f * std::sin(static_cast<float>(i / channels) * 0.3f);
    c->SetData(data, 0);
    return c;
}

class AudioTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Audio takes ownership in the next line; null_ stays a plain pointer for reading voices
        // and gains, and is valid just as long as this backend is installed.
        null_ = new NullAudioBackend();
        Audio::SetBackend(std::unique_ptr<AudioBackend>(null_));
    }
    void TearDown() override {
        EngineTest::TearDown();
        Audio::SetBackend(nullptr);
        // Volume and pause are static, so without this reset they would carry over into the next
        // test.
        AudioListener::volume = 1;
        AudioListener::pause = false;
    }
    AudioSource* Source(std::shared_ptr<AudioClip> clip, bool loop = false) {
        auto* s = GameObject::Create("Speaker")->AddComponent<AudioSource>();
        // Turned off so that sound starts only where a test asks for it.
        s->playOnAwake = false;
        s->clip = std::move(clip);
        s->loop = loop;
        return s;
    }
    NullAudioBackend* null_ = nullptr;
};

// Builds a RIFF file with a format chunk, an odd-sized LIST chunk and the data chunk. Format 1 is
// PCM, 2 is ADPCM and 3 is float.
std::string Wav(int format, int channels, int rate, int bits, const std::string& samples) {
    // WAV numbers are little-endian; each char cast keeps the lowest byte of the shifted value.
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // The byte rate and block size follow from the rest: 22050 Hz, 2 channels and 16 bits give
    // 88200 bytes per second and 4 bytes per block.
    std::string fmt = u16(format) + u16(channels) + u32(rate) + u32(rate * channels * bits / 8) +
                      u16(channels * bits / 8) + u16(bits);
    // The LIST body has 3 bytes, so a pad byte follows that its size leaves out. A reader that
    // forgets the padding would look for "data" one byte too early.
    std::string body = "WAVE" + std::string("fmt ") + u32(16) + fmt + "LIST" + u32(3) + "abc" + std::string(1, '\0') +
                       "data" + u32(static_cast<uint32_t>(samples.size())) + samples;
    return "RIFF" + u32(static_cast<uint32_t>(body.size())) + body;
}
}  // namespace

TEST_F(AudioTest, PlayPositionAdvancesWithFrameTimeAndPitchThenTheClipEnds) {
    AudioSource* s = Source(Tone(1.0f));
    s->Play();
    EXPECT_TRUE(s->isPlaying());
    Frames(5, 0.1f);
    EXPECT_NEAR(s->time(), 0.5f, 1e-4f);
    // At double pitch two frames of 0.1 s move 0.4 s, from 0.5 to 0.9, which is sample 7200 at
    // 8000 Hz. One more such frame would reach 1.1 s, past the end, so playing stops and the
    // position returns to 0.
    s->pitch = 2;
    Frames(2, 0.1f);
    EXPECT_NEAR(s->time(), 0.9f, 1e-4f);
    EXPECT_EQ(s->timeSamples(), 7200);
    Frames(1, 0.1f);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_FLOAT_EQ(s->time(), 0);
}

TEST_F(AudioTest, LoopingWrapsPauseHoldsAndSeekMoves) {
    AudioSource* s = Source(Tone(1.0f), true);
    s->Play();
    // 1.2 s of a 1 s loop wraps to 0.2 s.
    Frames(12, 0.1f);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.2f, 1e-3f);
    // A paused source reports that it is not playing but keeps its position, unlike one that ran
    // to its end.
    s->Pause();
    Frames(3, 0.1f);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.2f, 1e-3f);
    s->UnPause();
    s->SetTime(0.75f);
    Frames(1, 0.1f);
    EXPECT_NEAR(s->time(), 0.85f, 1e-3f);
    s->SetTime(50);  // clamped to the clip
    EXPECT_LE(s->time(), 1.0f);
    s->Stop();
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, OneShotsPlayOverTheClipAndGoWhenDone) {
    AudioSource* s = Source(Tone(2.0f));
    s->volume = 0.5f;
    // A one-shot alone makes the source count as playing, though Play was never called.
    s->PlayOneShot(Tone(0.25f), 0.5f);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(null_->voiceCount(), 1);
    s->Play();
    s->PlayOneShot(Tone(0.25f));
    // The clip and both one-shots have a voice each.
    EXPECT_EQ(null_->voiceCount(), 3);
    // 0.3 s outlasts the one-shots of 0.25 s but not the 2 s clip.
    Frames(3, 0.1f);
    EXPECT_EQ(null_->voiceCount(), 1);  // the one-shots ended; the clip plays on
    EXPECT_TRUE(s->isPlaying());
    s->Stop();
    Frames(1, 0.1f);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, VolumesMuteAndListenerReachTheBackend) {
    AudioSource* s = Source(Tone(2.0f));
    s->volume = 0.8f;
    s->Play();
    AudioListener::volume = 0.25f;
    Frames(1, 0.1f);
    // The listener's volume stays apart from the voice: voice 1 keeps 0.8 and is not scaled down
    // to 0.2.
    EXPECT_FLOAT_EQ(null_->listenerGain(), 0.25f);
    EXPECT_FLOAT_EQ(null_->Gain(1), 0.8f);
    // Muting sends a gain of 0 and leaves the source's own volume alone.
    s->mute = true;
    Frames(1, 0.1f);
    EXPECT_FLOAT_EQ(null_->Gain(1), 0);
    AudioListener::pause = true;
    // Taken while paused, so three more frames must leave exactly this position.
    float t = s->time();
    Frames(3, 0.1f);
    EXPECT_FLOAT_EQ(s->time(), t);
    AudioListener::pause = false;
    Frames(1, 0.1f);
    EXPECT_GT(s->time(), t);
}

TEST_F(AudioTest, PlayOnAwakeStartsWhenEnabledAndDisablingStops) {
    auto* go = GameObject::Create("Music");
    // The object is inactive while the clip and the loop are set, so activating it is what starts
    // the sound.
    go->SetActive(false);
    auto* s = go->AddComponent<AudioSource>();
    s->clip = Tone(1.0f);
    s->loop = true;
    EXPECT_FALSE(s->isPlaying());
    go->SetActive(true);
    EXPECT_TRUE(s->isPlaying());
    go->SetActive(false);
    EXPECT_FALSE(s->isPlaying());
    LogCapture log;
    auto* empty = GameObject::Create("Empty")->AddComponent<AudioSource>();
    // Playing without a clip is answered with a warning, not a crash.
    empty->Play();
    EXPECT_TRUE(log.Contains(LogType::Warning, "without a clip"));
}

TEST(AudioClipData, WavFilesDecodeInEveryCommonEncoding) {
    struct Case {
        const char* what;
        int format, channels, bits;
        std::string data;
        // 8-bit samples are unsigned around 128, so 0xC0 is (192 - 128) / 128 = 0.5. The wider
        // ones are signed and little-endian: bytes 00 C0 are -16384, or -0.5, and 00 00 40 are
        // 4194304 of 8388608, or 0.5.
        float first;  // first sample in -1..1
    } cases[] = {
        {"8-bit", 1, 1, 8, std::string{char(0xC0), char(0x40)}, 0.5f},
        {"16-bit stereo", 1, 2, 16, std::string{char(0x00), char(0xC0), char(0xFF), char(0x3F)}, -0.5f},
        {"24-bit", 1, 1, 24, std::string{char(0x00), char(0x00), char(0x40)}, 0.5f},
        {"float", 3, 1, 32, [] {
             float f = -0.25f;
             std::string s(4, '\0');
             std::memcpy(s.data(), &f, 4);
             return s;
         }(), -0.25f},
    };
    for (auto& c : cases) {
        auto clip = AudioClip::FromWav(Wav(c.format, c.channels, 22050, c.bits, c.data), c.what);
        ASSERT_TRUE(clip) << c.what;
        EXPECT_EQ(clip->channels(), c.channels) << c.what;
        EXPECT_EQ(clip->frequency(), 22050) << c.what;
        std::vector<float> out(1);
        ASSERT_TRUE(clip->GetData(out, 0));
        EXPECT_NEAR(out[0], c.first, 1e-3f) << c.what;
    }
}

TEST(AudioClipData, DamagedFilesAreRefusedOrCutShort) {
    LogCapture log;
    EXPECT_FALSE(AudioClip::FromWav("RIFF", "short"));
    // Each of these files fails in one way: an encoding that is not read, six channels, then a
    // rate of 50 Hz.
    EXPECT_FALSE(AudioClip::FromWav(Wav(2, 1, 22050, 4, "xx"), "adpcm"));
    EXPECT_FALSE(AudioClip::FromWav(Wav(1, 6, 22050, 16, std::string(24, '\0')), "surround"));
    EXPECT_FALSE(AudioClip::FromWav(Wav(1, 1, 50, 16, "ab"), "slow"));
    EXPECT_FALSE(AudioClip::FromOgg("OggS but not really", "ogg"));
    EXPECT_TRUE(log.Contains(LogType::Error, "unsupported WAV encoding"));
    // A data chunk that claims more than the file holds keeps what is there.
    std::string wav = Wav(1, 1, 22050, 16, std::string(10, '\0'));
    // The chunk still claims 10 bytes but 6 are left, which makes three 16-bit mono samples.
    wav.resize(wav.size() - 4);
    auto clip = AudioClip::FromWav(wav, "cut");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->samples(), 3);
    // 2^30 samples in two channels are 2^31 values, one more than a signed 32-bit count can hold.
    EXPECT_FALSE(AudioClip::Create("huge", 1 << 30, 2, 44100));
}

namespace {
// A file of the sound fuzz target's corpus, without its first byte (the target's choice of decoder).
std::string SoundSeed(const std::string& name) {
    std::string bytes;
    EXPECT_TRUE(Resources::ReadFile(std::string(BLOCKBOUT_RESOURCES_DIR) + "/../fuzz/corpus/sound/" + name, bytes));
    // substr(1) on an empty string throws, so a failed read gives back the empty text and the
    // expectation above reports it.
    return bytes.empty() ? bytes : bytes.substr(1);
}

std::string U32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// Bits from the lowest of each byte up, as a Vorbis set-up header is written.
struct BitWriter {
    std::string bytes;
    // 8 means the current byte is full, so the very first bit opens a new one.
    int used = 8;
    BitWriter& Put(uint32_t v, int n) {
        // The bit position lives on between calls, so fields run across byte borders without
        // padding. The test on i also keeps the shift below 32, beyond which it is undefined.
        for (int i = 0; i < n; ++i, ++used) {
            if (used == 8) {
                bytes += '\0';
                used = 0;
            }
            // Fields wider than 32 bits are zero above the value.
            if (i < 32 && ((v >> i) & 1)) bytes.back() = static_cast<char>(bytes.back() | (1 << used));
        }
        return *this;
    }
};

// One Ogg page holding the packets whole (no check sum: neither reader looks at it).
std::string Page(uint8_t flags, const std::vector<std::string>& packets, bool lastOpen = false) {
    std::string lacing, body;
    for (size_t i = 0; i < packets.size(); ++i) {
        size_t n = packets[i].size();
        // A packet's length is written as a run of 255s and a closing smaller value: 300 is 255,
        // 45, and exactly 255 is 255, 0. With lastOpen the closing value is left out, so the last
        // packet counts as going on in a next page.
        for (; n >= 255; n -= 255) lacing += '\xff';
        if (!(lastOpen && i + 1 == packets.size())) lacing += static_cast<char>(n);
        body += packets[i];
    }
    // Magic, version 0, flags, 20 bytes of position, serial, sequence and check sum left at zero,
    // then the number of lacing values. That number is one byte, so a page holds at most 255 of
    // them.
    return "OggS" + std::string(1, '\0') + std::string(1, static_cast<char>(flags)) + std::string(20, '\0') +
           std::string(1, static_cast<char>(lacing.size())) + lacing + body;
}

std::string Comments(uint32_t vendorLength, uint32_t count, const std::string& rest) {
    // The vendor text is always the two bytes "me", whatever length is claimed, which lets a test
    // state a false length.
    return "\x03vorbis" + U32(vendorLength) + "me" + U32(count) + rest;
}

// A set-up header of one codebook: `entries` codes of length 1 in one run, then its lookup.
std::string SetupHeader(uint32_t dims, uint32_t entries, uint32_t lookup) {
    BitWriter w;
    // Count and code length are stored less one, so the zeros stand for one codebook and length 1.
    // The single 1 bit marks the lengths as ordered, that is, given in runs.
    w.Put(0, 8).Put(0x564342, 24).Put(dims, 16).Put(entries, 24).Put(1, 1).Put(0, 5);
    // The run length takes just as many bits as the entry count needs: 4 entries take 3 bits.
    int bits = 0;
    for (uint32_t n = entries; n; n >>= 1) ++bits;
    w.Put(entries, bits).Put(lookup, 4);
    // Minimum, step, value width less one, sequence flag, then the table itself. At 1 bit per
    // value the 64 zero bits cover the small table of 4 entries and 1 dimension.
    if (lookup) w.Put(0, 32).Put(0, 32).Put(0, 4).Put(0, 1).Put(0, 64);
    return "\x05vorbis" + w.bytes;
}
}  // namespace

// A real Ogg Vorbis file (the tap sound encoded) decodes through the bounded frame loop.
TEST(AudioClipData, OggDecodesWhole) {
    auto whole = AudioClip::FromOgg(SoundSeed("Tap.ogg"), "tap");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->channels(), 1);
    EXPECT_GT(whole->samples(), 1000);
    // The headers without the audio page: a clip of no samples.
    auto empty = AudioClip::FromOgg(SoundSeed("Tap.ogg").substr(0, 3533), "headers");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->samples(), 0);
}

// Files that made the decoder read through a null pointer (a comment length near 2^31) and
// leak its set-up buffers (a set-up that breaks off) are refused with a log line.
TEST(AudioClipData, DamagedOggHeadersAreRefusedBeforeTheDecoder) {
    LogCapture log;
    EXPECT_FALSE(AudioClip::FromOgg(SoundSeed("regress-ogg-negative-comment-length.ogg"), "comment"));
    EXPECT_FALSE(AudioClip::FromOgg(SoundSeed("regress-ogg-setup-leak.ogg"), "setup"));
    EXPECT_TRUE(log.Contains(LogType::Error, "Audio clip 'comment': not a readable Ogg Vorbis file"));

    const std::string tap = SoundSeed("Tap.ogg");
    ASSERT_GT(tap.size(), 58u);
    // 27 bytes of page header, one lacing value and the 30-byte identification packet.
    const std::string id = tap.substr(0, 58);  // the identification page
    // A vendor length that matches "me", no comments, and the set framing bit that closes the
    // header.
    const std::string comments = Comments(2, 0, "\x01");
    struct Case {
        const char* what;
        std::string file;
        bool ok;
        const char* why;
    };
    // The bad rows break one thing each, so the word in the last column shows that the intended
    // check refused them. Lookup 2 with 0xffff dimensions and 0xffffff entries would need about
    // 10^12 values, which a 32-bit product could not hold.
    const Case cases[] = {
        {"the real file", tap, true, ""},
        {"a small codebook", id + Page(0, {comments, SetupHeader(1, 1, 0)}), true, ""},
        {"a lookup table within bounds", id + Page(0, {comments, SetupHeader(1, 4, 2)}), true, ""},
        {"vendor length near 2^32", id + Page(0, {Comments(0xfffffff0u, 0, "\x01"), SetupHeader(1, 1, 0)}), false, "vendor"},
        {"vendor length near 2^31", id + Page(0, {Comments(0x7fffffffu, 0, "\x01"), SetupHeader(1, 1, 0)}), false, "vendor"},
        {"more comments than bytes", id + Page(0, {Comments(2, 0x40000000u, "\x01"), SetupHeader(1, 1, 0)}), false, "counts"},
        {"a comment longer than its header", id + Page(0, {Comments(2, 1, U32(0x7ffffff0u) + "\x01"), SetupHeader(1, 1, 0)}),
         false, "comment 0"},
        {"no framing bit", id + Page(0, {Comments(2, 0, "\x00"), SetupHeader(1, 1, 0)}), false, "framing"},
        {"lookup 2 over 2^32 values", id + Page(0, {comments, SetupHeader(0xffff, 0xffffff, 2)}), false, "table"},
        {"lookup 1 vectors past the memory", id + Page(0, {comments, SetupHeader(2, 4000000, 1)}), false, "table"},
        {"a set-up cut at the page's end", id + Page(0, {comments, SetupHeader(1, 1, 0) + std::string(300, '\0')}, true), false,
         "no Ogg page"},
        {"a page body shorter than its lacing", tap.substr(0, 1000), false, "breaks off"},
        {"the comments on a continued page", id + Page(1, {comments, SetupHeader(1, 1, 0)}), false, "continued"},
        {"no identification page", tap.substr(58), false, "identification"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(CheckVorbisHeaders(c.file, why), c.ok) << c.what << ": " << why;
        // An empty text is found in any string, so rows that are accepted put no demand on the
        // reason.
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
    }
}

// The real OpenAL path, mixed into memory instead of a sound card.
TEST_F(AudioTest, OpenALLoopbackPlaysSourcesAndHonoursTheListenerVolume) {
    std::string error;
    auto device = OpenALBackend::OpenLoopback(8000, error);
    if (!device) GTEST_SKIP() << "OpenAL loopback unavailable: " << error;
    // Kept because the next line moves ownership to Audio, and Render is a method of this backend
    // alone.
    OpenALBackend* al = device.get();
    Audio::SetBackend(std::move(device));
    AudioSource* s = Source(Tone(1.0f, 2));
    s->Play();
    Frames(1, 0.1f);
    std::vector<int16_t> mix;
    // 4000 samples at 8000 Hz are half a second, and the position below follows them, not the 0.1
    // s frame.
    ASSERT_TRUE(al->Render(4000, mix));
    int loudest = 0;
    // Widened to int first, since the magnitude of -32768 does not fit 16 bits. A peak of 0.5 is
    // about 16384, well over the limit of 8000.
    for (int16_t v : mix) loudest = std::max(loudest, std::abs(static_cast<int>(v)));
    EXPECT_GT(loudest, 8000);
    EXPECT_NEAR(s->time(), 0.5f, 0.02f);
    EXPECT_TRUE(s->isPlaying());

    AudioListener::volume = 0;
    Frames(1, 0.1f);
    ASSERT_TRUE(al->Render(2000, mix));  // lets the mixer's volume ramp finish
    ASSERT_TRUE(al->Render(1000, mix));
    loudest = 0;
    for (int16_t v : mix) loudest = std::max(loudest, std::abs(static_cast<int>(v)));
    EXPECT_LT(loudest, 100);
    // 7000 of the clip's 8000 samples have been rendered by now. No frame is stepped afterwards,
    // so isPlaying must learn of the end from the backend.
    ASSERT_TRUE(al->Render(8000, mix));  // past the end
    EXPECT_FALSE(s->isPlaying());
}
