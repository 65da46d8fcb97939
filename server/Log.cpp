/*
 * Writes each message to stderr as one line under a mutex, so threads don't interleave; the atomic
 * flag silences Info alone.
 */
#include "server/Log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace bbserver::log {

namespace {
std::mutex gMutex;
std::atomic<bool> gInfo{true};

void Write(const char* level, std::string_view text)
{
    std::lock_guard<std::mutex> lock(gMutex);
    // The explicit length is needed because a string_view need not end in a null.
    std::fprintf(stderr, "[server %s] %.*s\n", level, static_cast<int>(text.size()), text.data());
}
}  // namespace

void Info(std::string_view text)
{
    if (gInfo.load())
        Write("info", text);
}

void Warning(std::string_view text) { Write("warning", text); }
void Error(std::string_view text) { Write("error", text); }
void SetInfoEnabled(bool on) { gInfo.store(on); }

}  // namespace bbserver::log
