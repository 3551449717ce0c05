#include "package/package_answer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Opens "sealed:<text>" to <text>; anything else opens to nothing.
std::string OpenTest(const std::string& data) {
    const std::string prefix = "sealed:";
    return data.compare(0, prefix.size(), prefix) == 0 ? data.substr(prefix.size()) : std::string();
}

std::string Answer(const std::string& payload) {
    std::string escaped;
    for (char c : payload) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return "{\"code\": 0, \"data\": \"sealed:" + escaped + "\"}";
}

// The failure text, "json" for the JSON library's own errors, "" for none.
std::string FailureOf(const std::string& body) {
    try {
        ReadPackageAnswer(body, OpenTest);
    } catch (const char* text) {
        return text;
    } catch (const std::exception&) {
        return "json";
    }
    return "";
}

}  // namespace

TEST(PackageRequest, IsStyledJsonWithMembersInNameOrder) {
    EXPECT_EQ(BuildPackageRequest("84296733", "3.1.3.177"),
              "{\n"
              "   \"app_id\" : \"84296733\",\n"
              "   \"seed\" : {\n"
              "      \"dependency\" : \"\",\n"
              "      \"hardware\" : \"\",\n"
              "      \"network\" : \"\",\n"
              "      \"system\" : \"\"\n"
              "   },\n"
              "   \"version\" : \"3.1.3.177\"\n"
              "}\n");
    EXPECT_NE(BuildPackageRequest("84296733", "").find("\"version\" : \"0.9.0.1\""), std::string::npos);
}

TEST(PackageAnswer, ReadsInfoAndUrls) {
    const PackageRecord r = ReadPackageAnswer(
        Answer(R"({"info": {"package_name": "澄明", "version": "3.1.4.2", "size": 1234,
                   "origin_size": "5678", "md5": "900150983cd24fb0d6963f7d28e17f72"},
                   "urls": [{"id": 7, "url": "http://a.example/s.exe", "rank": 2},
                            {"url": "http://b.example/s.exe"}]})"),
        OpenTest);
    EXPECT_EQ(r.packageName, "澄明");
    EXPECT_EQ(r.version, "3.1.4.2");
    EXPECT_EQ(r.size, 1234);
    EXPECT_EQ(r.originSize, 5678);
    EXPECT_EQ(r.md5, "900150983cd24fb0d6963f7d28e17f72");
    ASSERT_EQ(r.urls.size(), 2u);
    EXPECT_EQ(r.urls[0].id, 7);
    EXPECT_EQ(r.urls[0].url, "http://a.example/s.exe");
    EXPECT_EQ(r.urls[0].rank, 2u);
    EXPECT_EQ(r.urls[1].id, 0);  // absent members are 0
    EXPECT_EQ(r.urls[1].rank, 0u);
}

TEST(PackageAnswer, SizesAreLeadingNumbersWithDefaultsForZero) {
    const struct {
        const char* info;
        int64_t size;
        int64_t originSize;
    } cases[] = {
        {R"({"size": "4096MB"})", 4096, kDefaultOriginSize},
        {R"({"size": "MB4096"})", kDefaultPackageSize, kDefaultOriginSize},
        {R"({"size": 0, "origin_size": "0"})", kDefaultPackageSize, kDefaultOriginSize},
        {R"({})", kDefaultPackageSize, kDefaultOriginSize},
        {R"({"size": 5000000000})", 5000000000LL, kDefaultOriginSize},
        {R"({"origin_size": 12.0})", kDefaultPackageSize, 12},
    };
    for (const auto& c : cases) {
        const PackageRecord r =
            ReadPackageAnswer(Answer(std::string(R"({"urls": [], "info": )") + c.info + "}"), OpenTest);
        EXPECT_EQ(r.size, c.size) << c.info;
        EXPECT_EQ(r.originSize, c.originSize) << c.info;
    }
}

TEST(PackageAnswer, TextMembersTakeJsoncppsStringConversion) {
    const PackageRecord r = ReadPackageAnswer(
        Answer(R"({"info": {"version": 3, "md5": true, "package_name": null}, "urls": []})"), OpenTest);
    EXPECT_EQ(r.version, "3");
    EXPECT_EQ(r.md5, "true");
    EXPECT_EQ(r.packageName, "");
}

TEST(PackageAnswer, EveryFailureHasItsText) {
    const struct {
        std::string body;
        const char* failure;
    } cases[] = {
        {"", "Json parse error"},
        {"not json", "Json parse error"},
        {R"({"data": "sealed:{}"})", "member doesn't exit"},
        {R"({"code": 0})", "member doesn't exit"},
        {R"({"code": 1, "data": "sealed:{}"})", "member doesn't exit"},
        {R"({"code": "0", "data": "sealed:{}"})", "member doesn't exit"},
        {R"({"code": 0.0, "data": "sealed:{}"})", "member doesn't exit"},
        {R"([0])", "member doesn't exit"},
        {R"({"code": 0, "data": "tampered"})", "decrypt data empty"},
        {R"({"code": 0, "data": "sealed:{oops"})", "parse decrypt data error"},
        {Answer(R"({"urls": []})"), "member not exist"},
        {Answer(R"({"info": {}})"), "member not exist"},
        {Answer(R"({"info": {}, "urls": {}})"), "member not exist"},
        {Answer(R"({"info": {}, "urls": "x"})"), "member not exist"},
        {Answer(R"({"info": {}, "urls": [3]})"), "member not exist"},
        {Answer(R"({"info": [], "urls": []})"), "member not exist"},
        {Answer(R"({"info": {}, "urls": [{"id": "7"}]})"), "json"},
        {Answer(R"({"info": {}, "urls": [{"rank": -1}]})"), "json"},
        {Answer(R"({"info": {}, "urls": [{"id": 4294967296}]})"), "json"},
        {Answer(R"({"info": {"version": {}}, "urls": []})"), "json"},
        {Answer(R"({"info": {}, "urls": [{"url": [1]}]})"), "json"},
        {Answer(R"({"info": {}, "urls": []})"), ""},
        {Answer(R"({"info": null, "urls": []})"), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FailureOf(c.body), c.failure) << c.body;
}

TEST(SortUrlsByRank, HighestFirstAndStableForEqualRanks) {
    std::vector<UrlEntry> urls = {{1, "r1", 1}, {2, "r5a", 5}, {3, "r5b", 5}, {4, "r3", 3}};
    SortUrlsByRank(urls);
    std::vector<std::string> order;
    for (const auto& u : urls) order.push_back(u.url);
    EXPECT_EQ(order, (std::vector<std::string>{"r5a", "r5b", "r3", "r1"}));

    std::vector<UrlEntry> big = {{1, "low", 0}, {2, "top", 4294967295u}, {3, "mid", 7}};
    SortUrlsByRank(big);
    EXPECT_EQ(big[0].url, "top");  // unsigned comparison
    EXPECT_EQ(big[2].url, "low");

    std::vector<UrlEntry> none;
    SortUrlsByRank(none);
    EXPECT_TRUE(none.empty());
}
