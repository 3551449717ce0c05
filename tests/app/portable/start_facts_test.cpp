#include "app/start_facts.h"

#include <gtest/gtest.h>

#include <limits>

TEST(SoftPackageName, IsTheFileNameWithoutItsExtension) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"C:\\Users\\me\\Downloads\\setup_U1234.exe", "setup_U1234"},
        {"D:\\setup_U1234.exe", "setup_U1234"},
        {"setup_U1234.exe", ""},  // no folder part
        {"C:\\dl\\", ""},
        {"C:\\dl\\a.b", ""},
        {"C:\\下载\\澄明安装.exe", "澄明安装"},
    };
    for (const auto& c : cases) EXPECT_EQ(SoftPackageName(c.path), c.expected) << c.path;
}

TEST(FileNamePart, IsTheTextAfterTheLastBackslash) {
    EXPECT_EQ(FileNamePart("C:\\Windows\\explorer.exe"), "explorer.exe");
    EXPECT_EQ(FileNamePart("explorer.exe"), "explorer.exe");
    EXPECT_EQ(FileNamePart("C:\\dir\\"), "");
}

TEST(DownloadTimeSeconds, IsWriteMinusCreationWhenLater) {
    EXPECT_EQ(DownloadTimeSeconds(1000, 1042), 42);
    EXPECT_EQ(DownloadTimeSeconds(1000, 1000), 0);
    EXPECT_EQ(DownloadTimeSeconds(1000, 10), 0);
    EXPECT_EQ(DownloadTimeSeconds(-50, 50), 100);
    EXPECT_EQ(DownloadTimeSeconds(0, int64_t{1} << 40), std::numeric_limits<int32_t>::max());
}
