// Text conversions. Each gives an empty string for empty input or when the
// system cannot convert.
#pragma once

#include <string>

std::wstring AnsiToWide(const std::string& text);  // system code page
std::string WideToAnsi(const std::wstring& text);  // system code page
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);  // invalid sequences as U+FFFD
// True for empty text and for text that is UTF-8 throughout.
bool IsValidUtf8(const std::string& text);
