#include "platform/version.h"

#include <gtest/gtest.h>

#include <cwchar>

TEST(RangePlan, VersionAtLeast) {
    const struct {
        const wchar_t* a;
        const wchar_t* b;
        bool atLeast;
    } cases[] = {
        {L"1.5", L"1.5", true},
        {L"2.0", L"1.5", true},
        {L"1.4", L"1.5", false},
        {L"3.1.4.2", L"3.1.4.2", true},
        {L"3.1.4.10", L"3.1.4.9", true},
        {L"3.1.4", L"3.1.4.2", false},   // three pieces against four
        {L"3.1.4.2.0", L"3.1.4.2", false},
        {L"", L"", false},
        {L"1..2", L"1.2", true},  // empty pieces dropped
        {L"1.2", L"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CachedSetupIsCurrent(c.a, c.b), c.atLeast) << static_cast<int>(wcslen(c.a));
    }
}

TEST(InstalledVersionCheck, ComparesThePiecesBothVersionsHave) {
    const struct {
        const char* installed;
        const char* package;
        bool upToDate;
    } cases[] = {
        {"3.1.3.177", "3.1.3.177", true},
        {"3.1.3.177", "3.1.2.9", true},
        {"3.1.3.177", "3.1.4", false},
        {"3.1.3", "3.1", true},
        {"3.1", "3.1.5", true},  // only two pieces are compared
        {"", "3.1.5", true},     // unreadable installed version
        {"3.1.10", "3.1.9", true},
        {"3.1.9", "3.1.10", false},
        {"2.x", "3", false},
        {"10", "9.9.9", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsInstalledVersionUpToDate(c.installed, c.package), c.upToDate)
            << c.installed << " vs " << c.package;
    }
}
