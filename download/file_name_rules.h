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

// Where the downloaded setup program is stored: the cache folder's
// "TELMAR\" when there is a cache folder (a later run finds the file
// there), else the private work folder, so that a refused cache folder
// never leaves the download without a target; empty when neither exists.
// Both folders end with a backslash. A name that is not plain is replaced
// by defaultName.
std::wstring DownloadTargetPath(const std::wstring& cacheFolder, const std::wstring& workFolder,
                                const std::wstring& fileName, const std::wstring& defaultName);
