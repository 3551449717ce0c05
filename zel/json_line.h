#pragma once
// One JSON value as a line of compact text, as jsoncpp's stream writer
// writes it with no indentation and UTF-8 kept as it is, without an output
// stream (a stream would bring in the whole C++ locale).
#include <string>

namespace Json {
class Value;
}

namespace zel {

// No newline at the end; its texts must be valid UTF-8.
std::string CompactJson(const Json::Value& value);

}  // namespace zel
