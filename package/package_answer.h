// The package-information exchange's texts: the request JSON the installer
// sends and the answer it reads. Windows-free; jsoncpp does the JSON.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int64_t kDefaultPackageSize = 38335056;
constexpr int64_t kDefaultOriginSize = 93272075;
constexpr char kFallbackInstallerVersion[] = "0.9.0.1";

struct UrlEntry {
    int32_t id = 0;
    std::string url;
    uint32_t rank = 0;
};

struct PackageRecord {
    std::string packageName;  // UTF-8
    std::string version;
    int64_t size = kDefaultPackageSize;
    bool sizeGiven = false;  // size came from the answer, not the default
    int64_t originSize = kDefaultOriginSize;
    std::string md5;
    std::vector<UrlEntry> urls;
};

// The request JSON, written by jsoncpp's styled writer (members in name
// order). An empty version is sent as the fallback version.
std::string BuildPackageRequest(const std::string& appId, const std::string& installerVersion);

// Reads an answer body into a record that starts with the defaults; the
// sealed "data" member is opened with open(). Throws a text on every
// failure ("Json parse error", "member doesn't exit", "decrypt data empty",
// "parse decrypt data error", "member not exist") and lets the JSON
// library's own errors through for members of the wrong type.
using OpenSealedText = std::function<std::string(const std::string&)>;
PackageRecord ReadPackageAnswer(const std::string& body, const OpenSealedText& open);

// Highest rank first; equal ranks keep their order.
void SortUrlsByRank(std::vector<UrlEntry>& urls);
