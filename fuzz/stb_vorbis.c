/* Debian's Ogg Vorbis decoder, compiled from its own source into the sound target: the same code
   as the shared library's, instrumented, so the fuzzer sees its branches and AddressSanitizer its
   reads. Its definitions take the place of the library's in that program. */
#include <stb_vorbis.h>
