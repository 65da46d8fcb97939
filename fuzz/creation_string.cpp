// Another player's design as the server sends it: the record reader and the validity check.
#include <cstdlib>

#include "ClientSupport.h"
#include "garage/Game.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = fuzz::Bytes(data, size);
    std::vector<Game::BlockRecord> records;
    std::string why;
    const bool read = Game::ReadBlockRecords(in, &records, why);
    const bool valid = Game::DataStringFormattedProperly(in);
    // A text that passes the check is a bounded design the reader agrees with.
    if (valid && (!read || records.size() > static_cast<size_t>(Game::MaxCreationRecords))) std::abort();
    return 0;
}
