#include "telemetry/zip_entry_name.h"

bool IsPlainZipEntryName(const std::string& name) {
    if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == '/' || c == '\\' || c == ':') return false;
    }
    // Windows drops trailing dots and blanks: "a. " would be another name.
    const char last = name.back();
    return last != '.' && last != ' ';
}
