#include "download/url_parts.h"

#include <vector>

#include "platform/strings.h"

UrlParts SplitUrl(const std::string& url) {
    const std::vector<std::string> pieces = SplitNarrow(url, "/");
    if (pieces.size() < 3) throw "invalid url";
    const std::vector<std::string> hostAndPort = SplitNarrow(pieces[1], ":");
    UrlParts parts;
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

std::string RedirectTarget(const std::string& location, const std::string& host, uint16_t port) {
    if (location.compare(0, 4, "http") == 0) return location;
    if (!location.empty() && location[0] == '/') {
        return "http://" + host + ":" + FormatInt64(port) + location;
    }
    return location;
}
