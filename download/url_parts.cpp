#include "download/url_parts.h"

#include <cctype>
#include <vector>

#include "platform/strings.h"

bool IsHttpsUrl(const std::string& url) {
    static const char kScheme[] = "https:";
    if (url.size() < sizeof kScheme - 1) return false;
    for (size_t i = 0; i + 1 < sizeof kScheme; ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
    }
    return true;
}

UrlParts SplitUrl(const std::string& url) {
    const std::vector<std::string> pieces = SplitNarrow(url, "/");
    if (pieces.size() < 3) throw "invalid url";
    const std::vector<std::string> hostAndPort = SplitNarrow(pieces[1], ":");
    UrlParts parts;
    parts.secure = IsHttpsUrl(url);
    if (parts.secure) parts.port = 443;
    if (hostAndPort.size() == 1) {
        parts.host = hostAndPort[0];
    } else if (hostAndPort.size() == 2) {
        parts.host = hostAndPort[0];
        parts.port = static_cast<uint16_t>(ParseInt64(hostAndPort[1]));
    } else {
        throw "invalid host";
    }
    for (size_t i = 2; i < pieces.size(); ++i) parts.path += "/" + pieces[i];
    return parts;
}

std::string RedirectTarget(const std::string& location, const std::string& host, uint16_t port, bool secure) {
    if (location.compare(0, 4, "http") == 0) return location;
    if (!location.empty() && location[0] == '/') {
        return (secure ? "https://" : "http://") + host + ":" + FormatInt64(port) + location;
    }
    return location;
}

bool IsDowngrade(bool fromSecure, const std::string& target) { return fromSecure && !IsHttpsUrl(target); }
