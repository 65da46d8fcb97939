#pragma once
// The two music loops of the game scene (menus and arena), synthesised from a few notes, and
// their 16-bit mono WAV form.
#include <algorithm>
#include <string>
#include <vector>

namespace art {

std::vector<double> MenuLoop();
std::vector<double> BattleLoop();
std::string Wav(const std::vector<double>& samples);

}  // namespace art
