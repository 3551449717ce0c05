#include <gtest/gtest.h>

#include "telemetry/zip_entry_name.h"

TEST(ZipEntryName, PlainFileNamesPass) {
    for (const char* name : {"Zel.dll", "Zel.exe", "bg.png", "a", "name with blanks.txt", "x.y.z"}) {
        EXPECT_TRUE(IsPlainZipEntryName(name)) << name;
    }
}

TEST(ZipEntryName, NamesThatLeaveTheFolderAreRefused) {
    for (const char* name : {"", ".", "..", "../Zel.dll", "..\\Zel.dll", "a/../../b", "sub/Zel.dll",
                             "sub\\Zel.dll", "C:Zel.dll", "C:\\Windows\\x.dll", "/etc/passwd", "\\\\host\\x",
                             "Zel.dll:stream", "a..b", "trailing.", "trailing ", "tab\tname"}) {
        EXPECT_FALSE(IsPlainZipEntryName(name)) << name;
    }
}
