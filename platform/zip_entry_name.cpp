#include "platform/zip_entry_name.h"

#include <cctype>

namespace {

std::string UpperAscii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Windows opens a device for these names in any folder, with any
// extension ("nul.txt", "COM1.dll"): creating such a file hangs or fails.
bool IsDeviceName(const std::string& name) {
    std::string stem = UpperAscii(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (stem == device) return true;
    }
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           stem[3] >= '0' && stem[3] <= '9';
}

}  // namespace

bool IsPlainZipEntryName(const std::string& name) {
    if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == '/' || c == '\\' || c == ':') return false;
    }
    // Windows drops trailing dots and blanks: "a. " would be another name.
    const char last = name.back();
    return last != '.' && last != ' ' && !IsDeviceName(name);
}
