#pragma once
// The stand-in server's own log: it runs without the game engine, so it writes to stderr itself.
#include <string_view>

namespace bbserver::log {

void Info(std::string_view text);
void Warning(std::string_view text);
void Error(std::string_view text);

// Tests that run hundreds of requests turn the per-request lines off; warnings and errors stay.
void SetInfoEnabled(bool on);

}  // namespace bbserver::log
