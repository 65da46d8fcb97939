#pragma once
// The checks an Ogg Vorbis file passes before the decoder sees it. The decoder trusts the sizes
// in the comment and set-up headers: a damaged length makes it ask for a negative allocation,
// and the products of a codebook's entries and dimensions can overflow its size arithmetic.
// These checks read the three header packets the way the decoder does and refuse any size
// that does not fit the packet it comes from, or the decoder's memory.
#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// Bytes the decoder works in (its set-up tables and its scratch space), allocated by us once per
// file, so a damaged set-up can neither leak nor grow without bound.
constexpr size_t kVorbisDecoderMemory = size_t{4} << 20;

// True when the file's identification, comment and set-up headers are whole and every size in
// them is within bounds; false with the reason in `why`.
bool CheckVorbisHeaders(std::string_view file, std::string& why);

}  // namespace engine
