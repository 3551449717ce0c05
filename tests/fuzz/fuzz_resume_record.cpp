// The resume record read back from disk: whatever the bytes, a record that
// parses is consistent and formats to the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "download/resume_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ResumeRecord record;
    if (!ParseResumeRecord(text, &record)) return 0;
    if (record.length <= 0 || record.ranges.empty() || WrittenBytes(record) < 0 ||
        WrittenBytes(record) > record.length) {
        __builtin_trap();
    }
    const std::string again = FormatResumeRecord(record);
    ResumeRecord reread;
    if (again.empty() || !ParseResumeRecord(again, &reread) || FormatResumeRecord(reread) != again) __builtin_trap();
    return 0;
}
