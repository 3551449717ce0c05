#include "zel/json_line.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <limits>
#include <string>

namespace {

// What the library's lines were written with before: jsoncpp's stream
// writer, no indentation, UTF-8 as it is.
std::string StreamWriterLine(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

Json::Value Sample() {
    Json::Value record(Json::objectValue);
    record["event"] = "install_begin";
    record["time_ms"] = static_cast<Json::Int64>(1735689600123);
    record["pid"] = static_cast<Json::UInt>(4294967295u);
    record["negative"] = static_cast<Json::Int64>(std::numeric_limits<Json::Int64>::min());
    record["big"] = static_cast<Json::UInt64>(std::numeric_limits<Json::UInt64>::max());
    record["ratio"] = 0.1;
    record["whole"] = 3.0;
    record["tiny"] = 5e-324;
    record["nothing"] = Json::Value();
    record["yes"] = true;
    record["no"] = false;
    record["empty_list"] = Json::Value(Json::arrayValue);
    record["empty_map"] = Json::Value(Json::objectValue);
    record["\xe4\xb8\xad\xe6\x96\x87 key"] = "\xe5\xae\x89\xe8\xa3\x85 \"quoted\" back\\slash /";
    record["controls"] = std::string("\b\f\n\r\t\x01\x1f\x7f", 8);
    record["with_nul"] = Json::Value(std::string("a\0b", 3));
    Json::Value& items = record["items"];
    for (int i = 0; i < 40; ++i) {  // long enough for the writer's multi-line arrays
        Json::Value item(Json::objectValue);
        item["name"] = "field" + std::to_string(i);
        item["value"] = i % 3 == 0 ? Json::Value(i) : Json::Value(Json::arrayValue);
        items.append(item);
    }
    record["nested"]["deeper"]["list"].append(1);
    record["nested"]["deeper"]["list"].append("two");
    record["B"] = "capital before small";
    return record;
}

}  // namespace

TEST(CompactJson, WritesTheBytesOfTheStreamWriter) {
    const Json::Value record = Sample();
    EXPECT_EQ(zel::CompactJson(record), StreamWriterLine(record));
    for (const auto& name : record.getMemberNames())
        EXPECT_EQ(zel::CompactJson(record[name]), StreamWriterLine(record[name])) << name;
}

TEST(CompactJson, WritesOneLineOfCompactText) {
    Json::Value value(Json::objectValue);
    value["b"] = 1;
    value["a"].append("x\ny");
    EXPECT_EQ(zel::CompactJson(value), "{\"a\":[\"x\\ny\"],\"b\":1}");
}
