#include "platform/encoding.h"

#include <gtest/gtest.h>
#include <windows.h>

TEST(Encoding, WideToUtf8KeepsChineseText) {
    EXPECT_EQ(WideToUtf8(L"安装器"), "\xE5\xAE\x89\xE8\xA3\x85\xE5\x99\xA8");
    EXPECT_EQ(WideToUtf8(L"软件退出"), u8"软件退出");
    EXPECT_EQ(WideToUtf8(L"plain"), "plain");
    EXPECT_EQ(WideToUtf8(L""), "");
    // A lone surrogate is not dropped silently into garbage: U+FFFD.
    EXPECT_EQ(WideToUtf8(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Encoding, AnsiConversionsUseTheSystemCodePage) {
    EXPECT_EQ(AnsiToWide(""), L"");
    EXPECT_EQ(WideToAnsi(L""), "");
    EXPECT_EQ(AnsiToWide("C:\\BrisolPkg_1700000000"), L"C:\\BrisolPkg_1700000000");
    // A character of the code page round-trips through it.
    wchar_t wide = 0;
    const char byte = '\xE9';
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, &byte, 1, &wide, 1), 1);
    EXPECT_EQ(AnsiToWide(std::string(1, byte)), std::wstring(1, wide));
    EXPECT_EQ(WideToAnsi(std::wstring(1, wide)), std::string(1, byte));
}

TEST(Encoding, Utf8ToWideAndItsCheck) {
    EXPECT_EQ(Utf8ToWide("\xE5\xAE\x89\xE8\xA3\x85\xE5\x99\xA8"), L"安装器");
    EXPECT_EQ(Utf8ToWide(WideToUtf8(L"软件退出 https://x/")), L"软件退出 https://x/");
    EXPECT_EQ(Utf8ToWide(""), L"");
    // A broken sequence becomes U+FFFD, never bytes of another code page.
    EXPECT_EQ(Utf8ToWide("a\xFF" "b"), L"a\xFFFD" L"b");

    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"\xE5\xAE\x89", true},
        {"\xE5\xAE", false},          // cut inside a character
        {"\xFF", false},              // no UTF-8 byte at all
        {"\xC0\xAF", false},          // over-long '/'
        {"\xED\xA0\x80", false},      // a surrogate encoded
        {std::string("a\0b", 3), true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}
