// Base64 for the texts of records and sealed messages (their JSON lines
// come from zel/json_line.h).
#pragma once

#include <string>

namespace zel {

std::string Base64Encode(const std::string& bytes);
// False for anything but canonical padded Base64.
bool Base64Decode(const std::string& text, std::string* bytes);

}  // namespace zel
