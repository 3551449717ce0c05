#include "net/proxy_list.h"

#include "net/http_message.h"
#include "platform/strings.h"

void ParseProxyList(const std::string& text, ProxySetting* setting) {
    if (setting == nullptr) return;
    for (const std::string& entry : SplitNarrow(text, ";")) {
        const size_t equals = entry.find('=');
        const std::string scheme = equals == std::string::npos ? std::string() : entry.substr(0, equals);
        const std::string address = equals == std::string::npos ? entry : entry.substr(equals + 1);
        std::string host;
        std::string portText;
        if (!address.empty() && address[0] == '[') {
            // An IPv6 proxy: "[v6]:port".
            if (!SplitBracketedHost(address, &host, &portText)) continue;
        } else {
            const size_t colon = entry.find(':');
            const size_t hostStart = equals == std::string::npos ? 0 : equals + 1;
            const size_t hostEnd = colon == std::string::npos ? entry.size() : colon;
            host = hostEnd > hostStart ? entry.substr(hostStart, hostEnd - hostStart) : std::string();
            portText = colon == std::string::npos ? entry : entry.substr(colon + 1);
        }
        if (host.empty()) continue;
        if (!scheme.empty() && scheme != "http") continue;
        setting->proxyType = 1;
        setting->proxyHost = host;
        setting->proxyPort = static_cast<uint16_t>(ParseInt64(portText) & 0xFFFF);
    }
}
