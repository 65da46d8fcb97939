/*
 * Keeps a table of text values in memory and moves it whole to and from one of two checksummed
 * files. Getters and setters first pass through VerifySaver, which calls Open while saverState is
 * 0; Open fills the table through ReadFile, trying the main file and then the backup. Setters
 * change only the table and set saverState to 2; Save builds the text and hands it to
 * WriteDurably. ReadFile must mirror Save step by step, or the checksums differ. The state is
 * static and has no lock, so calls must not overlap between threads.
 */
#include "framework/Saver.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/core/Text.h"
#include "engine/platform/Application.h"

using namespace engine;

namespace {

using F = Saver::Format;

// The one key whose value never goes to the log.
constexpr const char* kSecretKey = "Secret";

// Keeps the low 32 bits, so a count of 4294967301 becomes 5.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Goes through unsigned because signed overflow is undefined in C++: 2147483647 + 1 gives
// -2147483648 here.
int32_t AddWrap(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

int32_t MulWrap(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

// entryTerm is n * EntryFactor for the writer and pieces * EntryFactor / 2 for the reader.
int32_t Checksum(int32_t sum, int32_t entryTerm, int32_t length) {
    int32_t a = MulWrap(sum, F::SumFactor);
    // Both callers must arrive at the same entryTerm: two entries give 2 * 6 = 12 in the writer,
    // and their four pieces give 4 * 3 = 12 in the reader.
    int32_t b = MulWrap(AddWrap(entryTerm, F::EntryAddend), AddWrap(length, F::LengthAddend));
    return AddWrap(AddWrap(a, b), F::Addend);
}

// A value enters the checksum through its first UTF-16 unit as stored, so both sides must pass the
// escaped text, not the plain one.
int32_t FirstCode(const std::string& content) { return static_cast<int32_t>(text::Utf16At(content, 0)); }

const char* Flag(bool b) { return b ? "True" : "False"; }

void Trace(const std::string& content) {
    if (Saver::ShowDebug > 0) Log::Info(content);
}

// A key that would break the file: control characters cannot be told apart from the scramble's
// stand-in or the line structure.
bool StorableKey(const std::string& key) {
    // The unsigned type matters: where char is signed, the UTF-8 bytes from 0x80 up would be
    // negative and fail the test below.
    for (unsigned char c : key)
        if (c < 0x20) return false;
    return true;
}

// The file's content for the log, with the value after any "Secret" key hidden, on every line and
// whatever the pairing of pieces.
std::string Redacted(const std::string& content) {
    std::string out;
    size_t start = 0;
    while (start <= content.size()) {
        // A CR LF pair counts as two breaks with an empty line between them, so both characters
        // come out unchanged.
        size_t end = content.find_first_of("\r\n", start);
        std::string line = content.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::vector<std::string> pieces = text::Split(line, F::Separator);
        // Tests each piece that has a successor, not every second one, so a lost or extra
        // separator cannot shift the secret value out of reach.
        for (size_t i = 0; i + 1 < pieces.size(); ++i)
            if (Saver::defuscate(pieces[i]) == kSecretKey) pieces[i + 1] = "<hidden>";
        out += text::Join(pieces, std::string(1, F::Separator));
        if (end == std::string::npos) break;
        out += content[end];
        start = end + 1;
    }
    return out;
}

// Open tells these apart: Missing means there is nothing to keep aside, and when only the backup
// is opened, just BadBody and BadChecksum still mark the store as open.
enum class ReadResult { Loaded, Missing, Unreadable, BadNumber, BadBody, BadChecksum };

// Splits off the first line (any line ending) from `pos`.
std::string NextLine(const std::string& content, size_t& pos) {
    size_t end = content.find_first_of("\r\n", pos);
    std::string line = content.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (end == std::string::npos) {
        // Leaves pos at the end, a valid start for substr, so a further call returns an empty line
        // instead of throwing.
        pos = content.size();
    } else {
        pos = end + 1;
        // CR LF is one line ending: for "12\r\nab" the first call returns "12" and leaves pos at
        // 4.
        if (content[end] == '\r' && pos < content.size() && content[pos] == '\n') ++pos;
    }
    return line;
}

// Development builds log the redacted content and ask the application to quit. Other builds return
// at once, and the caller's result code sends Open on to its fallback.
void ReportBadFile(const char* code, bool backup, const std::string& content) {
    if (!Application::isDevelopmentBuild) return;
    Log::Error(std::string(code) + Flag(backup) + ": " + Redacted(content));
    Application::Quit();
}

// Reads and checks one file in a single pass. Entries go into out before the checksum is known, so
// the failures after that point clear it again; out holds entries only when the result is Loaded.
ReadResult ReadFile(bool backup, std::map<std::string, std::string>& out) {
    out.clear();
    const std::string path = Saver::FilePath(backup);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return ReadResult::Missing;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        Trace("Error: " + ec.message());
        Log::Warning("Saver: cannot read " + path + ": " + ec.message());
        return ReadResult::Unreadable;
    }
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > F::MaxFileBytes) {
        Log::Warning("Saver: " + path + " is " + std::to_string(size) + " bytes, more than a save file can be");
        return ReadResult::Unreadable;
    }
    std::string content;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            Trace("Error: cannot open " + path);
            Log::Warning("Saver: cannot open " + path);
            return ReadResult::Unreadable;
        }
        content.assign(static_cast<size_t>(size), '\0');
        in.read(content.data(), static_cast<std::streamsize>(content.size()));
        // A short read sets the stream's fail and end flags but not bad, so a file that shrank
        // after its size was taken is not an error here.
        if (in.bad()) {
            Trace("Error: cannot read " + path);
            Log::Warning("Saver: cannot read " + path);
            return ReadResult::Unreadable;
        }
        // Drops the zero bytes that no data was read into; they would otherwise count as part of
        // the text.
        content.resize(static_cast<size_t>(in.gcount()));
    }

    size_t pos = 0;
    std::string line1 = NextLine(content, pos);
    int32_t stored = 0;
    if (!text::TryParseInt(line1, stored)) {
        Log::Warning("Saver: " + path + " does not start with its check number");
        ReportBadFile("SaverFailed000", backup, content);
        return ReadResult::BadNumber;
    }
    std::string body = NextLine(content, pos);

    // An empty body holds no entries: it counts as no pieces, as the writer counts it.
    std::vector<std::string> pieces;
    if (!body.empty()) pieces = text::Split(body, F::Separator);

    // Starts from the same seed as Save; a file written under another SettingsDeviceID normally
    // fails the check.
    int32_t sum = text::Utf16CodeSum(Saver::SettingsDeviceID);
    // Takes pieces in pairs of key and value. Writing the bound as i + 1 < size keeps an empty
    // list from wrapping below zero. An unpaired last piece yields no entry but still counts in
    // pieceTerm.
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
        std::string key = Saver::defuscate(pieces[i]);
        const std::string& value = pieces[i + 1];
        // Set removes a key rather than store an empty value, so an empty one is taken as damage.
        if (value.empty()) {
            Log::Warning("Saver: " + path + " holds an empty value");
            out.clear();
            return ReadResult::BadBody;
        }
        // Must come before unescaping, as in Save: a value that starts with a backquote counts 45,
        // the "-" of its escape, and not 96.
        sum = AddWrap(sum, FirstCode(value));
        std::string plain = Saver::UnescapeValue(value);
        Trace("OPEN0: " + key + " = " + (key == kSecretKey ? std::string("<hidden>") : plain));
        // If a key occurs twice the later value wins, though both have been added to the sum.
        out[key] = std::move(plain);
    }

    int32_t pieceTerm = MulWrap(Wrap(static_cast<int64_t>(pieces.size())), F::EntryFactor / 2);
    int32_t length = text::Utf16Length(body);
    int32_t computed = Checksum(sum, pieceTerm, length);
    Trace("Opening " + text::FormatInt(static_cast<int64_t>(pieces.size())) + " pieces, length " +
          text::FormatInt(length) + ", checksum " + text::FormatInt(computed));
    if (computed != stored) {
        Trace("Failed Verify: " + text::FormatInt(computed) + " != " + text::FormatInt(stored));
        Log::Warning("Saver: " + path + " failed its check");
        ReportBadFile("SaverFailed111", backup, content);
        out.clear();
        return ReadResult::BadChecksum;
    }
    Trace("Passed Verify");
    return ReadResult::Loaded;
}

