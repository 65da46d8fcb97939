#pragma once
// The system share sheet. This machine has none, so the stand-in keeps what would have been
// shared: in the data folder's "Shared" folder, record N is "share-N.txt" (the settings, a blank
// line, then the text exactly as given) with the picture copied beside it as "share-N" plus the
// extension of its type. Each share is logged.
#include <string>

namespace engine {

struct ShareContent {
    std::string text;
    std::string picturePath;  // a file to attach; empty for none
    std::string link;         // empty for none
    std::string title;
    std::string mimeType;     // "image/png", "text/plain", ...
    bool useChooser = true;   // offer the system's app chooser
};

struct ShareRecord {
    std::string recordPath;   // the text record; empty when nothing could be written
    std::string picturePath;  // the copied picture; empty when there was none to copy
};

class ShareSheet {
public:
    static ShareRecord Share(const ShareContent& content);
    static std::string SharedFolder();
};

}  // namespace engine
