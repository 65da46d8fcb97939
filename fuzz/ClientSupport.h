#pragma once
// What the client's targets share beyond FuzzSupport.h.
#include "FuzzSupport.h"
#include "engine/core/Log.h"

namespace fuzz {

// Almost every fuzzed input is refused with a log line; printing them all would be the whole run.
inline void Quiet() { engine::Log::SetPrint(false); }

}  // namespace fuzz
