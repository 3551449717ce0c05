// Which names a downloaded setup program may be stored under in the cache
// folder, and the name made from its URL. No Win32 here (fuzzed natively).
#pragma once

#include <string>

// A plain file name: not empty, no path separator or drive, no "." or
// "..", no reserved character or control character, no trailing dot or
// blank, and no device name (CON, NUL, COM1, LPT1, ... with any
// extension). Anything else could land outside the folder or nowhere.
bool IsPlainFileName(const std::wstring& name);

// The last segment of url's path (the query cut off), or empty when the
// path has none.
std::string LastUrlSegment(const std::string& url);
