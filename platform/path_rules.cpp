#include "platform/path_rules.h"

#include "platform/strings.h"

std::wstring WithTrailingSlash(const std::wstring& path) {
    if (path.empty()) return path;
    const wchar_t last = path.back();
    return (last == L'\\' || last == L'/') ? path : path + L'\\';
}

bool IsValidInstallPath(const std::wstring& path) {
    if (path.find(L"\\\\") != std::wstring::npos) return false;
    const auto pieces = SplitWide(path, L"\\");
    if (pieces.empty()) return false;
    const std::wstring& drive = pieces.front();
    if (drive.size() != 2 || drive.find(L':') == std::wstring::npos) return false;
    const wchar_t letter = drive[0];
    if (!((letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z'))) return false;
    for (size_t i = 1; i < pieces.size(); ++i) {
        if (pieces[i].find_first_of(L"\\/:*?\"<>|") != std::wstring::npos) return false;
    }
    return true;
}

int64_t FileTimeToUnixSeconds(int64_t fileTime) {
    constexpr int64_t kEpochDifference = 116444736000000000LL;
    return (fileTime - kEpochDifference) / 10000000LL;
}
