#include "download/url_parts.h"

#include <cctype>
#include <vector>

#include "net/http_message.h"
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
    UrlParts parts;
    parts.secure = IsHttpsUrl(url);
    if (parts.secure) parts.port = 443;
    if (pieces[1][0] == '[') {
        // An IPv6 literal: its colons are the address's, not the port's.
        std::string portText;
        if (!SplitBracketedHost(pieces[1], &parts.host, &portText)) throw "invalid host";
        if (!portText.empty()) parts.port = static_cast<uint16_t>(ParseInt64(portText));
        for (size_t i = 2; i < pieces.size(); ++i) parts.path += "/" + pieces[i];
        return parts;
    }
    const std::vector<std::string> hostAndPort = SplitNarrow(pieces[1], ":");
    if (hostAndPort.size() == 1) {
        parts.host = hostAndPort[0];
    } else if (hostAndPort.size() == 2) {
        parts.host = hostAndPort[0];
        parts.port = static_cast<uint16_t>(ParseInt64(hostAndPort[1]));
    } else {
        throw "invalid host";
    }
    // ":[x]" would read as a bracketed host once joined again.
    if (!parts.host.empty() && parts.host[0] == '[') throw "invalid host";
    for (size_t i = 2; i < pieces.size(); ++i) parts.path += "/" + pieces[i];
    return parts;
}

UrlParts ParseUrl(const std::string& url, UrlRefusedReport refused) {
    try {
        return SplitUrl(url);
    } catch (const char* reason) {
        refused(reason);
        throw "init url failed";
    }
}

std::string RedirectTarget(const std::string& location, const std::string& host, uint16_t port, bool secure) {
    if (location.compare(0, 4, "http") == 0) return location;
    if (!location.empty() && location[0] == '/') {
        return (secure ? "https://" : "http://") + HostForHeader(host) + ":" + FormatInt64(port) + location;
    }
    return location;
}

bool IsDowngrade(bool fromSecure, const std::string& target) { return fromSecure && !IsHttpsUrl(target); }
