/*
 * Records each share as a numbered text file in the "Shared" folder, with a copy of the picture
 * beside it under the same number. Share takes the next number from the records already there,
 * copies the picture, writes the record and then shows a desktop notice. The result's paths are
 * filled in only for steps that worked, so an empty recordPath means no record was written.
 */
#include "engine/platform/ShareSheet.h"
#include "engine/platform/PlatformNotices.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/PlatformFiles.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// The number after "share-" of the highest record already there.
int HighestRecord(const fs::path& folder) {
    // Starting from 0 makes the first record in an empty folder number 1.
    int highest = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        if (!name.starts_with("share-") || entry.path().extension() != ".txt") continue;
        // 6 is the length of "share-", so "share-0012.txt" leaves "0012", which counts as 12.
        std::string digits = entry.path().stem().string().substr(6);
        // Up to six digits, at most 999999, always fit an int, so stoi below cannot throw.
        if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        highest = std::max(highest, std::stoi(digits));
    }
    return highest;
}

// The two known types decide the extension; for others the source file's own is kept, which may be
// empty.
std::string PictureExtension(const ShareContent& c) {
    if (c.mimeType == "image/png") return ".png";
    if (c.mimeType == "image/jpeg") return ".jpg";
    return fs::path(c.picturePath).extension().string();
}

// One line per setting: a line break inside a value would forge another setting.
std::string OneLine(std::string value) {
    for (char& ch : value)
        if (ch == '\n' || ch == '\r') ch = ' ';
    return value;
}

}  // namespace

std::string ShareSheet::SharedFolder() { return Application::PersistentDataPath() + "/Shared"; }

ShareRecord ShareSheet::Share(const ShareContent& content) {
    ShareRecord record;
    fs::path folder = SharedFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        Log::Error("Share: cannot create " + folder.string() + ": " + ec.message());
        return record;
    }
    char stem[32];
    // Pads to at least four digits: 7 gives "share-0007", and 10000 simply grows longer.
    std::snprintf(stem, sizeof stem, "share-%04d", HighestRecord(folder) + 1);

    if (!content.picturePath.empty()) {
        if (fs::is_regular_file(content.picturePath, ec)) {
            fs::path copy = folder / (std::string(stem) + PictureExtension(content));
            // Only .txt files count towards the number, so a picture left by a share whose record
            // failed has its number used again and is overwritten here.
            fs::copy_file(content.picturePath, copy, fs::copy_options::overwrite_existing, ec);
            if (ec) Log::Warning("Share: cannot copy the picture " + content.picturePath + ": " + ec.message());
            else record.picturePath = copy.string();
        } else {
            // A missing picture does not stop the share; the record is still written.
            Log::Warning("Share: no picture at " + content.picturePath + "; sharing the text alone");
        }
    }

    std::string text;
    text += "title: " + OneLine(content.title) + "\n";
    text += "type: " + OneLine(content.mimeType) + "\n";
    text += "link: " + OneLine(content.link) + "\n";
    text += std::string("chooser: ") + (content.useChooser ? "yes" : "no") + "\n";
    // Names the picture's original path, not that of the copy.
    text += "picture: " + OneLine(content.picturePath) + "\n";
    // The blank line ends the settings, so the text after it can keep its own line breaks.
    text += "\n";
    text += content.text;

    fs::path recordFile = folder / (std::string(stem) + ".txt");
    std::string why;
    if (!detail::WriteFileAtomically(recordFile.string(), text, why)) {
        Log::Error("Share: cannot write the record: " + why);
        return record;
    }
    record.recordPath = recordFile.string();
    Log::Info("Share: \"" + OneLine(content.title) + "\" kept in " + record.recordPath +
              (record.picturePath.empty() ? "" : " with " + record.picturePath));
    DesktopNotice::Show("Shared: " + OneLine(content.title.empty() ? content.text : content.title));
    return record;
}

}  // namespace engine
