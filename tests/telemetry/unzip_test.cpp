// Unpacking archives into a folder, including names that try to leave it.
#include <gtest/gtest.h>

#include "platform/paths.h"
#include "platform/unzip.h"
#include "support/telemetry_support.h"
#include "support/test_support.h"

using namespace testing_support;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

struct Unpacked {
    TempFolder root;
    std::wstring archive = root / L"a.zip";
    std::wstring folder = root / L"out\\";
    explicit Unpacked(const std::vector<std::pair<std::string, std::string>>& entries) {
        WriteFileBytes(archive, ZipOf(entries));
        CreateDirectoryTree(folder);
    }
};

TEST(Unzip, WritesEveryEntryIntoTheFolder) {
    Unpacked u({{"Zel.dll", "library bytes"}, {"Zel.exe", std::string(5000, 'e')}});
    EXPECT_EQ(UnzipToFolder(u.folder, u.archive), 0);
    EXPECT_EQ(ReadFileBytes(u.folder + L"Zel.dll"), "library bytes");
    EXPECT_EQ(ReadFileBytes(u.folder + L"Zel.exe"), std::string(5000, 'e'));
}

TEST(Unzip, RefusesNamesThatLeaveTheFolderOrNameADevice) {
    for (const char* bad : {"../up.txt", "..\\up.txt", "sub/../../up.txt", "C:up.txt", "sub\\x.txt",
                            "COM1", "aux.dll", "NUL.txt", "lpt1.png", "CON"}) {
        Unpacked u({{"first.txt", "1"}, {bad, "escaped"}, {"last.txt", "3"}});
        EXPECT_EQ(UnzipToFolder(u.folder, u.archive), -1) << bad;
        EXPECT_TRUE(FileExists(u.folder + L"first.txt")) << bad;
        EXPECT_FALSE(FileExists(u.folder + L"last.txt")) << "stops at the failed entry: " << bad;
        EXPECT_FALSE(FileExists(u.root / L"up.txt")) << bad;

        DeleteFilePath(u.folder + L"first.txt");
        UnzipAllToFolder(u.folder, u.archive);
        EXPECT_TRUE(FileExists(u.folder + L"first.txt")) << bad;
        EXPECT_TRUE(FileExists(u.folder + L"last.txt")) << "goes on after the failed entry: " << bad;
        EXPECT_FALSE(FileExists(u.root / L"up.txt")) << bad;
        EXPECT_FALSE(DirectoryExists(u.folder + L"sub")) << bad;
    }
}

TEST(Unzip, FailsForWhatIsNoArchiveOrHoldsNothing) {
    TempFolder root;
    WriteFileBytes(root / L"junk.zip", "this is not a zip archive");
    WriteFileBytes(root / L"empty.zip", ZipOf({}));
    WriteFileBytes(root / L"zero.zip", ZipOf({{"zero.txt", ""}}));
    const std::wstring folder = root / L"";
    EXPECT_EQ(UnzipToFolder(folder, root / L"missing.zip"), -1);
    EXPECT_EQ(UnzipToFolder(folder, root / L"junk.zip"), -1);
    EXPECT_EQ(UnzipToFolder(folder, root / L"empty.zip"), -1);
    EXPECT_EQ(UnzipToFolder(folder, root / L"zero.zip"), -1) << "an empty entry";
    EXPECT_EQ(UnzipToFolder(L"", root / L"junk.zip"), -1);
    EXPECT_EQ(UnzipToFolder(folder, L""), -1);
}

TEST(Unzip, AFileInUseIsPassedOver) {
    Unpacked u({{"in_use.dll", "new"}, {"other.txt", "other"}});
    WriteFileBytes(u.folder + L"in_use.dll", "old");
    HANDLE locked = CreateFileW((u.folder + L"in_use.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    EXPECT_EQ(UnzipToFolder(u.folder, u.archive), -1);
    UnzipAllToFolder(u.folder, u.archive);
    CloseHandle(locked);
    EXPECT_EQ(ReadFileBytes(u.folder + L"in_use.dll"), "old");
    EXPECT_EQ(ReadFileBytes(u.folder + L"other.txt"), "other");
    EXPECT_FALSE(FindFirstEntry(u.folder, L"*.part")) << "no half-written file is left";
}

TEST(Unzip, AFileInUseThatAlreadyHoldsTheEntryCountsAsWritten) {
    Unpacked u(Entries{{"in_use.dll", "same"}});
    WriteFileBytes(u.folder + L"in_use.dll", "same");
    HANDLE locked = CreateFileW((u.folder + L"in_use.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    EXPECT_EQ(UnzipToFolder(u.folder, u.archive), 0);
    CloseHandle(locked);
    // Nothing is left beside it.
    EXPECT_FALSE(FindFirstEntry(u.folder, L"*.part"));
}

TEST(Unzip, EntryDigestIsTheSha256OfItsBytes) {
    Unpacked u(Entries{{"abc.txt", "abc"}});
    const std::string digest = ZipEntrySha256(u.archive, "abc.txt");
    ASSERT_EQ(digest.size(), 32u);
    // SHA-256("abc")
    EXPECT_EQ(static_cast<unsigned char>(digest[0]), 0xBA);
    EXPECT_EQ(static_cast<unsigned char>(digest[1]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(digest[31]), 0xAD);
    EXPECT_TRUE(ZipEntrySha256(u.archive, "ABC.txt").empty()) << "names match exactly";
    EXPECT_TRUE(ZipEntrySha256(u.archive, "missing").empty());
}

}  // namespace
