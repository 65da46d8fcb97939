#include "engine/audio/VorbisHeaders.h"

#include <cmath>
#include <cstdint>

namespace engine {
namespace {

constexpr uint8_t kContinued = 1, kFirstPage = 2, kLastPage = 4;

uint32_t U32(std::string_view s, size_t at) {
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])); };
    return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}

// One page of the Ogg stream: its flags, its lacing values and its body.
struct Page {
    uint8_t flags = 0;
    std::string_view lacing, body;
};

// Pages one after another from the start of the file, each whole.
struct Pages {
    std::string_view file;
    size_t pos = 0;

    bool Next(Page& p, std::string& why) {
        const std::string_view rest = file.substr(pos);
        if (rest.size() < 27 || rest.substr(0, 4) != "OggS" || rest[4] != 0) {
            why = "no Ogg page at byte " + std::to_string(pos);
            return false;
        }
        const size_t count = static_cast<unsigned char>(rest[26]);
        if (count == 0 || rest.size() - 27 < count) {
            why = "the page at byte " + std::to_string(pos) + " has a broken segment table";
            return false;
        }
        p.flags = static_cast<uint8_t>(rest[5]);
        p.lacing = rest.substr(27, count);
        size_t length = 0;
        for (char c : p.lacing) length += static_cast<unsigned char>(c);
        if (rest.size() - 27 - count < length) {
            why = "the page at byte " + std::to_string(pos) + " breaks off";
            return false;
        }
        p.body = rest.substr(27 + count, length);
        pos += 27 + count + length;
        return true;
    }
};

// Packets after the first page, joined from their segments the way the decoder joins them:
// a packet ends at a segment shorter than 255 bytes, one that goes on to the next page needs
// that page's continued flag, and a packet that starts on a new page must not have it.
struct Packets {
    Pages pages;
    Page page;
    size_t segment = 0, offset = 0;
    bool pageOpen = false;

    bool Next(std::string& out, std::string& why) {
        out.clear();
        bool first = true;
        for (;;) {
            if (!pageOpen) {
                if (!pages.Next(page, why)) return false;
                const bool continued = (page.flags & kContinued) != 0;
                if (continued == first) {
                    why = first ? "a header packet starts on a continued page" : "a header packet is cut between pages";
                    return false;
                }
                pageOpen = true;
                segment = offset = 0;
            }
            first = false;
            const size_t length = static_cast<unsigned char>(page.lacing[segment++]);
            out.append(page.body.substr(offset, length));
            offset += length;
            if (segment == page.lacing.size()) pageOpen = false;
            if (length < 255) return true;
        }
    }
};

// The packet's bits from the lowest of each byte up, as the Vorbis set-up is written.
struct Bits {
    std::string_view data;
    uint64_t at = 0;  // bits read

    uint64_t Left() const { return data.size() * 8 - at; }
    bool Read(int n, uint32_t& v) {
        if (static_cast<uint64_t>(n) > Left()) return false;
        v = 0;
        for (int i = 0; i < n; ++i, ++at)
            v |= static_cast<uint32_t>((static_cast<unsigned char>(data[at / 8]) >> (at % 8)) & 1) << i;
        return true;
    }
    bool Skip(uint64_t n) {
        if (n > Left()) return false;
        at += n;
        return true;
    }
};

// Bits of n, 0 for 0.
int BitLength(uint32_t n) {
    int b = 0;
    while (n) {
        ++b;
        n >>= 1;
    }
    return b;
}

// A double to int as the processor converts it: out of range (or not a number) gives INT_MIN.
int ToInt(double v) {
    return v >= -2147483648.0 && v < 2147483648.0 ? static_cast<int>(v) : INT32_MIN;
}

// The decoder's count of values in a lookup-1 codebook, computed its way (single precision,
// the processor's conversions), so that this check and the decoder agree on where the next
// codebook starts; -1 when the count is not consistent.
int Lookup1Values(int entries, int dims) {
    const float root = static_cast<float>(std::log(static_cast<double>(static_cast<float>(entries)))) / static_cast<float>(dims);
    int r = ToInt(std::floor(std::exp(static_cast<double>(root))));
    auto power = [dims](int base) { return std::pow(static_cast<double>(static_cast<float>(base)), static_cast<double>(dims)); };
    if (ToInt(std::floor(power(r + 1))) <= entries) ++r;
    if (power(r + 1) <= entries) return -1;
    if (ToInt(std::floor(power(r))) > entries) return -1;
    return r;
}

bool HasVorbisSignature(const std::string& packet, char type) {
    return packet.size() >= 7 && packet[0] == type && packet.compare(1, 6, "vorbis") == 0;
}

