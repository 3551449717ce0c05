// Path rules that need no file system. No Win32 here (also built natively).
#pragma once

#include <cstdint>
#include <string>

// Appends "\" unless the path is empty or already ends in "\" or "/".
std::wstring WithTrailingSlash(const std::wstring& path);

// A drive followed by folder names without forbidden characters.
bool IsValidInstallPath(const std::wstring& path);

// 100-ns Windows file time to whole seconds since 1970-01-01 (signed).
int64_t FileTimeToUnixSeconds(int64_t fileTime);
