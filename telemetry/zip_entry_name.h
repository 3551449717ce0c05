// Which zip entry names may be written into a destination folder.
#pragma once

#include <string>

// True for a plain file name: not empty, no path separator, no drive colon,
// no "." or ".." and no control bytes, so the entry lands in the folder
// itself and nowhere else.
bool IsPlainZipEntryName(const std::string& name);
