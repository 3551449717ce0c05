// The config.ini record on real files: loading, SetCachedFile with writing
// on and off, Unicode paths, files written before in the ANSI code page,
// and planted links.
#include "download/download_cache.h"

#include <gtest/gtest.h>

#include "support/download_support.h"
#include "platform/encoding.h"
#include "platform/file_digest.h"

using namespace testing_support;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

namespace {

std::wstring IniValue(const std::wstring& ini, const wchar_t* key) {
    wchar_t buffer[1024] = {};
    GetPrivateProfileStringW(L"General", key, L"<none>", buffer, 1023, ini.c_str());
    return buffer;
}

class DownloadCacheTest : public ::testing::Test {
protected:
    TempFolder folder;
    const std::wstring ini = folder / L"TELMAR\\config.ini";
    // Remembered files live beside config.ini.
    const std::wstring setup = folder / L"TELMAR\\setup.exe";
    void SetUp() override {
        CreateDirectoryW((folder / L"TELMAR").c_str(), nullptr);
        WriteFileBytes(setup, TestBytes(3000));
    }
    std::wstring Md5() const { return AnsiToWide(FileMd5Hex(setup)); }
};

}  // namespace

TEST_F(DownloadCacheTest, MissingFileIsCreatedAsUnicodeWithEmptyKeys) {
    DownloadCache cache(ini);
    EXPECT_EQ(ReadFileBytes(ini).substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(IniValue(ini, L"md5"), L"");
    EXPECT_EQ(IniValue(ini, L"path"), L"");
    EXPECT_TRUE(cache.md5().empty());
    EXPECT_TRUE(cache.path().empty());
}

TEST_F(DownloadCacheTest, SetCachedFileWithWritingOnAndOff) {
    DownloadCache cache(ini);
    EXPECT_FALSE(cache.SetCachedFile(L"", setup, true));
    EXPECT_FALSE(cache.SetCachedFile(Md5(), L"", true));

    EXPECT_TRUE(cache.SetCachedFile(Md5(), setup, false));
    EXPECT_EQ(cache.md5(), Md5());
    EXPECT_EQ(cache.path(), setup);
    EXPECT_EQ(IniValue(ini, L"md5"), L"");  // writing off: the file is unchanged

    const std::wstring other = folder / L"TELMAR\\other.exe";
    WriteFileBytes(other, "other");
    EXPECT_TRUE(cache.SetCachedFile(AnsiToWide(FileMd5Hex(other)), other, true));
    EXPECT_EQ(IniValue(ini, L"md5"), AnsiToWide(FileMd5Hex(other)));
    EXPECT_EQ(IniValue(ini, L"path"), other);

    // A digest the file does not have empties the record and the file.
    EXPECT_FALSE(cache.SetCachedFile(L"0123456789abcdef0123456789abcdef", setup, true));
    EXPECT_TRUE(cache.md5().empty());
    EXPECT_TRUE(cache.path().empty());
    EXPECT_EQ(IniValue(ini, L"md5"), L"");
    EXPECT_EQ(IniValue(ini, L"path"), L"");
    // Upper-case hex is not the digest's form.
    std::wstring upper = Md5();
    for (wchar_t& c : upper) c = towupper(c);
    EXPECT_FALSE(cache.SetCachedFile(upper, setup, true));
}

TEST_F(DownloadCacheTest, LoadingKeepsOnlyAnEntryWhoseFileStillHasItsDigest) {
    {
        DownloadCache cache(ini);
        ASSERT_TRUE(cache.SetCachedFile(Md5(), setup, true));
    }
    {
        DownloadCache cache(ini);
        EXPECT_EQ(cache.path(), setup);
        EXPECT_EQ(cache.md5(), Md5());
    }
    const std::wstring written = Md5();
    DeleteFileW(setup.c_str());
    DownloadCache stale(ini);
    EXPECT_TRUE(stale.path().empty());
    EXPECT_TRUE(stale.md5().empty());
    // The stale entry stays in the file until a new one replaces it.
    EXPECT_EQ(IniValue(ini, L"md5"), written);
    EXPECT_EQ(IniValue(ini, L"path"), setup);
}

TEST_F(DownloadCacheTest, ChinesePathsRoundTrip) {
    const std::wstring chinese = folder / L"TELMAR\\澄明数据恢复专家.exe";
    WriteFileBytes(chinese, "chinese");
    {
        DownloadCache cache(ini);
        ASSERT_TRUE(cache.SetCachedFile(AnsiToWide(FileMd5Hex(chinese)), chinese, true));
        cache.SetLaunchAppName(L"C:\\用户\\资源管理器.exe");
    }
    EXPECT_EQ(IniValue(ini, L"path"), chinese);
    EXPECT_EQ(IniValue(ini, L"launch_appname"), L"C:\\用户\\资源管理器.exe");
    DownloadCache again(ini);
    EXPECT_EQ(again.path(), chinese);
}

TEST_F(DownloadCacheTest, FileWrittenBeforeInTheAnsiCodePageIsReadAsItIs) {
    CreateDirectoryW((folder / L"TELMAR").c_str(), nullptr);
    WriteFileBytes(ini, "[General]\r\nmd5=" + FileMd5Hex(setup) + "\r\npath=" + WideToAnsi(setup) + "\r\n");
    DownloadCache cache(ini);
    EXPECT_EQ(cache.path(), setup);
    EXPECT_EQ(cache.md5(), Md5());
}

TEST_F(DownloadCacheTest, NothingIsWrittenThroughAHardLink) {
    CreateDirectoryW((folder / L"TELMAR").c_str(), nullptr);
    const std::wstring elsewhere = folder / L"elsewhere.ini";
    WriteFileBytes(elsewhere, "[General]\r\nkeep=1\r\n");
    ASSERT_TRUE(CreateHardLinkW(ini.c_str(), elsewhere.c_str(), nullptr));
    DownloadCache cache(ini);
    cache.SetLaunchAppName(L"C:\\x.exe");
    EXPECT_TRUE(cache.SetCachedFile(Md5(), setup, true));
    EXPECT_EQ(ReadFileBytes(elsewhere), "[General]\r\nkeep=1\r\n");
}

// Any program of the user's can write config.ini: a path= naming a good
// copy of the setup program anywhere but beside config.ini is not taken,
// so nothing ever runs from a folder of that program's choosing.
TEST_F(DownloadCacheTest, APathOutsideTheCacheFolderIsNeverTaken) {
    const std::wstring elsewhere = folder / L"planted\\setup.exe";
    CreateDirectoryW((folder / L"planted").c_str(), nullptr);
    WriteFileBytes(elsewhere, TestBytes(3000));
    CreateDirectoryW((folder / L"TELMAR\\sub").c_str(), nullptr);
    const std::wstring below = folder / L"TELMAR\\sub\\setup.exe";
    WriteFileBytes(below, TestBytes(3000));
    for (const std::wstring& path : {elsewhere, below, folder / L"TELMAR\\..\\planted\\setup.exe",
                                     folder / L"TELMAR\\sub\\..\\..\\planted\\setup.exe"}) {
        SCOPED_TRACE(WideToUtf8(path));
        DeleteFileW(ini.c_str());
        WriteFileBytes(ini, "[General]\r\nmd5=" + FileMd5Hex(elsewhere) + "\r\npath=" + WideToAnsi(path) + "\r\n");
        DownloadCache loaded(ini);
        EXPECT_TRUE(loaded.path().empty());
        EXPECT_TRUE(loaded.md5().empty());
        DownloadCache cache(ini);
        EXPECT_FALSE(cache.SetCachedFile(Md5(), path, false));
        EXPECT_TRUE(cache.path().empty());
    }
    // The same bytes beside config.ini are taken, in any letter case.
    std::wstring upper = setup;
    for (wchar_t& c : upper) c = towupper(c);
    DownloadCache cache(ini);
    EXPECT_TRUE(cache.SetCachedFile(Md5(), upper, false));
}

// Written by our own writer through the checked handle: the profile
// functions read what it wrote, other keys stay, and a file written before
// in the ANSI code page becomes UTF-16LE with its byte-order mark.
TEST_F(DownloadCacheTest, WritesKeepTheFormTheProfileFunctionsRead) {
    WriteFileBytes(ini, "[General]\r\nmd5=\r\npath=\r\nkeep=1\r\n[Other]\r\nmd5=other\r\n");
    {
        DownloadCache cache(ini);
        cache.RememberVerifiedFile(Md5(), setup);
        cache.SetLaunchAppName(L"C:\\用户\\资源管理器.exe");
    }
    EXPECT_EQ(ReadFileBytes(ini).substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(IniValue(ini, L"md5"), Md5());
    EXPECT_EQ(IniValue(ini, L"path"), setup);
    EXPECT_EQ(IniValue(ini, L"keep"), L"1");
    EXPECT_EQ(IniValue(ini, L"launch_appname"), L"C:\\用户\\资源管理器.exe");
    wchar_t other[64] = {};
    GetPrivateProfileStringW(L"Other", L"md5", L"", other, 63, ini.c_str());
    EXPECT_STREQ(other, L"other");
    DownloadCache again(ini);
    EXPECT_EQ(again.path(), setup);
}
