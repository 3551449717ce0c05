/*
 * Checks the path helpers against the real file system: existence, creating and deleting trees,
 * splitting paths, sizes, listing a folder and finding the cache folder. All but the splitting and
 * cache folder tests work inside a temporary folder, whose path ends in a backslash. Missing or
 * malformed paths are answered with false, 0 or a null finder rather than an exception.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <set>

#include "platform/file_stream.h"
#include "support/test_support.h"

using namespace testing_support;

TEST(Paths, FileAndDirectoryExistence) {
    TempFolder dir;
    const std::wstring file = dir / L"file.txt";
    WriteFileBytes(file, "x");
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(DirectoryExists(file));
    EXPECT_TRUE(DirectoryExists(dir.path()));
    // The folder's path ends in a backslash; cutting it off shows that both spellings are
    // accepted.
    EXPECT_TRUE(DirectoryExists(dir.path().substr(0, dir.path().size() - 1)));
    EXPECT_FALSE(FileExists(dir.path()));
    EXPECT_TRUE(DirectoryExists(L"C:\\"));
    EXPECT_TRUE(DirectoryExists(L"C:"));
    EXPECT_FALSE(DirectoryExists(dir / L"missing"));
    EXPECT_FALSE(DirectoryExists(dir / L"missing\\deeper"));
    EXPECT_FALSE(FileExists(dir / L"missing"));
    EXPECT_FALSE(DirectoryExists(L""));
    EXPECT_FALSE(FileExists(L""));
    EXPECT_FALSE(DirectoryExists(L"C:\\a<b"));
}

TEST(Paths, CreateDirectoryTreeMakesEveryLevel) {
    TempFolder dir;
    // Mixes both slashes and a non-ASCII name; the check below finds the same folder with
    // backslashes alone.
    const std::wstring deep = dir / L"a/b\\c\\澄明数据恢复专家";
    EXPECT_TRUE(CreateDirectoryTree(deep));
    EXPECT_TRUE(DirectoryExists(dir / L"a\\b\\c\\澄明数据恢复专家"));
    EXPECT_TRUE(CreateDirectoryTree(deep));  // already there
    WriteFileBytes(dir / L"file", "x");
    // A plain file stands where a folder would be needed, so the tree can't be made.
    EXPECT_FALSE(CreateDirectoryTree(dir / L"file\\sub"));
    EXPECT_FALSE(CreateDirectoryTree(dir / L"bad|name"));
}

TEST(Paths, DeleteDirectoryTreeRemovesFoldersFilesAndPlainFiles) {
    TempFolder dir;
    const std::wstring root = dir / L"tree";
    CreateDirectoryTree(root + L"\\x\\y");
    WriteFileBytes(root + L"\\one.bin", "1");
    WriteFileBytes(root + L"\\x\\two.bin", "2");
    WriteFileBytes(root + L"\\x\\y\\three.bin", "3");
    CreateDirectoryTree(root + L"\\empty");
    EXPECT_TRUE(DeleteDirectoryTree(root));
    EXPECT_FALSE(DirectoryExists(root));

    const std::wstring file = dir / L"plain.bin";
    WriteFileBytes(file, "x");
    EXPECT_TRUE(DeleteDirectoryTree(file));
    EXPECT_FALSE(FileExists(file));
    // A path that doesn't exist counts as deleted, since nothing is left to remove. DeleteFilePath
    // below is stricter and reports a missing file as a failure.
    EXPECT_TRUE(DeleteDirectoryTree(dir / L"never-there"));
    EXPECT_FALSE(DeleteDirectoryTree(L""));
    EXPECT_FALSE(DeleteFilePath(dir / L"gone"));
}

// Paths are normalized before the split: in the third case "." drops out and "c\\.." cancels,
// leaving C:\a\d.exe. The directory keeps its backslash, so directory and name joined give the
// whole path again. An empty path stays empty instead of becoming the current directory.
TEST(Paths, DirectoryAndFileNameOfAPath) {
    const struct {
        const wchar_t* path;
        const wchar_t* directory;
        const wchar_t* name;
    } cases[] = {
        {L"C:\\a\\b.txt", L"C:\\a\\", L"b.txt"},
        {L"C:\\a\\", L"C:\\a\\", L""},
        {L"C:\\a\\.\\c\\..\\d.exe", L"C:\\a\\", L"d.exe"},
        {L"C:\\", L"C:\\", L""},
        {L"C:/x/y.ini", L"C:\\x\\", L"y.ini"},
        {L"", L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DirectoryOfPath(c.path), c.directory);
        EXPECT_EQ(FileNameOfPath(c.path), c.name);
    }
}

TEST(Paths, FileSizeOfIs64Bit) {
    TempFolder dir;
    const std::wstring path = dir / L"big.bin";
    {
        CFileStream stream(CFileStream::kCreate, path);
        // 6 GiB cut to its low 32 bits would read as 2 GiB, so a lost high half shows.
        ASSERT_TRUE(stream.SetSize(6LL << 30));
    }
    EXPECT_EQ(FileSizeOf(path), 6LL << 30);
    EXPECT_EQ(FileSizeOf(dir / L"missing"), 0);
}

TEST(Paths, FindEntriesSkipsDotEntries) {
    TempFolder dir;
    WriteFileBytes(dir / L"a.txt", "a");
    WriteFileBytes(dir / L"b.txt", "b");
    CreateDirectoryTree(dir / L"sub");
    std::set<std::wstring> files, folders;
    // The finder already stands on the first entry, hence the do-while: calling NextEntry first
    // would skip it. Sets are compared because the listing order isn't fixed.
    FileFinderPtr finder = FindFirstEntry(dir.path(), L"*");
    ASSERT_TRUE(finder);
    do {
        (EntryIsDirectory(finder.get()) ? folders : files).insert(EntryPath(finder.get()));
    } while (NextEntry(finder.get()));
    CloseFinder(finder);
    EXPECT_FALSE(finder);
    EXPECT_EQ(files, (std::set<std::wstring>{dir / L"a.txt", dir / L"b.txt"}));
    EXPECT_EQ(folders, (std::set<std::wstring>{dir / L"sub"}));

    TempFolder empty;
    // An empty folder still lists its dot entries to Windows, yet no finder comes back.
    EXPECT_FALSE(FindFirstEntry(empty.path(), L"*"));
    EXPECT_FALSE(FindFirstEntry(empty / L"missing", L"*"));
}

// Works on the user's real profile: the folder is there after the first call and stays after the
// test, and the second call must accept it as it is.
TEST(Paths, CacheFolderIsBrisolPkgInRoamingAppData) {
    wchar_t appData[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE));
    const std::wstring expected = WithTrailingSlash(appData) + L"BrisolPkg\\";
    EXPECT_EQ(GetCacheFolder(), expected);
    EXPECT_TRUE(DirectoryExists(expected));
    EXPECT_EQ(GetCacheFolder(), expected);
}
