// The texts of records and sealed messages: Base64 and one-line JSON.
#pragma once

#include <string>

namespace Json {
class Value;
}

namespace zel {

std::string Base64Encode(const std::string& bytes);
// False for anything but canonical padded Base64.
bool Base64Decode(const std::string& text, std::string* bytes);
// value as one line of JSON (no newline); its texts must be valid UTF-8.
std::string JsonLine(const Json::Value& value);

}  // namespace zel
