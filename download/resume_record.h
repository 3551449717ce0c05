// The record that lets a download survive the installer's end: what the
// partial file beside it belongs to (the package MD5 and length, the URL
// and the server's validator) and how far each range has been written.
// Text, one field a line:
//
//   brisol-resume 1
//   md5 <32 lower-case hexadecimal digits>
//   length <bytes>
//   url <the final URL>
//   validator <strong ETag with its quotes, or the Last-Modified value>
//   range <first> <next> <last>        (one line per range, in file order)
//
// No Win32 here (bytes read from disk: fuzzed natively).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ResumeRange {
    int64_t first = 0;  // file offset where the range begins
    int64_t next = 0;   // first byte position not written yet
    int64_t last = -1;  // last byte position, inclusive
};

struct ResumeRecord {
    std::string md5;
    int64_t length = 0;
    std::string url;
    std::string validator;
    std::vector<ResumeRange> ranges;
};

// The record's text, empty ranges left out; empty when the record could not
// be read back as it is (a value with a line break, ranges that do not
// cover the file).
std::string FormatResumeRecord(const ResumeRecord& record);

// False for anything but a whole, consistent record: every field once, a
// 32-digit MD5, non-empty ranges that cover [0, length) in order with each
// next within its range (or just past it).
bool ParseResumeRecord(const std::string& text, ResumeRecord* record);

// The bytes the ranges have written.
int64_t WrittenBytes(const ResumeRecord& record);
