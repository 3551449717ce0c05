#include "net/proxy_list.h"

#include <gtest/gtest.h>

TEST(ParseProxyList, TakesTheLastHttpEntryWithAHost) {
    const struct {
        const char* text;
        int type;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"http=p1:81;https=p2:443", 1, "p1", 81},
        {"p1:82", 1, "p1", 82},
        {"p1:82;http=p2:80", 1, "p2", 80},
        {"socks=s1:1080", 0, "", 0},
        {"https=p2:443;socks=s1:1080", 0, "", 0},
        {"=p1:80", 1, "p1", 80},            // empty scheme qualifies
        {"http=:80", 0, "", 0},             // empty host is skipped
        {"http=:80;p3:83", 1, "p3", 83},
        {"http=p1", 1, "p1", 0},            // the whole entry is the port text
        {"http=p1:65617", 1, "p1", 81},     // low 16 bits
        {"HTTP=p1:80", 0, "", 0},           // the scheme is case-sensitive
        {";;p1:84;;", 1, "p1", 84},         // empty pieces dropped
        {"p1: 85", 1, "p1", 85},            // blanks before the number
        {"p1:x", 1, "p1", 0},
        {"", 0, "", 0},
        {"[::1]:3128", 1, "::1", 3128},     // IPv6 proxies, without brackets
        {"http=[2001:db8::2]:81", 1, "2001:db8::2", 81},
        {"http=[::1]", 1, "::1", 0},
        {"http=[::1:81;p3:83", 1, "p3", 83},  // unclosed bracket skipped
        {"https=[::1]:443", 0, "", 0},
    };
    for (const auto& c : cases) {
        ProxySetting setting;
        ParseProxyList(c.text, &setting);
        EXPECT_EQ(setting.proxyType, c.type) << c.text;
        EXPECT_EQ(setting.proxyHost, c.host) << c.text;
        EXPECT_EQ(setting.proxyPort, c.port) << c.text;
    }
}

TEST(ParseProxyList, LeavesTheSettingAloneWhenNothingQualifies) {
    ProxySetting setting;
    setting.proxyType = 0;
    setting.proxyHost = "kept";
    setting.proxyPort = 7;
    ParseProxyList("socks=s1:1080;https=h:1", &setting);
    EXPECT_EQ(setting.proxyType, 0);
    EXPECT_EQ(setting.proxyHost, "kept");
    EXPECT_EQ(setting.proxyPort, 7);
}
