// Setting one key of an INI text as the profile functions read it, for
// writing config.ini through a handle that was checked. No Win32 here.
#pragma once

#include <string>

// text with key = value in [section]: the key's first line in the section
// is replaced (names compared without regard to ASCII case, blanks around
// them ignored), else the line is added at the section's end, else the
// section is added at the end. Lines end in "\r\n"; other lines stay as
// they were.
std::wstring SetIniValue(const std::wstring& text, const std::wstring& section, const std::wstring& key,
                         const std::wstring& value);
