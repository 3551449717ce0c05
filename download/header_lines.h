// What the download engine reads from the lines of a response header:
// header names are matched without regard to case, values keep theirs.
// No Win32 here (fuzzed natively).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The value of the first line named name, without its leading blanks;
// false when no line has that name.
bool FindHeader(const std::vector<std::string>& lines, const std::string& name, std::string* value);

// The filename parameter of the first Content-Disposition line: the text
// between quotes, or an unquoted token up to ";", a blank or a quote. Empty when
// there is none.
std::string DispositionFileName(const std::vector<std::string>& lines);

// Content-Length of the lines; 0 when absent or not a number.
int64_t ContentLengthOf(const std::vector<std::string>& lines);

// The validator that binds a partial download to the server's file: a
// strong ETag value (with its quotes), else the Last-Modified value; empty
// when there is neither (a weak ETag cannot be used with If-Range).
std::string ValidatorOf(const std::vector<std::string>& lines);

// The server says it does not serve ranges ("Accept-Ranges: none").
bool RefusesRanges(const std::vector<std::string>& lines);

// A Transfer-Encoding other than identity (chunked, for one): the body
// bytes are framed, not the file's bytes.
bool HasTransferCoding(const std::vector<std::string>& lines);
