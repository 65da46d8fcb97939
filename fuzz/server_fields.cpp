// The stand-in server's own readers, directly: form and query fields, the text rules of names,
// tags, mottos and chat, designs (the creation string and the pool's acceptance) and faces.
#include "FuzzSupport.h"
#include "server/Log.h"
#include "server/Designs.h"
#include "server/Fields.h"
#include "server/TextRules.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    bbserver::log::SetInfoEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = fuzz::Bytes(data, size);
    (void)bbserver::UrlDecode(in);
    (void)bbserver::ParseUrlEncoded(in, 16);
    (void)bbserver::ParseInt32(in);
    (void)bbserver::IsValidDeviceId(in);
    std::string text;
    (void)bbserver::IsCanonicalNE(in, &text);
    (void)bbserver::IsCanonicalPE(in, &text);
    for (auto rule : {&bbserver::IsValidPlayerName, &bbserver::IsValidCrewName, &bbserver::IsValidCrewTag,
                      &bbserver::IsValidMotto, &bbserver::IsValidChatLine, &bbserver::IsValidEscapedPlayerName,
                      &bbserver::IsValidEscapedCrewName, &bbserver::IsValidEscapedCrewTag, &bbserver::IsValidEscapedMotto,
                      &bbserver::IsValidEscapedChatLine, &bbserver::IsValidPlainEscapedPlayerName})
        (void)rule(in);
    std::vector<bbserver::BlockRecord> blocks;
    // What the server reads back of a design it wrote is that design.
    if (bbserver::ParseCreationString(in, &blocks, 200)) {
        std::vector<bbserver::BlockRecord> again;
        if (!bbserver::ParseCreationString(bbserver::FormatCreationString(blocks), &again, 200) ||
            again.size() != blocks.size())
            __builtin_trap();
    }
    std::string why;
    for (int tier = 0; tier < 4; ++tier) (void)bbserver::AcceptPoolDesign(in, tier, &why);
    (void)bbserver::IsValidFaceString(in);
    return 0;
}
