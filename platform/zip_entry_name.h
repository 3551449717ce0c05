// Which zip entry names may be written into a destination folder.
#pragma once

#include <string>

// True for a plain file name: not empty, no path separator, no drive colon,
// no "." or "..", no control bytes and no device name (CON, PRN, AUX, NUL,
// COM0-COM9, LPT0-LPT9, CONIN$, CONOUT$, with or without an extension), so
// the entry lands in the folder itself as a file and nowhere else.
bool IsPlainZipEntryName(const std::string& name);
