#include <gtest/gtest.h>

#include "platform/zip_entry_name.h"

TEST(ZipEntryName, PlainFileNamesPass) {
    for (const char* name : {"Zel.dll", "Zel.exe", "bg.png", "a", "name with blanks.txt", "x.y.z",
                             "CONSOLE.txt", "COM10", "COMX.dll", "LPT", "NULL", "my.con", "aux_x.png",
                             "xNUL"}) {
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

TEST(ZipEntryName, DeviceNamesAreRefusedWithOrWithoutAnExtension) {
    for (const char* name : {"CON", "PRN", "AUX", "NUL", "con", "Nul.txt", "aux.dll", "PRN.tar.gz",
                             "COM1", "com9.png", "COM5.dll", "LPT1", "lpt9.txt", "LPT3.x.y",
                             "CON .txt", "NUL ", "CONIN$", "conout$.log", "COM0"}) {
        EXPECT_FALSE(IsPlainZipEntryName(name)) << name;
    }
}
