// Free space and the install root on the test drives of the harness.
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/file_stream.h"
#include "win/test_support.h"

using namespace testing_support;

class TestDrives : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(InTestHarness()) << "needs the drives of tests/harness/namespace.sh (./run test)";
        ASSERT_TRUE(DirectoryExists(kSmallDrive));
        ASSERT_TRUE(DirectoryExists(kBigDrive));
        ASSERT_TRUE(DirectoryExists(kReadOnlyDrive));
    }
};

TEST_F(TestDrives, FreeSpaceIsMeasuredOnFixedDrivesOnly) {
    const uint64_t small = FreeSpaceOfPath(kSmallDrive);
    EXPECT_GT(small, 0u);
    EXPECT_LE(small, 4u << 20);
    EXPECT_EQ(FreeSpaceOfPath(std::wstring(kSmallDrive) + L"any\\folder\\below"), small);
    {
        CFileStream fill(CFileStream::kCreate, std::wstring(kSmallDrive) + L"fill.bin");
        std::string block(1 << 20, 'x');
        ASSERT_EQ(fill.Write(block.data(), static_cast<int>(block.size())), 1 << 20);
    }
    EXPECT_LE(FreeSpaceOfPath(kSmallDrive), small - (1u << 20));
    DeleteFilePath(std::wstring(kSmallDrive) + L"fill.bin");

    EXPECT_GT(FreeSpaceOfPath(kBigDrive), 60ULL << 40);
    EXPECT_EQ(FreeSpaceOfPath(L"Z:\\"), 0u);  // a network drive
    EXPECT_EQ(FreeSpaceOfPath(L"H:\\"), 0u);  // a CD drive
    EXPECT_EQ(FreeSpaceOfPath(L""), 0u);
    EXPECT_EQ(FreeSpaceOfPath(L"\\\\"), 0u);
}

TEST_F(TestDrives, MountPathsOfTheVolumes) {
    std::vector<std::wstring> all;
    wchar_t name[MAX_PATH + 1] = {};
    HANDLE find = FindFirstVolumeW(name, MAX_PATH);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        for (auto& p : VolumeMountPaths(name)) all.push_back(p);
    } while (FindNextVolumeW(find, name, MAX_PATH));
    FindVolumeClose(find);
    for (const wchar_t* drive : {L"C:\\", kSmallDrive, kBigDrive, kReadOnlyDrive}) {
        EXPECT_NE(std::find(all.begin(), all.end(), drive), all.end()) << "missing a volume";
    }
    EXPECT_TRUE(VolumeMountPaths(L"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\").empty());
}

TEST_F(TestDrives, InstallRootIsTheWritableVolumeWithTheMostRoom) {
    // G: has the most room but is read-only, so it is passed over for F:.
    EXPECT_GT(FreeSpaceOfPath(kReadOnlyDrive), FreeSpaceOfPath(kBigDrive));
    EXPECT_EQ(ChooseInstallRoot(), kBigDrive);
    EXPECT_FALSE(DirectoryExists(std::wstring(kBigDrive) + L"BrisolPkg"));  // probe removed
}

TEST_F(TestDrives, TheProbeNeverRemovesAFolderThatWasThereBefore) {
    const std::wstring existing = std::wstring(kBigDrive) + L"BrisolPkg";
    ASSERT_TRUE(CreateDirectoryTree(existing));
    WriteFileBytes(existing + L"\\keep.txt", "user data");
    EXPECT_EQ(ChooseInstallRoot(), kBigDrive);
    EXPECT_EQ(ReadFileBytes(existing + L"\\keep.txt"), "user data");
    DeleteDirectoryTree(existing);
}
