#include "platform/path_rules.h"

#include <gtest/gtest.h>

TEST(WithTrailingSlash, AddsABackslashOnlyWhenMissing) {
    const struct {
        const wchar_t* path;
        const wchar_t* expected;
    } cases[] = {
        {L"C:\\a", L"C:\\a\\"},
        {L"C:\\a\\", L"C:\\a\\"},
        {L"C:\\a/", L"C:\\a/"},
        {L"", L""},
        {L"C:", L"C:\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(WithTrailingSlash(c.path), c.expected);
}

TEST(IsValidInstallPath, AcceptsADriveAndCleanFolderNames) {
    const struct {
        const wchar_t* path;
        bool valid;
    } cases[] = {
        {L"C:\\Program Files\\App", true},
        {L"C:", true},
        {L"d:\\Brisol\\澄明数据恢复专家", true},
        {L"C:\\a\\", true},  // a trailing backslash leaves no empty piece
        {L"1:\\a", false},
        {L"C:\\a\\\\b", false},
        {L"\\\\server\\share", false},
        {L"C:\\a*b", false},
        {L"CD:\\a", false},
        {L"C\\a", false},
        {L"", false},
        {L"C:\\a/b", false},
        {L"C:\\a:b", false},
        {L"C:\\a?", false},
        {L"C:\\\"a\"", false},
        {L"C:\\<a>", false},
        {L"C:\\a|b", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidInstallPath(c.path), c.valid)
            << std::string(c.path, c.path + wcslen(c.path));
    }
}

TEST(FileTimeToUnixSeconds, CountsWholeSecondsFrom1970) {
    constexpr int64_t kEpoch = 116444736000000000LL;
    EXPECT_EQ(FileTimeToUnixSeconds(kEpoch), 0);
    EXPECT_EQ(FileTimeToUnixSeconds(kEpoch + 15 * 10000000LL + 9999999), 15);
    // 2038 and later do not overflow.
    EXPECT_EQ(FileTimeToUnixSeconds(kEpoch + 4102444800LL * 10000000LL), 4102444800LL);
    // Before 1970 the seconds are negative.
    EXPECT_EQ(FileTimeToUnixSeconds(kEpoch - 86400LL * 10000000LL), -86400);
    EXPECT_EQ(FileTimeToUnixSeconds(0), -11644473600LL);
}
