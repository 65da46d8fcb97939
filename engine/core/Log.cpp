/*
 * Sends each entry to stderr and then to the registered sinks. Print settings affect stderr only,
 * so sinks also receive entries that are not printed. Settings and sinks share one state object,
 * and LogCapture is a sink that stores what it receives.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <map>

namespace engine {
namespace {
struct LogState {
    std::map<int, std::function<void(const LogEntry&)>> sinks;
    int nextId = 1;
    bool print = true;
    LogType printLevel = LogType::Log;
};
LogState& State() {
    // Built on first use, so logging also works from the initialisers of other static objects.
    static LogState s;
    return s;
}
}  // namespace

void Log::Info(std::string_view text) { Write(LogType::Log, text); }
void Log::Warning(std::string_view text) { Write(LogType::Warning, text); }
void Log::Error(std::string_view text) { Write(LogType::Error, text); }

void Log::Write(LogType type, std::string_view text) {
    LogState& s = State();
    LogEntry entry{type, std::string(text)};
    // Relies on LogType being declared in rising severity: a level of Warning hides Log but prints
    // Error.
    if (s.print && static_cast<int>(type) >= static_cast<int>(s.printLevel)) {
        const char* prefix = type == LogType::Error ? "error: " : type == LogType::Warning ? "warning: " : "";
        std::fprintf(stderr, "%s%s\n", prefix, entry.text.c_str());
    }
    // Copy so that a sink may remove itself.
    auto sinks = s.sinks;
    // Runs in id order, which is the order of adding. A sink added during the loop first sees the
    // next entry.
    for (auto& [id, sink] : sinks) sink(entry);
}

int Log::AddSink(std::function<void(const LogEntry&)> sink) {
    LogState& s = State();
    int id = s.nextId++;
    s.sinks[id] = std::move(sink);
    return id;
}

void Log::RemoveSink(int id) { State().sinks.erase(id); }
void Log::SetPrint(bool print) { State().print = print; }
void Log::SetPrintLevel(LogType minimum) { State().printLevel = minimum; }

LogCapture::LogCapture() {
    // The sink holds this, so the destructor must remove it, and the class cannot be copied.
    id_ = Log::AddSink([this](const LogEntry& e) { entries_.push_back(e); });
}
LogCapture::~LogCapture() { Log::RemoveSink(id_); }

bool LogCapture::Contains(LogType type, std::string_view fragment) const {
    for (auto& e : entries_)
        if (e.type == type && e.text.find(fragment) != std::string::npos) return true;
    return false;
}

int LogCapture::Count(LogType type) const {
    int n = 0;
    for (auto& e : entries_) n += e.type == type;
    return n;
}

}  // namespace engine
