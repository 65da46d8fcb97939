#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "EngineFixture.h"
#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Resources.h"
#include "engine/audio/OpenALBackend.h"

using namespace engine;

namespace {
std::shared_ptr<AudioClip> Tone(float seconds, int channels = 1, int rate = 8000) {
    auto c = AudioClip::Create("tone", static_cast<int>(seconds * rate), channels, rate);
    std::vector<float> data(static_cast<size_t>(c->samples()) * channels);
    for (size_t i = 0; i < data.size(); ++i) data[i] = 0.5f * std::sin(static_cast<float>(i / channels) * 0.3f);
    c->SetData(data, 0);
    return c;
}

class AudioTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        null_ = new NullAudioBackend();
        Audio::SetBackend(std::unique_ptr<AudioBackend>(null_));
    }
    void TearDown() override {
        EngineTest::TearDown();
        Audio::SetBackend(nullptr);
        AudioListener::volume = 1;
        AudioListener::pause = false;
    }
    AudioSource* Source(std::shared_ptr<AudioClip> clip, bool loop = false) {
        auto* s = GameObject::Create("Speaker")->AddComponent<AudioSource>();
        s->playOnAwake = false;
        s->clip = std::move(clip);
        s->loop = loop;
        return s;
    }
    NullAudioBackend* null_ = nullptr;
};

std::string Wav(int format, int channels, int rate, int bits, const std::string& samples) {
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string fmt = u16(format) + u16(channels) + u32(rate) + u32(rate * channels * bits / 8) +
                      u16(channels * bits / 8) + u16(bits);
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
    Frames(12, 0.1f);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.2f, 1e-3f);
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
    s->PlayOneShot(Tone(0.25f), 0.5f);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(null_->voiceCount(), 1);
    s->Play();
    s->PlayOneShot(Tone(0.25f));
    EXPECT_EQ(null_->voiceCount(), 3);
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
    EXPECT_FLOAT_EQ(null_->listenerGain(), 0.25f);
    EXPECT_FLOAT_EQ(null_->Gain(1), 0.8f);
    s->mute = true;
    Frames(1, 0.1f);
    EXPECT_FLOAT_EQ(null_->Gain(1), 0);
    AudioListener::pause = true;
    float t = s->time();
    Frames(3, 0.1f);
    EXPECT_FLOAT_EQ(s->time(), t);
    AudioListener::pause = false;
    Frames(1, 0.1f);
    EXPECT_GT(s->time(), t);
}

TEST_F(AudioTest, PlayOnAwakeStartsWhenEnabledAndDisablingStops) {
    auto* go = GameObject::Create("Music");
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
    empty->Play();
    EXPECT_TRUE(log.Contains(LogType::Warning, "without a clip"));
}

TEST(AudioClipData, WavFilesDecodeInEveryCommonEncoding) {
    struct Case {
        const char* what;
        int format, channels, bits;
        std::string data;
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
    EXPECT_FALSE(AudioClip::FromWav(Wav(2, 1, 22050, 4, "xx"), "adpcm"));
    EXPECT_FALSE(AudioClip::FromWav(Wav(1, 6, 22050, 16, std::string(24, '\0')), "surround"));
    EXPECT_FALSE(AudioClip::FromWav(Wav(1, 1, 50, 16, "ab"), "slow"));
    EXPECT_FALSE(AudioClip::FromOgg("OggS but not really", "ogg"));
    EXPECT_TRUE(log.Contains(LogType::Error, "unsupported WAV encoding"));
    // A data chunk that claims more than the file holds keeps what is there.
    std::string wav = Wav(1, 1, 22050, 16, std::string(10, '\0'));
    wav.resize(wav.size() - 4);
    auto clip = AudioClip::FromWav(wav, "cut");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->samples(), 3);
    EXPECT_FALSE(AudioClip::Create("huge", 1 << 30, 2, 44100));
}

// A real Ogg Vorbis file (the tap sound encoded) decodes through the bounded frame loop.
TEST(AudioClipData, OggDecodesWhole) {
    std::string ogg;
    ASSERT_TRUE(Resources::ReadFile(std::string(BLOCKBOUT_RESOURCES_DIR) + "/../fuzz/known/Tap.ogg", ogg));
    ogg.erase(0, 1);  // the sound fuzz target's choice of decoder
    auto whole = AudioClip::FromOgg(ogg, "tap");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->channels(), 1);
    EXPECT_GT(whole->samples(), 1000);
}

// The real OpenAL path, mixed into memory instead of a sound card.
TEST_F(AudioTest, OpenALLoopbackPlaysSourcesAndHonoursTheListenerVolume) {
    std::string error;
    auto device = OpenALBackend::OpenLoopback(8000, error);
    if (!device) GTEST_SKIP() << "OpenAL loopback unavailable: " << error;
    OpenALBackend* al = device.get();
    Audio::SetBackend(std::move(device));
    AudioSource* s = Source(Tone(1.0f, 2));
    s->Play();
    Frames(1, 0.1f);
    std::vector<int16_t> mix;
    ASSERT_TRUE(al->Render(4000, mix));
    int loudest = 0;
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
    ASSERT_TRUE(al->Render(8000, mix));  // past the end
    EXPECT_FALSE(s->isPlaying());
}
