// Small text tasks shared by every subsystem. No Win32 here: this file is
// also built natively for the sanitizer and fuzzing builds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Leading decimal number (blanks and a sign allowed); 0 when none.
int64_t ParseInt64(const std::string& text);
std::string FormatInt64(int64_t value);

// Removes the leading characters of text that occur in set.
std::string TrimLeftChars(const std::string& text, const std::string& set);

// Index of the first occurrence, -1 when either text is empty or none.
int FindNarrow(const std::string& text, const std::string& what);
int FindWide(const std::wstring& text, const std::wstring& what);

// Every character of delimiters separates; empty pieces are dropped.
std::vector<std::string> SplitNarrow(const std::string& text, const std::string& delimiters);
std::vector<std::wstring> SplitWide(const std::wstring& text, const std::wstring& delimiters);

// Lower-case hex of raw bytes, two digits a byte.
std::string LowerHex(const std::string& bytes);
