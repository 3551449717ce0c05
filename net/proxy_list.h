// The proxy setting the TCP client connects through, and the reading of
// the system's proxy list text. No Win32 here (fuzzed natively).
#pragma once

#include <cstdint>
#include <string>

struct ProxySetting {
    int proxyType = 0;  // 0 direct, 1 HTTP proxy reached with CONNECT
    std::string proxyHost;
    uint16_t proxyPort = 0;
};

// Entries "host:port" or "scheme=host:port" separated by ';', where host
// may be a bracketed IPv6 address ("[::1]:3128", kept without brackets). Every entry
// with a host and no scheme or the scheme "http" sets type 1, host and
// port: the last such entry wins. Nothing else is changed.
void ParseProxyList(const std::string& text, ProxySetting* setting);
