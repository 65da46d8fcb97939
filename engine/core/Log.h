#pragma once
// Engine log: plain, warning and error entries. The desktop build prints them; tests capture them.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogType { Log, Warning, Error };

struct LogEntry {
    LogType type;
    std::string text;
};

class Log {
public:
    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    static void Write(LogType type, std::string_view text);

    // Sinks see every entry; returns an id for RemoveSink.
    static int AddSink(std::function<void(const LogEntry&)> sink);
    static void RemoveSink(int id);
    // Whether entries are printed to stderr (on by default; the test main turns it off).
    static void SetPrint(bool print);
    static void SetPrintLevel(LogType minimum);
};

// Collects entries while alive (tests).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogEntry>& entries() const { return entries_; }
    bool Contains(LogType type, std::string_view fragment) const;
    int Count(LogType type) const;
    void Clear() { entries_.clear(); }

private:
    int id_;
    std::vector<LogEntry> entries_;
};

}  // namespace engine
