// Free space and the install root on the test drives of the harness.
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/file_stream.h"
#include "support/test_support.h"

using namespace testing_support;

class TestDrives : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(InTestHarness()) << "needs the drives of tests/harness/namespace.sh (./run test)";
        ASSERT_TRUE(DirectoryExists(kSmallDrive));
        ASSERT_TRUE(DirectoryExists(kBigDrive));
        ASSERT_TRUE(DirectoryExists(kReadOnlyDrive));
        ASSERT_TRUE(DirectoryExists(kRemovableDrive));
        ASSERT_EQ(GetDriveTypeW(kRemovableDrive), static_cast<UINT>(DRIVE_REMOVABLE)) << "./run setup types it";
    }
};

namespace {

FILETIME LastWriteOf(const std::wstring& folder) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(GetFileAttributesExW(folder.c_str(), GetFileExInfoStandard, &data));
    return data.ftLastWriteTime;
}

bool operator==(const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

}  // namespace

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
    // A removable drive the user chose still has its room measured.
    EXPECT_GT(FreeSpaceOfPath(kRemovableDrive), 200ULL << 40);
}

TEST_F(TestDrives, FreeSpaceIsThatOfThePathNotOfItsDriveLetter) {
    // The volume mounted on F:\mounted has 8 MiB; F: itself 64 TiB.
    const uint64_t mounted = FreeSpaceOfPath(kMountedFolder);
    EXPECT_GT(mounted, 0u);
    EXPECT_LE(mounted, 8u << 20);
    EXPECT_EQ(FreeSpaceOfPath(std::wstring(kMountedFolder) + L"not\\made\\yet"), mounted);
    EXPECT_GT(FreeSpaceOfPath(std::wstring(kBigDrive) + L"not\\made\\yet"), 60ULL << 40);
}

TEST_F(TestDrives, TheVolumeRootOfAPath) {
    EXPECT_EQ(VolumeRootOfPath(std::wstring(kBigDrive) + L"a\\b"), kBigDrive);
    EXPECT_EQ(VolumeRootOfPath(L"e:"), L"E:\\");
    EXPECT_EQ(VolumeRootOfPath(L""), L"");
    EXPECT_EQ(VolumeRootOfPath(L"\\\\server\\share"), L"");
    EXPECT_EQ(VolumeRootOfPath(L"Tools"), L"");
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

TEST_F(TestDrives, ARemovableDriveIsNeitherChosenNorTouched) {
    // I: has the most room of all and is writable, but it is a stick (or a
    // card reader): the probe must not write to it, or spin it up.
    EXPECT_GT(FreeSpaceOfPath(kRemovableDrive), FreeSpaceOfPath(kReadOnlyDrive));
    const FILETIME before = LastWriteOf(kRemovableDrive);
    EXPECT_EQ(ChooseInstallRoot(), kBigDrive);
    EXPECT_TRUE(LastWriteOf(kRemovableDrive) == before) << "a probe folder was made on the removable drive";
    // A folder there beforehand does not make it a candidate either.
    const std::wstring existing = std::wstring(kRemovableDrive) + L"BrisolPkg";
    ASSERT_TRUE(CreateDirectoryTree(existing));
    EXPECT_EQ(ChooseInstallRoot(), kBigDrive);
    DeleteDirectoryTree(existing);
}

TEST_F(TestDrives, TheProbeNeverRemovesAFolderThatWasThereBefore) {
    const std::wstring existing = std::wstring(kBigDrive) + L"BrisolPkg";
    ASSERT_TRUE(CreateDirectoryTree(existing));
    WriteFileBytes(existing + L"\\keep.txt", "user data");
    EXPECT_EQ(ChooseInstallRoot(), kBigDrive);
    EXPECT_EQ(ReadFileBytes(existing + L"\\keep.txt"), "user data");
    DeleteDirectoryTree(existing);
}

namespace {

// What Wine reports for every test drive (NTFS with FILE_PERSISTENT_ACLS,
// whatever the host's file system), except for the volumes named here,
// which answer as FAT does: the same flags without FILE_PERSISTENT_ACLS.
std::vector<std::wstring> fatVolumes;
std::vector<std::wstring> volumesAsked;
bool FlagsWithFatVolumes(const std::wstring& root, DWORD* flags) {
    volumesAsked.push_back(root);
    if (!SystemVolumeFlags(root, flags)) return false;
    if (std::find(fatVolumes.begin(), fatVolumes.end(), root) != fatVolumes.end()) *flags &= ~FILE_PERSISTENT_ACLS;
    return true;
}
bool NoFlags(const std::wstring&, DWORD*) { return false; }

}  // namespace

// What the rule reads under Wine: fixed drives keep descriptors, the CD
// drive (CDFS) does not, and a path is judged by the volume that holds it.
TEST_F(TestDrives, WhichVolumesKeepSecurityDescriptors) {
    EXPECT_TRUE(KeepsSecurityDescriptors(L"C:\\"));
    EXPECT_TRUE(KeepsSecurityDescriptors(std::wstring(kBigDrive) + L"not\\made\\yet"));
    EXPECT_FALSE(KeepsSecurityDescriptors(L"H:\\")) << "a CD";
    EXPECT_FALSE(KeepsSecurityDescriptors(L""));
    EXPECT_FALSE(KeepsSecurityDescriptors(L"\\\\server\\share\\"));
    fatVolumes = {kBigDrive};
    EXPECT_FALSE(KeepsSecurityDescriptors(std::wstring(kBigDrive) + L"a\\b", FlagsWithFatVolumes));
    EXPECT_TRUE(KeepsSecurityDescriptors(kSmallDrive, FlagsWithFatVolumes));
    EXPECT_FALSE(KeepsSecurityDescriptors(kSmallDrive, NoFlags)) << "unknown flags count as none";
}

// On a FAT or exFAT volume the work folder's private descriptor would mean
// nothing: the volume with the most room is passed over when it keeps no
// descriptors, and no probe folder is made on it.
TEST_F(TestDrives, AVolumeWithoutSecurityDescriptorsIsNeitherChosenNorTouched) {
    fatVolumes = {kBigDrive};
    volumesAsked.clear();
    const FILETIME before = LastWriteOf(kBigDrive);
    const std::wstring root = ChooseInstallRoot(FlagsWithFatVolumes);
    EXPECT_NE(std::find(volumesAsked.begin(), volumesAsked.end(), kBigDrive), volumesAsked.end());
    EXPECT_FALSE(root.empty());
    EXPECT_NE(root, kBigDrive);
    EXPECT_TRUE(KeepsSecurityDescriptors(root, FlagsWithFatVolumes)) << testing::PrintToString(root);
    EXPECT_EQ(ChooseWorkFolderRoot(FlagsWithFatVolumes), root);
    EXPECT_TRUE(LastWriteOf(kBigDrive) == before) << "a probe folder was made on the FAT volume";
}

// With no volume that keeps descriptors, the install folder still gets the
// usual fallback, but there is no work folder at all.
TEST_F(TestDrives, WithoutAVolumeThatKeepsDescriptorsThereIsNoWorkFolderRoot) {
    EXPECT_EQ(ChooseInstallRoot(NoFlags), GetCacheFolder());
    EXPECT_EQ(ChooseWorkFolderRoot(NoFlags), L"");
    EXPECT_EQ(ChooseWorkFolderRoot(), ChooseInstallRoot()) << "the test drives keep descriptors";
}
