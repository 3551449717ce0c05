#include "download/file_name_rules.h"

#include <vector>

#include "platform/strings.h"

namespace {

wchar_t Upper(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool IsDeviceName(const std::wstring& name) {
    std::wstring stem = name.substr(0, name.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    for (wchar_t& c : stem) c = Upper(c);
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* device : kDevices) {
        if (stem == device) return true;
    }
    if (stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0)) {
        // COM0 to COM9 and the superscript digits Windows also reserves.
        const wchar_t digit = stem[3];
        return (digit >= L'0' && digit <= L'9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
    }
    return false;
}

}  // namespace

bool IsPlainFileName(const std::wstring& name) {
    if (name.empty() || name == L"." || name == L"..") return false;
    for (wchar_t c : name) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    if (name.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos) return false;
    if (name.back() == L'.' || name.back() == L' ') return false;
    return !IsDeviceName(name);
}

std::string LastUrlSegment(const std::string& url) {
    const std::vector<std::string> beforeQuery = SplitNarrow(url, "?");
    if (beforeQuery.empty()) return std::string();
    const std::vector<std::string> segments = SplitNarrow(beforeQuery[0], "/");
    return segments.empty() ? std::string() : segments.back();
}

std::wstring DownloadTargetPath(const std::wstring& cacheFolder, const std::wstring& workFolder,
                                const std::wstring& fileName, const std::wstring& defaultName) {
    const std::wstring name = IsPlainFileName(fileName) ? fileName : defaultName;
    if (!cacheFolder.empty()) return cacheFolder + L"TELMAR\\" + name;
    if (!workFolder.empty()) return workFolder + name;
    return {};
}
