#pragma once
// The player's whole persistent state: one table of text values under flat text keys, read and
// written through typed accessors, kept in one checksummed file in the app's private folder with
// a backup copy beside it. Every accessor opens the store on first use; nothing is written until
// a caller asks for it with Save().
//
// File: two lines. Line 1 the checksum as a signed decimal; line 2 the entries joined by "`",
// each a scrambled key, "`", and the escaped value.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/DateTime.h"
#include "framework/Super.h"

#ifndef BLOCKBOUT_SETTINGS_DEVICE_ID
#error "BLOCKBOUT_SETTINGS_DEVICE_ID comes from the build (framework/CMakeLists.txt)"
#endif

class Saver {
public:
    // Every constant of the file format and the value encodings. Writer and reader must agree,
    // and files written by one build must read in the next: change none of them lightly.
    struct Format {
        static constexpr const char* FileName = "faults.def";
        // The backup is the same name with this in front.
        static constexpr const char* BackupPrefix = "2";
        // A file that neither verifies nor has a good backup is kept under its name + this.
        static constexpr const char* AsideSuffix = ".bad";
        // Writes go to name + this and are renamed over the old file once complete.
        static constexpr const char* TempSuffix = ".tmp";
        // Larger files are refused unread.
        static constexpr size_t MaxFileBytes = 32u << 20;

        static constexpr char Separator = '`';
        // Value escapes: a four-character lead, a letter, a four-character tail. A value's own
        // lead is escaped too, so any text reads back as it was written.
        static constexpr const char* EscapeLead = "-_-_";
        static constexpr const char* EscapeTail = "_-_-";
        static constexpr char EscapedBackquote = 'X';
        static constexpr char EscapedLineFeed = 'N';
        static constexpr char EscapedReturn = 'R';
        static constexpr char EscapedLead = 'E';

        // Key scramble: each code unit in [ScrambleLow, ScrambleHigh] moves forward by the key's
        // length + ScrambleOffset within that range; a result that is the backquote is written
        // as ScrambleBackquote instead. Code units outside the range are kept.
        static constexpr int ScrambleLow = 32;
        static constexpr int ScrambleHigh = 126;
        static constexpr int ScrambleOffset = 7;
        static constexpr char16_t ScrambleBackquote = 0x1F;

        // Checksum: S * SumFactor + (n * EntryFactor + EntryAddend) * (L + LengthAddend) + Addend.
        static constexpr int32_t SumFactor = 7;
        static constexpr int32_t EntryFactor = 6;  // even: the reader counts pieces times half of it
        static constexpr int32_t EntryAddend = 3;
        static constexpr int32_t LengthAddend = 11;
        static constexpr int32_t Addend = 1013;

        // Ints: value * IntFactor + IntOffset, in 64 bits so that every 32-bit value fits.
        static constexpr int64_t IntFactor = 3;
        static constexpr int64_t IntOffset = IntFactor * 1234567;
        // Floats: (value + FloatOffset) * FloatFactor in double precision, shortest round-trip
        // text. A zero offset and a power-of-two factor keep every float exact.
        static constexpr double FloatOffset = 0;
        static constexpr double FloatFactor = 4;
        // Bools: a random draw in [BoolLow, BoolHigh), made odd for true and even for false.
        static constexpr int BoolLow = 1000;
        static constexpr int BoolHigh = 1000000;
    };

    // Seeds the checksum; the same in every build that reads the same files (a build setting).
    static inline const std::string SettingsDeviceID = BLOCKBOUT_SETTINGS_DEVICE_ID;

    // The entries; keys match exactly. A stored value is never empty.
    static inline std::map<std::string, std::string> myData;
    static inline std::string fileName = Format::FileName;
    // 0 not open, 1 open with nothing unsaved, 2 changed since the last write of the main file.
    static inline int saverState = 0;
    // Traces when above 0.
    static inline int ShowDebug = 0;
    // The folder that holds both files, set at every opening.
    static inline std::string ThePath;

    // Getters: a missing key reads as "", 0, false, 2011-01-01 01:00:00, a zero Super, no bytes.
    static std::string Get(const std::string& key);
    static int32_t GetInt(const std::string& key);
    static float GetFloat(const std::string& key);
    static bool GetBoolean(const std::string& key);
    static engine::DateTime GetDate(const std::string& key);
    static Super GetSuper(const std::string& key);
    static std::optional<std::vector<uint8_t>> GetBytes(const std::string& key);

    // Setters. An empty text (or an empty byte array) removes the key.
    static void Set(const std::string& key, const std::string& value);
    static void Set(const std::string& key, const char* value) { Set(key, std::string(value ? value : "")); }
    static void Set(const std::string& key, int32_t value) { SetInt(key, value); }
    static void Set(const std::string& key, float value) { SetFloat(key, value); }
    static void Set(const std::string& key, bool value);
    static void Set(const std::string& key, const engine::DateTime& value);
    static void Set(const std::string& key, const std::vector<uint8_t>& value);
    // Two entries: key + "b" (Base, as a float) and key + "t" (Tens, as an int).
    static void Set(const std::string& key, const Super& value);
    static void SetInt(const std::string& key, int32_t value);
    // The nearest whole number, halves to even.
    static void SetInt(const std::string& key, float value);
    static void SetFloat(const std::string& key, float value);
    // Stores the key's current Super plus the value.
    static void Add(const std::string& key, const Super& value);

    // Writes the main file, or with true the backup. A failed write is logged and leaves the
    // store unsaved; the old file stays as it was.
    static void Save(bool IsBackup = false);
    // Reads the main file, falling back to the backup; with true reads the backup only.
    static void Open(bool OpenBackup = false);
    static bool isOpen() { return saverState > 0; }
    static bool needsSave() { return saverState == 2; }
    static const std::string& GetPath() { return ThePath; }
    // The two directions of the key scramble.
    static std::string obfuscate(const std::string& key);
    static std::string defuscate(const std::string& scrambled);

    // Opens the store when it is not open yet.
    static void VerifySaver();

    // The value as the file holds it, and back.
    static std::string EscapeValue(const std::string& value);
    static std::string UnescapeValue(const std::string& stored);
    static std::string FilePath(bool backup);
};
