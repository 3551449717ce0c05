#include "package/package_answer.h"

#include <json/json.h>

#include "platform/strings.h"

// The non-strict reader and the styled writer are the exchange's format;
// jsoncpp marks both as old-style API.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

Json::Value ParseOrThrow(const std::string& text, const char* failure) {
    Json::Reader reader;
    Json::Value value;
    if (!reader.parse(text, value)) throw failure;
    return value;
}

// A size member: read as text, its leading number; 0 keeps the default.
int64_t SizeOf(const Json::Value& info, const char* name, int64_t fallback, bool* given = nullptr) {
    if (!info.isMember(name)) return fallback;
    const int64_t value = ParseInt64(info[name].asString());
    if (given != nullptr) *given = value != 0;
    return value == 0 ? fallback : value;
}

}  // namespace

std::string BuildPackageRequest(const std::string& appId, const std::string& installerVersion) {
    Json::Value seed(Json::objectValue);
    seed["dependency"] = "";
    seed["hardware"] = "";
    seed["network"] = "";
    seed["system"] = "";
    Json::Value request(Json::objectValue);
    request["app_id"] = appId;
    request["seed"] = seed;
    request["version"] = installerVersion.empty() ? kFallbackInstallerVersion : installerVersion;
    return Json::StyledWriter().write(request);
}

PackageRecord ReadPackageAnswer(const std::string& body, const OpenSealedText& open) {
    const Json::Value outer = ParseOrThrow(body, "Json parse error");
    // Only the integer 0 is success: not "0", not 0.0.
    if (!outer.isObject() || !outer.isMember("code") || !outer.isMember("data")) {
        throw "member doesn't exit";
    }
    const Json::Value& code = outer["code"];
    const bool integer = code.type() == Json::intValue || code.type() == Json::uintValue;
    if (!integer || code.asLargestInt() != 0) throw "member doesn't exit";

    const std::string plain = open(outer["data"].asString());
    if (plain.empty()) throw "decrypt data empty";
    const Json::Value inner = ParseOrThrow(plain, "parse decrypt data error");
    if (!inner.isObject() || !inner.isMember("info") || !inner.isMember("urls")) {
        throw "member not exist";
    }

    const Json::Value& urls = inner["urls"];
    const Json::Value& info = inner["info"];
    if (!urls.isArray() || !(info.isObject() || info.isNull())) throw "member not exist";

    PackageRecord record;
    for (const Json::Value& element : urls) {
        if (!element.isObject()) throw "member not exist";
        UrlEntry entry;
        entry.id = element["id"].asInt();
        entry.url = element["url"].asString();
        entry.rank = element["rank"].asUInt();
        record.urls.push_back(entry);
    }
    if (info.isObject()) {
        if (info.isMember("package_name")) record.packageName = info["package_name"].asString();
        if (info.isMember("version")) record.version = info["version"].asString();
        record.size = SizeOf(info, "size", kDefaultPackageSize, &record.sizeGiven);
        record.originSize = SizeOf(info, "origin_size", kDefaultOriginSize);
        if (info.isMember("md5")) record.md5 = info["md5"].asString();
    }
    return record;
}

void SortUrlsByRank(std::vector<UrlEntry>& urls) {
    // A bubble sort that swaps only on a strictly smaller left rank is stable.
    for (size_t pass = 0; pass + 1 < urls.size(); ++pass) {
        bool swapped = false;
        for (size_t i = 0; i + 1 < urls.size() - pass; ++i) {
            if (urls[i].rank < urls[i + 1].rank) {
                std::swap(urls[i], urls[i + 1]);
                swapped = true;
            }
        }
        if (!swapped) break;
    }
}
