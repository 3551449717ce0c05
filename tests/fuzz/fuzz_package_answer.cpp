// The package answer reader: the outer JSON and, as "opened" text, the
// payload after the seal is opened (the input's second part).
#include <cstddef>
#include <cstdint>
#include <string>

#include <json/json.h>

#include "package/package_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string body = input.substr(0, split);
    const std::string payload = split == std::string::npos ? std::string() : input.substr(split + 1);
    try {
        PackageRecord record = ReadPackageAnswer(body, [&](const std::string&) { return payload; });
        SortUrlsByRank(record.urls);
        for (size_t i = 1; i < record.urls.size(); ++i) {
            if (record.urls[i - 1].rank < record.urls[i].rank) __builtin_trap();
        }
        if (record.size == 0 || record.originSize == 0) __builtin_trap();
    } catch (const char*) {
    } catch (const Json::Exception&) {
    }
    return 0;
}