// Keeps a bad file (or whatever entry blocks a save path) out of the way of the next write, so
// that nothing is lost for good. Each goes to the first free name: name + ".bad", ".bad2", ...;
// once all are taken the last one gives way, so the earliest copies, the likeliest to hold real
// progress, are never overwritten.
constexpr int kMaxKeptAside = 10;

// Looks at the entry itself and not at a link's target, so a dangling link counts as taken. A
// lookup that fails for a reason other than "not found" counts as taken too.
bool Taken(const std::string& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

bool KeepAside(const std::string& path) {
    std::string aside;
    // Stops at the first free name; n = 1 has no number, so the names run from ".bad" through
    // ".bad2" to ".bad10".
    for (int n = 1; n <= kMaxKeptAside && aside.empty(); ++n) {
        std::string name = path + F::AsideSuffix + (n > 1 ? std::to_string(n) : std::string());
        if (!Taken(name)) aside = name;
    }
    std::error_code ec;
    if (aside.empty()) {
        aside = path + F::AsideSuffix + std::to_string(kMaxKeptAside);
        Log::Error("Saver: " + std::to_string(kMaxKeptAside) + " bad save files are kept already; " + aside +
                   " gives way");
        // The entry may be a folder with content, which a plain remove would refuse. If this
        // fails, ec skips the rename and the failure is logged below.
        std::filesystem::remove_all(aside, ec);
    }
    if (!ec) std::filesystem::rename(path, aside, ec);
    if (ec) {
        Log::Error("Saver: cannot keep the bad save file " + path + " aside: " + ec.message());
        return false;
    }
    Log::Error("Saver: the bad save file is kept as " + aside);
    return true;
}

// An entry at a save path that a write must not go through or cannot replace: anything but a
// regular file (a folder, a link, a pipe).
bool Blocks(const std::string& path) {
    // symlink_status does not follow links, so a link to a regular file blocks as well.
    std::error_code ec;
    auto type = std::filesystem::symlink_status(path, ec).type();
    return type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::regular;
}

// Writes beside the target, flushes to the device, then renames over it: a failure at any point
// leaves the old file whole.
bool WriteDurably(const std::string& path, const std::string& bytes, std::string& why) {
    std::string temp = path + F::TempSuffix;
    // A leftover that is no file (a folder, say) would fail every save from now on.
    if (Blocks(temp)) KeepAside(temp);
    // O_TRUNC discards the content of a temp file left by an interrupted save, and 0600 gives a
    // newly created file to its owner alone.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = "cannot create " + temp + ": " + std::strerror(errno);
        return false;
    }
    const char* p = bytes.data();
    size_t left = bytes.size();
    bool ok = true;
    while (left > 0) {
        // write may accept fewer bytes than asked, so the loop moves on by the count it returns
        // until nothing is left.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // A signal arrived before anything was written; the same bytes are tried again.
            if (errno == EINTR) continue;
            why = "cannot write " + temp + ": " + std::strerror(errno);
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // Must come before the rename. Otherwise a power loss could leave the new name on the device
    // without its content, with the old file already gone.
    if (ok && ::fsync(fd) != 0) {
        why = "cannot flush " + temp + ": " + std::strerror(errno);
        ok = false;
    }
    // close runs even after a failure so that the descriptor is not leaked; testing ok second
    // keeps the first reason in why.
    if (::close(fd) != 0 && ok) {
        why = "cannot close " + temp + ": " + std::strerror(errno);
        ok = false;
    }
    // Waits until the temp file is complete, so a failed write does not move anything at the
    // target path.
    if (ok && Blocks(path)) KeepAside(path);
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        why = "cannot replace " + path + ": " + std::strerror(errno);
        ok = false;
    }
    // Removes the partial temp file; the target has not been replaced at this point.
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the device with the folder.
    std::string folder = std::filesystem::path(path).parent_path().string();
    // A path without a folder part refers to the current directory, and opening an empty name
    // would fail.
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the new file is already in place, so a folder that cannot be opened does not
    // turn the save into a failure.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// Widens to 64 bits before multiplying, since a large value times 3 would overflow 32 bits. For 5
// the text is 5 * 3 + 3703701 = 3703716.
std::string EncodeInt(int32_t value) { return text::FormatInt(static_cast<int64_t>(value) * F::IntFactor + F::IntOffset); }

std::optional<int32_t> DecodeInt(const std::string& key, const std::string& content) {
    int64_t raw = 0;
    if (!text::TryParseInt64(content, raw)) {
        Log::Warning("Saver: \"" + key + "\" does not hold a number");
        return std::nullopt;
    }
    // Divides before subtracting, so that even an extreme 64-bit number in the text cannot
    // overflow. 3703716 / 3 is 1234572, and taking away 1234567 gives 5 back.
    int64_t value = raw / F::IntFactor - F::IntOffset / F::IntFactor;
    // The text may hold any 64-bit number, and the cast below would silently cut off the upper
    // bits.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        Log::Warning("Saver: \"" + key + "\" holds a number out of range");
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

std::string Base64Encode(const std::vector<uint8_t>& bytes) {
    // Four characters for every three bytes begun: 4 bytes need 4 * (6 / 3) = 8. EVP_EncodeBlock
    // also writes a closing NUL, which lands on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

// Accepts only plain, padded Base64 without whitespace; anything else gives nullopt. Empty text
// gives an empty array.
std::optional<std::vector<uint8_t>> Base64Decode(const std::string& content) {
    if (content.size() % 4 != 0) return std::nullopt;
    // EVP_DecodeBlock tolerates whitespace at the ends of its input, which would upset the size
    // and padding arithmetic below, so such text is refused first.
    for (size_t i = 0; i < content.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(content[i]);
        // "=" may stand only in the last two places, and one in the next to last place must be
        // followed by another.
        bool padding = c == '=' && i + 2 >= content.size() && (i + 1 == content.size() || content[i + 1] == '=');
        if (!std::isalnum(c) && c != '+' && c != '/' && !padding) return std::nullopt;
    }
    std::vector<uint8_t> out(3 * (content.size() / 4));
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(content.data()), static_cast<int>(content.size()));
    if (n < 0) return std::nullopt;
    size_t pad = 0;
    // EVP_DecodeBlock counts padding as decoded zero bytes: for "TQ==" it returns 3, of which 2
    // are padding, leaving the single byte "M".
    if (!content.empty() && content.back() == '=') pad = content.size() >= 2 && content[content.size() - 2] == '=' ? 2 : 1;
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

}  // namespace

// --- Opening -----------------------------------------------------------------------------------

std::string Saver::FilePath(bool backup) {
    // ThePath must be set first: while it is empty the result would lie in the root folder.
    return ThePath + "/" + (backup ? std::string(F::BackupPrefix) : std::string()) + fileName;
}

void Saver::VerifySaver() {
    // A first run with no files leaves the state at 0, so each access looks for them again until a
    // successful Set or main-file Save changes the state.
    if (saverState == 0) Open();
}

// Replaces the whole table, so calling it directly drops changes that were not saved.
void Saver::Open(bool OpenBackup) {
    ThePath = Application::PersistentDataPath();
    std::map<std::string, std::string> entries;
    ReadResult result = ReadFile(OpenBackup, entries);
    if (result == ReadResult::Loaded) {
        myData = std::move(entries);
        saverState = 1;
        return;
    }
    myData.clear();
    if (OpenBackup) {
        // A backup that read but failed its check leaves the store open and empty.
        if (result == ReadResult::BadChecksum || result == ReadResult::BadBody) saverState = 1;
        return;
    }

    // The main file gave no entries, whatever the reason; ReadFile clears the map again before
    // filling it from the backup.
    ReadResult backup = ReadFile(true, entries);
    if (backup == ReadResult::Loaded) {
        if (result != ReadResult::Missing) {
            Log::Warning("Saver: using the backup save file");
            // The main file is written again at the next save: keep the damaged one first.
            KeepAside(FilePath(false));
        }
        myData = std::move(entries);
        saverState = 1;
        return;
    }
    myData.clear();
    if (result == ReadResult::Missing && backup == ReadResult::Missing) return;  // first run: nothing yet

    // Neither copy is good: keep what is there out of the way of the next write, and go on
    // with an empty store rather than reading the bad files again at every access.
    Log::Error("Saver: neither the save file nor its backup could be read; starting empty");
    if (result != ReadResult::Missing) KeepAside(FilePath(false));
    if (backup != ReadResult::Missing) KeepAside(FilePath(true));
    saverState = 1;
}

// --- Saving ------------------------------------------------------------------------------------

void Saver::Save(bool IsBackup) {
    // Opens first: saving a store that was never read would replace the player's file with an
    // empty table.
    VerifySaver();
    // Open sets the path, but saverState is public and may be above 0 without an opening.
    if (ThePath.empty()) ThePath = Application::PersistentDataPath();
    int32_t sum = text::Utf16CodeSum(SettingsDeviceID);
    std::string body;
    // The map iterates in key order, so the same table gives the same bytes each time.
    for (const auto& [key, value] : myData) {
        std::string escaped = EscapeValue(value);
        // Puts a separator between entries only. This holds even for an empty first key, because
        // its entry still adds a separator and a value to the body.
        if (!body.empty()) body += F::Separator;
        body += obfuscate(key);
        body += F::Separator;
        body += escaped;
        sum = AddWrap(sum, FirstCode(escaped));
    }
    int32_t entries = Wrap(static_cast<int64_t>(myData.size()));
    int32_t length = text::Utf16Length(body);
    // One entry and a body of 3 units contribute (1 * 6 + 3) * (3 + 11) = 126, besides the sum
    // term and the addend.
    int32_t checksum = Checksum(sum, MulWrap(entries, F::EntryFactor), length);

    std::string path = FilePath(IsBackup);
    std::string why;
    if (!WriteDurably(path, text::FormatInt(checksum) + "\n" + body + "\n", why)) {
        Log::Error("Saver: the save file was not written (" + why + ")");
        return;
    }
    // The backup is an extra copy: the main file is still older than the table.
    if (!IsBackup) saverState = 1;
    Trace("Saved " + text::FormatInt(entries) + " entries, length " + text::FormatInt(length) + ", checksum " +
          text::FormatInt(checksum));
}

// --- Key scramble and value escapes ------------------------------------------------------------

std::string Saver::obfuscate(const std::string& key) {
    // Works on UTF-16 units and replaces each by exactly one, so the length, and with it the
    // shift, is the same when defuscate reads the key back.
    std::u16string units = text::Utf8ToUtf16(key);
    const int range = F::ScrambleHigh - F::ScrambleLow + 1;
    const int shift = static_cast<int>((units.size() + F::ScrambleOffset) % range);
    for (char16_t& c : units) {
        if (c < F::ScrambleLow || c > F::ScrambleHigh) continue;
        // The key "~" has shift 8 and wraps around: 32 + (94 + 8) % 95 = 39, an apostrophe.
        char16_t s = static_cast<char16_t>(F::ScrambleLow + (c - F::ScrambleLow + shift) % range);
        // A backquote would be read as a separator. The key "X" lands on it, 32 + (56 + 8) % 95 =
        // 96, and is written as 0x1F.
        c = s == u'`' ? F::ScrambleBackquote : s;
    }
    return text::Utf16ToUtf8(units);
}

std::string Saver::defuscate(const std::string& scrambled) {
    std::u16string units = text::Utf8ToUtf16(scrambled);
    const int range = F::ScrambleHigh - F::ScrambleLow + 1;
    const int shift = static_cast<int>((units.size() + F::ScrambleOffset) % range);
    for (char16_t& c : units) {
        // Must come before the range test, since 0x1F lies below ScrambleLow and would be kept as
        // it is.
        if (c == F::ScrambleBackquote) c = u'`';
        if (c < F::ScrambleLow || c > F::ScrambleHigh) continue;
        // Adding range keeps the left side of % from going negative: the backquote of a one-unit
        // key gives 32 + (64 + 95 - 8) % 95 = 88, "X" again.
        c = static_cast<char16_t>(F::ScrambleLow + (c - F::ScrambleLow + range - shift) % range);
    }
    return text::Utf16ToUtf8(units);
}

std::string Saver::EscapeValue(const std::string& value) {
    const std::string lead = F::EscapeLead;
    auto escape = [&](char letter) { return lead + letter + F::EscapeTail; };
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size();) {
        // Tested before single characters, so text that already looks like an escape is not turned
        // into another character on reading. "a`b" becomes "a-_-_X_-_-b", and a bare lead becomes
        // "-_-_E_-_-".
        if (value.compare(i, lead.size(), lead) == 0) {
            out += escape(F::EscapedLead);
            i += lead.size();
            continue;
        }
        char c = value[i++];
        if (c == F::Separator) out += escape(F::EscapedBackquote);
        else if (c == '\n') out += escape(F::EscapedLineFeed);
        else if (c == '\r') out += escape(F::EscapedReturn);
        else out += c;
    }
    return out;
}

// Makes one pass and does not look at its own output again, so a restored lead followed by "X_-_-"
// stays plain text.
std::string Saver::UnescapeValue(const std::string& stored) {
    const std::string lead = F::EscapeLead, tail = F::EscapeTail;
    const size_t width = lead.size() + 1 + tail.size();
    std::string out;
    out.reserve(stored.size());
    for (size_t i = 0; i < stored.size();) {
        // The width test comes first because compare throws when its start lies past the end of
        // the string.
        if (stored.size() - i >= width && stored.compare(i, lead.size(), lead) == 0 &&
            stored.compare(i + lead.size() + 1, tail.size(), tail) == 0) {
            char letter = stored[i + lead.size()];
            const char* plain = letter == F::EscapedBackquote ? "`"
                                : letter == F::EscapedLineFeed ? "\n"
                                : letter == F::EscapedReturn   ? "\r"
                                : letter == F::EscapedLead     ? F::EscapeLead
                                                               : nullptr;
            if (plain) {
                out += plain;
                i += width;
                continue;
            }
        }
        // An unknown letter or an incomplete escape is copied as it stands, one character at a
        // time.
        out += stored[i++];
    }
    return out;
}

// --- Accessors ---------------------------------------------------------------------------------

std::string Saver::Get(const std::string& key) {
    VerifySaver();
    // find, not operator[], which would add an empty entry for each missing key and break the rule
    // that stored values are not empty.
    auto it = myData.find(key);
    return it == myData.end() ? std::string() : it->second;
}

// 0 also stands for malformed and out-of-range content; a caller that must tell those from a
// stored zero can check Get.
int32_t Saver::GetInt(const std::string& key) {
    std::string content = Get(key);
    if (content.empty()) return 0;
    return DecodeInt(key, content).value_or(0);
}

float Saver::GetFloat(const std::string& key) {
    std::string content = Get(key);
    if (content.empty()) return 0;
    double raw = 0;
    if (!text::TryParseDouble(content, raw)) {
        Log::Warning("Saver: \"" + key + "\" does not hold a number");
        return 0;
    }
    // Undoes SetFloat in double precision before narrowing: 1.5 is stored as 6, and 6 / 4 gives
    // 1.5 back.
    return static_cast<float>(raw / F::FloatFactor - F::FloatOffset);
}

bool Saver::GetBoolean(const std::string& key) {
    std::string content = Get(key);
    if (content.empty()) return false;
    std::optional<int32_t> v = DecodeInt(key, content);
    // Only the parity carries the answer; the rest of the number is the random draw made by Set.
    return v && *v % 2 == 1;
}

DateTime Saver::GetDate(const std::string& key) {
    DateTime result(2011, 1, 1, 1, 0, 0);
    std::string content = Get(key);
    if (content.empty()) return result;
    if (!DateTime::TryParse(content, result)) Log::Warning("Saver: \"" + key + "\" does not hold a date");
    return result;
}

// The suffixes must match those in the Super setter. Each half is read by itself, so a missing one
// counts as 0.
Super Saver::GetSuper(const std::string& key) { return Super(GetFloat(key + "b"), GetInt(key + "t")); }

// nullopt covers a missing key, malformed text and an array stored empty, since an empty one
// removes its key.
std::optional<std::vector<uint8_t>> Saver::GetBytes(const std::string& key) {
    std::string content = Get(key);
    if (content.empty()) return std::nullopt;
    auto bytes = Base64Decode(content);
    if (!bytes) Log::Warning("Saver: \"" + key + "\" does not hold Base64 text");
    return bytes;
}

void Saver::Set(const std::string& key, const std::string& value) {
    // Opens before changing the table: state 2 would otherwise keep the file from being read, and
    // the next Save would replace it with this entry alone.
    VerifySaver();
    if (!StorableKey(key)) {
        Log::Error("Saver: refusing a key with control characters");
        return;
    }
    if (value.empty()) {
        myData.erase(key);
    } else {
        myData[key] = value;
    }
    // Set even when the value is the same or the removed key was absent.
    saverState = 2;
}

void Saver::SetInt(const std::string& key, int32_t value) { Set(key, EncodeInt(value)); }

void Saver::SetInt(const std::string& key, float value) { SetInt(key, static_cast<int32_t>(Mathf::RoundToInt(value))); }

void Saver::SetFloat(const std::string& key, float value) {
    double shifted = static_cast<double>(value);
    // Adding a zero offset would turn -0 into +0.
    if (F::FloatOffset != 0) shifted += F::FloatOffset;
    Set(key, text::FormatGeneral(shifted * F::FloatFactor));
}

void Saver::Set(const std::string& key, bool value) {
    int draw = Random::Range(F::BoolLow, F::BoolHigh);
    // Fixes the parity by adding one: for true a draw of 4172 becomes 4173, for false it stays
    // 4172.
    if ((draw % 2 == 1) != value) ++draw;
    SetInt(key, static_cast<int32_t>(draw));
}

void Saver::Set(const std::string& key, const DateTime& value) { Set(key, value.ToString()); }

void Saver::Set(const std::string& key, const std::vector<uint8_t>& value) { Set(key, Base64Encode(value)); }

void Saver::Set(const std::string& key, const Super& value) {
    SetFloat(key + "b", value.Base);
    SetInt(key + "t", value.Tens);
}

// Reads, adds and writes both halves back; a missing key starts from a zero Super.
void Saver::Add(const std::string& key, const Super& value) { Set(key, GetSuper(key) + value); }