bool CheckComments(const std::string& packet, std::string& why) {
    if (!HasVorbisSignature(packet, 3)) {
        why = "the second packet is not a Vorbis comment header";
        return false;
    }
    size_t at = 7;
    // Every length must fit in what is left of the packet.
    auto length = [&](uint64_t& n) {
        if (packet.size() - at < 4) return false;
        n = U32(packet, at);
        at += 4;
        return n <= packet.size() - at;
    };
    uint64_t n = 0;
    if (!length(n)) {
        why = "the vendor text is longer than its header";
        return false;
    }
    at += n;
    uint64_t comments = 0;
    if (packet.size() - at < 4) {
        why = "the comment header breaks off";
        return false;
    }
    comments = U32(packet, at);
    at += 4;
    if (comments > (packet.size() - at) / 4) {
        why = "the comment header counts more comments than it holds";
        return false;
    }
    for (uint64_t i = 0; i < comments; ++i) {
        if (!length(n)) {
            why = "comment " + std::to_string(i) + " is longer than its header";
            return false;
        }
        at += n;
    }
    if (at >= packet.size() || !(packet[at] & 1)) {
        why = "the comment header has no framing bit";
        return false;
    }
    return true;
}

bool CheckCodebook(Bits& bits, int index, std::string& why) {
    const std::string at = "codebook " + std::to_string(index);
    auto cut = [&] {
        why = at + " breaks off";
        return false;
    };
    uint32_t sync = 0, dims = 0, entries = 0, ordered = 0, sparse = 0;
    if (!bits.Read(24, sync) || !bits.Read(16, dims) || !bits.Read(24, entries) || !bits.Read(1, ordered)) return cut();
    if (sync != 0x564342) {
        why = at + " has no codebook sync pattern";
        return false;
    }
    if (!ordered && !bits.Read(1, sparse)) return cut();
    if (dims == 0 && entries != 0) {
        why = at + " has entries of no dimension";
        return false;
    }
    if (ordered) {
        uint32_t current = 0, length = 0, n = 0;
        if (!bits.Read(5, length)) return cut();
        ++length;
        while (current < entries) {
            if (!bits.Read(BitLength(entries - current), n)) return cut();
            if (length >= 32 || n > entries - current) {
                why = at + " has a bad run of code lengths";
                return false;
            }
            current += n;
            ++length;
        }
    } else {
        for (uint32_t j = 0; j < entries; ++j) {
            uint32_t present = 1, length = 0;
            if (sparse && !bits.Read(1, present)) return cut();
            if (present && !bits.Read(5, length)) return cut();
        }
    }
    uint32_t lookup = 0;
    if (!bits.Read(4, lookup)) return cut();
    if (lookup > 2) {
        why = at + " has lookup type " + std::to_string(lookup);
        return false;
    }
    if (lookup == 0) return true;
    uint32_t minimum = 0, delta = 0, valueBits = 0, sequence = 0;
    if (!bits.Read(32, minimum) || !bits.Read(32, delta) || !bits.Read(4, valueBits) || !bits.Read(1, sequence))
        return cut();
    ++valueBits;
    // The decoder's tables of this book: its values, and for lookup 1 every entry's vector.
    const uint64_t vectors = uint64_t{entries} * dims;
    if (vectors == 0) {
        why = at + " has a lookup table of no values";
        return false;
    }
    uint64_t values = 0;
    if (lookup == 1) {
        const int v = Lookup1Values(static_cast<int>(entries), static_cast<int>(dims));
        if (v <= 0) {
            why = at + " has no consistent value count";
            return false;
        }
        values = static_cast<uint64_t>(v);
    } else {
        values = vectors;
    }
    const uint64_t table = 4 * (lookup == 1 ? vectors : values);
    if (values == 0 || table > kVorbisDecoderMemory) {
        why = at + " needs a table of " + std::to_string(table) + " bytes";
        return false;
    }
    if (!bits.Skip(values * valueBits)) return cut();
    return true;
}

bool CheckSetup(const std::string& packet, std::string& why) {
    if (!HasVorbisSignature(packet, 5)) {
        why = "the third packet is not a Vorbis set-up header";
        return false;
    }
    Bits bits{std::string_view(packet).substr(7)};
    uint32_t count = 0;
    if (!bits.Read(8, count)) {
        why = "the set-up header is empty";
        return false;
    }
    for (uint32_t i = 0; i <= count; ++i)
        if (!CheckCodebook(bits, static_cast<int>(i), why)) return false;
    // What follows the codebooks (floors, residues, mappings, modes) has sizes the decoder
    // bounds itself, within kVorbisDecoderMemory.
    return true;
}

}  // namespace

bool CheckVorbisHeaders(std::string_view file, std::string& why) {
    Pages pages{file};
    Page first;
    if (!pages.Next(first, why)) return false;
    if ((first.flags & (kFirstPage | kLastPage | kContinued)) != kFirstPage || first.lacing.size() != 1 ||
        first.body.size() != 30 || !HasVorbisSignature(std::string(first.body), 1)) {
        why = "the first page is not a Vorbis identification header";
        return false;
    }
    Packets packets;
    packets.pages = pages;
    std::string packet;
    if (!packets.Next(packet, why) || !CheckComments(packet, why)) return false;
    if (!packets.Next(packet, why) || !CheckSetup(packet, why)) return false;
    return true;
}

}  // namespace engine
