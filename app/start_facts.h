// What the installer derives about itself at start. No Win32 here (also
// built natively).
#pragma once

#include <cstdint>
#include <string>

// The program file's name without its folder and its last 4 bytes
// (".exe"); empty when the path has no backslash.
std::string SoftPackageName(const std::string& utf8ProgramPath);

// The part after the last backslash; the whole text when there is none.
std::string FileNamePart(const std::string& utf8Path);

// Last write minus creation in seconds (how long a browser took to write
// the file); 0 when the write is not later.
int32_t DownloadTimeSeconds(int64_t createdSeconds, int64_t writtenSeconds);

