// A language file: read into the table, then looked up with and without replacements.
#include "ClientSupport.h"
#include "engine/core/Resources.h"
#include "framework/Loc.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::TextAsset file;
    file.name = "Fuzz";
    file.text = fuzz::Bytes(data, size);
    Loc::LoadLanguage(file, "fuzz");
    size_t n = 0;
    for (const auto& [key, value] : Loc::LocalizationDictionary) {
        (void)Loc::L(key);
        (void)Loc::L(key, "a", "b");
        if (++n == 8) break;
    }
    (void)Loc::ReplaceValue(file.text, "x", "y");
    // Nothing outlives the input: a table kept to the next one would look like a leak to the
    // fuzzer, which then checks every input again for one.
    Loc::LocalizationDictionary = {};
    return 0;
}
