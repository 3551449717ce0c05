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
