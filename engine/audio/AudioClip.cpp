/*
 * Turns WAV or Ogg Vorbis bytes into 16-bit interleaved clips and gives access to their samples as
 * floats. The loader finds a file, reads it whole and picks a decoder by its extension. Both
 * decoders end in Create, which checks the limits and sizes the sample buffer, and then fill that
 * buffer directly. The buffer therefore holds samples times channels values, and the offset checks
 * in SetData and GetData rest on that. Input that can't be used gives a null clip.
 */
#include "engine/audio/AudioClip.h"

// The decoder itself is compiled into Debian's libstb.
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/audio/VorbisHeaders.h"
#include "engine/core/Log.h"

namespace engine {
namespace {
// The top byte is widened to unsigned before its shift, as a value of 0x80 or more would otherwise
// move into the sign bit of an int.
uint32_t U32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Scales by 32767 so that both ends fit: 1.0 gives 32767, -1.0 gives -32767, and louder input is
// cut to these.
int16_t ToPcm(float v) {
    v = std::clamp(v, -1.0f, 1.0f);
    return static_cast<int16_t>(std::lround(v * 32767.0f));
}

// Takes the length as 64 bits and logs the first limit that is broken, so callers just return
// null.
bool SizesOk(const std::string& name, int64_t samples, int channels, int frequency) {
    if (channels < 1 || channels > AudioClip::kMaxChannels) {
        Log::Error("Audio clip '" + name + "': " + std::to_string(channels) + " channels (1 or 2 are supported)");
        return false;
    }
    if (frequency < AudioClip::kMinFrequency || frequency > AudioClip::kMaxFrequency) {
        Log::Error("Audio clip '" + name + "': sample rate " + std::to_string(frequency) + " out of range");
        return false;
    }
    if (samples < 0 || samples > AudioClip::kMaxSamples) {
        Log::Error("Audio clip '" + name + "': length " + std::to_string(samples) + " samples out of range");
        return false;
    }
    return true;
}
}  // namespace

std::shared_ptr<AudioClip> AudioClip::Create(const std::string& name, int lengthSamples, int channels, int frequency) {
    if (!SizesOk(name, lengthSamples, channels, frequency)) return nullptr;
    auto c = std::make_shared<AudioClip>();
    c->name = name;
    c->samples_ = lengthSamples;
    c->channels_ = channels;
    c->frequency_ = frequency;
    // The length is widened before the multiplication, so the product is not formed in int.
    c->pcm_.assign(static_cast<size_t>(lengthSamples) * channels, 0);
    return c;
}

// The offset counts samples per channel while data holds interleaved values: offset 100 in a
// stereo clip starts at index 200. Data that doesn't fit is refused whole, with nothing written.
bool AudioClip::SetData(const std::vector<float>& data, int offsetSamples) {
    // A negative offset is raised to 0 here because it would wrap to a huge size_t; the next check
    // still refuses it.
    const size_t start = static_cast<size_t>(std::max(0, offsetSamples)) * channels_;
    if (offsetSamples < 0 || start + data.size() > pcm_.size()) {
        Log::Error("Audio clip '" + name + "': SetData past the end of the clip");
        return false;
    }
    for (size_t i = 0; i < data.size(); ++i) pcm_[start + i] = ToPcm(data[i]);
    // Lets a holder of a copy see that the samples have changed.
    ++version_;
    return true;
}

// The size of data on entry says how many values to read. Dividing by 32768 keeps -32768 at
// exactly -1, so a 1.0 stored through SetData reads back as about 0.99997.
bool AudioClip::GetData(std::vector<float>& data, int offsetSamples) const {
    const size_t start = static_cast<size_t>(std::max(0, offsetSamples)) * channels_;
    if (offsetSamples < 0 || start + data.size() > pcm_.size()) return false;
    for (size_t i = 0; i < data.size(); ++i) data[i] = pcm_[start + i] / 32768.0f;
    return true;
}

// Walks the chunks until the data chunk, then converts its samples. The format chunk has to come
// first: if data is met before it, format is still 0 and the file is refused.
std::shared_ptr<AudioClip> AudioClip::FromWav(const std::string& bytes, const std::string& name) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    if (n < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) {
        Log::Error("Audio clip '" + name + "': not a WAV file");
        return nullptr;
    }
    int format = 0, channels = 0, rate = 0, bits = 0, blockAlign = 0;
    const unsigned char* data = nullptr;
    size_t dataSize = 0;
    size_t pos = 12;
    while (pos + 8 <= n) {
        const unsigned char* chunk = p + pos;
        size_t size = U32(chunk + 4);
        size_t body = pos + 8;
        size_t avail = n - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || size > avail) break;
            format = U16(chunk + 8);
            channels = U16(chunk + 10);
            // Capped so the cast to int can't turn negative; Create then refuses such a rate.
            rate = static_cast<int>(std::min<uint32_t>(U32(chunk + 12), 0x7fffffff));
            blockAlign = U16(chunk + 20);
            bits = U16(chunk + 22);
            // The sub-format starts 24 bytes into the chunk body, and its first two bytes hold the
            // plain format code, hence the need for 26 bytes.
            if (format == 0xFFFE && size >= 26) format = U16(chunk + 8 + 24);  // extensible: sub-format
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = p + body;
            dataSize = std::min(size, avail);  // a cut-off file keeps what it has
            break;
        }
        if (size > avail) break;
        // Chunks are padded to an even length, so a body of 5 bytes moves the position on by 6.
        pos = body + size + (size & 1);
    }
    if (!data || format == 0) {
        Log::Error("Audio clip '" + name + "': WAV file without format or data");
        return nullptr;
    }
    const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool flt = format == 3 && bits == 32;
    if (!pcm && !flt) {
        Log::Error("Audio clip '" + name + "': unsupported WAV encoding " + std::to_string(format) + "/" +
                   std::to_string(bits) + " bits");
        return nullptr;
    }
    const int bytesPer = bits / 8;
    // This also keeps blockAlign above zero for the division below, and makes steps of bytesPer
    // cover each frame without gaps.
    if (channels < 1 || blockAlign != bytesPer * channels) {
        Log::Error("Audio clip '" + name + "': inconsistent WAV format");
        return nullptr;
    }
    const int64_t frames = static_cast<int64_t>(dataSize / static_cast<size_t>(blockAlign));
    // A length over the limit is capped at one past it, which fits an int and still makes Create
    // refuse the clip.
    auto clip = Create(name, static_cast<int>(std::min<int64_t>(frames, kMaxSamples + 1)), channels, rate);
    if (!clip) return nullptr;
    auto& out = clip->pcm_;
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char* s = data + i * bytesPer;
        float v = 0;
        switch (bits) {
            // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -1 and 255 about
            // 0.992.
            case 8: v = (static_cast<int>(s[0]) - 128) / 128.0f; break;
            // Already in the clip's own format, so the value is stored as it is and the float
            // conversion at the end is skipped.
            case 16: out[i] = static_cast<int16_t>(U16(s)); continue;
            case 24: {
                int32_t x = s[0] | (s[1] << 8) | (s[2] << 16);
                // Copies the sign bit of the 24-bit value upwards: 0xFFFFFF becomes -1 rather than
                // 16777215.
                if (x & 0x800000) x |= ~0xffffff;
                v = x / 8388608.0f;
                break;
            }
            case 32:
                if (flt) {
                    uint32_t u = U32(s);
                    std::memcpy(&v, &u, 4);
                    // Clamping in ToPcm would let a NaN through to the rounding, so it is replaced
                    // by silence first.
                    if (!std::isfinite(v)) v = 0;
                } else {
                    v = static_cast<float>(static_cast<int32_t>(U32(s)) / 2147483648.0);
                }
                break;
        }
        out[i] = ToPcm(v);
    }
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromOgg(const std::string& bytes, const std::string& name) {
    // The decoder takes the length as an int.
    if (bytes.size() > 0x7fffffff) return nullptr;
    std::string why;
    if (!CheckVorbisHeaders(bytes, why)) {
        Log::Error("Audio clip '" + name + "': not a readable Ogg Vorbis file (" + why + ")");
        return nullptr;
    }
    // The decoder works in memory of ours, so a set-up it gives up on leaks nothing and none
    // can ask for more than this.
    std::unique_ptr<char[]> memory(new char[kVorbisDecoderMemory]);
    // The decoder's state lives in this block, so v has to be closed before memory is released at
    // the end of the function.
    stb_vorbis_alloc alloc{memory.get(), static_cast<int>(kVorbisDecoderMemory)};
    int error = 0;
    stb_vorbis* v = stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                           static_cast<int>(bytes.size()), &error, &alloc);
    if (!v) {
        Log::Error("Audio clip '" + name + "': not a readable Ogg Vorbis file");
        return nullptr;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(v);
    const int channels = info.channels;
    // Checked before decoding, since the frame buffer and the divisions below depend on a channel
    // count of 1 or 2.
    if (channels < 1 || channels > kMaxChannels || static_cast<int>(info.sample_rate) < kMinFrequency ||
        info.sample_rate > static_cast<unsigned>(kMaxFrequency)) {
        stb_vorbis_close(v);
        Log::Error("Audio clip '" + name + "': " + std::to_string(channels) + " channels at " +
                   std::to_string(info.sample_rate) + " Hz is out of range");
        return nullptr;
    }
    // Silence compresses to almost nothing, so the length is bounded here, not by the file's size.
    std::vector<int16_t> pcm;
    // A Vorbis block has at most 8192 samples and a frame yields up to half of that per channel,
    // so 4096 holds any frame.
    std::vector<short> frame(static_cast<size_t>(channels) * 4096);
    for (;;) {
        // The capacity is given in shorts over both channels, but n comes back per channel; 0
        // marks the end.
        int n = stb_vorbis_get_frame_short_interleaved(v, channels, frame.data(), static_cast<int>(frame.size()));
        if (n <= 0) break;
        if (static_cast<int64_t>(pcm.size() / channels) + n > kMaxSamples) {
            stb_vorbis_close(v);
            Log::Error("Audio clip '" + name + "': longer than " + std::to_string(kMaxSamples) + " samples");
            return nullptr;
        }
        pcm.insert(pcm.end(), frame.begin(), frame.begin() + static_cast<ptrdiff_t>(n) * channels);
    }
    stb_vorbis_close(v);
    auto clip = Create(name, static_cast<int>(pcm.size() / channels), channels, static_cast<int>(info.sample_rate));
    // A file of headers alone is a clip of no samples (and no buffer to copy into).
    if (clip && !pcm.empty()) std::memcpy(clip->pcm_.data(), pcm.data(), clip->pcm_.size() * sizeof(int16_t));
    return clip;
}

std::shared_ptr<AudioClip> ResourceLoader<AudioClip>::Load(const std::string& path) {
    auto full = Resources::Locate(path, {".wav", ".ogg"});
    if (!full) return nullptr;
    std::string bytes;
    if (!Resources::ReadFile(*full, bytes)) return nullptr;
    std::string name = std::filesystem::path(path).filename().string();
    // The extension is taken from the located file, because path itself may come without one.
    bool ogg = full->size() >= 4 && full->compare(full->size() - 4, 4, ".ogg") == 0;
    auto clip = ogg ? AudioClip::FromOgg(bytes, name) : AudioClip::FromWav(bytes, name);
    if (clip) clip->resourcePath = path;
    return clip;
}

}  // namespace engine
