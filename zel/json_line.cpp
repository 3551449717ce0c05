/*
 * Serialises a Json::Value tree by recursion into one string that CompactJson owns and passes
 * down. Append writes numbers, booleans and null itself, sends string values and member names
 * through AppendQuoted, and calls itself for array elements and object members. Text is only ever
 * added at the end, so the order of the calls is the order of the output.
 */
#include "zel/json_line.h"

#include <json/json.h>

namespace zel {
namespace {

void AppendQuoted(const char* begin, const char* end, std::string* out) {
    static const char kHex[] = "0123456789abcdef";
    *out += '"';
    for (const char* c = begin; c != end; ++c) {
        // Unsigned, because with a signed char the bytes from 0x80 up would be negative and pass
        // the control character test below.
        const unsigned char byte = static_cast<unsigned char>(*c);
        switch (byte) {
            case '"': *out += "\\\""; break;
            case '\\': *out += "\\\\"; break;
            case '\b': *out += "\\b"; break;
            case '\f': *out += "\\f"; break;
            case '\n': *out += "\\n"; break;
            case '\r': *out += "\\r"; break;
            case '\t': *out += "\\t"; break;
            default:
                if (byte < 0x20) {
                    *out += "\\u00";
                    *out += kHex[byte >> 4];
                    *out += kHex[byte & 15];
                } else {
                    *out += static_cast<char>(byte);  // UTF-8 bytes as they are
                }
        }
    }
    *out += '"';
}

void Append(const Json::Value& value, std::string* out) {
    switch (value.type()) {
        case Json::nullValue: *out += "null"; break;
        case Json::intValue: *out += Json::valueToString(value.asLargestInt()); break;
        case Json::uintValue: *out += Json::valueToString(value.asLargestUInt()); break;
        case Json::realValue: *out += Json::valueToString(value.asDouble()); break;
        case Json::booleanValue: *out += value.asBool() ? "true" : "false"; break;
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            if (value.getString(&begin, &end)) AppendQuoted(begin, end, out);
            break;
        }
        case Json::arrayValue: {
            *out += '[';
            for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
                if (i > 0) *out += ',';
                Append(value[i], out);
            }
            *out += ']';
            break;
        }
        case Json::objectValue: {
            // Members in the order of their names, as the stream writer has them.
            *out += '{';
            bool first = true;
            for (const std::string& name : value.getMemberNames()) {
                if (!first) *out += ',';
                first = false;
                AppendQuoted(name.data(), name.data() + name.size(), out);
                *out += ':';
                Append(value[name], out);
            }
            *out += '}';
            break;
        }
    }
}

}  // namespace

std::string CompactJson(const Json::Value& value) {
    std::string out;
    Append(value, &out);
    return out;
}

}  // namespace zel
