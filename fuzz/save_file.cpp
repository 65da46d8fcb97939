// The save file: the input is written as the main file (or, with the first byte odd, as the
// backup beside a damaged main file), opened, every key read through each typed getter, saved.
#include <fstream>

#include "ClientSupport.h"
#include "engine/platform/Application.h"
#include "framework/Saver.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    engine::Application::SetPersistentDataPath(fuzz::Scratch("save_file"));
    return 0;
}

namespace {
void Write(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool backup = data[0] & 1;
    const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fuzz::Scratch("save_file"), ec))
        std::filesystem::remove_all(entry.path(), ec);
    Saver::myData.clear();
    Saver::saverState = 0;
    Saver::ThePath = fuzz::Scratch("save_file");
    if (backup) {
        Write(Saver::FilePath(false), "not a save file");
        Write(Saver::FilePath(true), file);
    } else {
        Write(Saver::FilePath(false), file);
    }
    Saver::Open(false);
    const auto data_ = Saver::myData;
    for (const auto& [key, value] : data_) {
        (void)Saver::Get(key);
        (void)Saver::GetInt(key);
        (void)Saver::GetFloat(key);
        (void)Saver::GetBoolean(key);
        (void)Saver::GetDate(key);
        (void)Saver::GetSuper(key);
        (void)Saver::GetBytes(key);
    }
    Saver::Save();
    return 0;
}
