#include "platform/safe_file.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/paths.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Z:\tmp is the host's /tmp, where a Unix link can be made from outside.
const wchar_t kHostTemp[] = L"Z:\\tmp\\";

bool WriteThrough(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

UniqueFileHandle OpenForWrite(const std::wstring& path, DWORD disposition) {
    return OpenFileNoLinks(path, GENERIC_WRITE, FILE_SHARE_READ, disposition);
}

}  // namespace

TEST(SafeFile, CreatesWritesAndReopensAPlainFile) {
    TempFolder dir;
    const std::wstring path = dir / L"config.ini";
    {
        UniqueFileHandle file = OpenForWrite(path, CREATE_NEW);
        ASSERT_TRUE(file) << GetLastError();
        EXPECT_TRUE(WriteThrough(file.get(), "first"));
    }
    EXPECT_EQ(ReadFileBytes(path), "first");
    {
        UniqueFileHandle file = OpenFileNoLinks(path, GENERIC_READ, kShareAll, OPEN_EXISTING);
        ASSERT_TRUE(file) << GetLastError();
        char buffer[16] = {};
        DWORD read = 0;
        ASSERT_TRUE(ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr));
        EXPECT_EQ(std::string(buffer, read), "first");
    }
    {
        UniqueFileHandle file = OpenForWrite(path, CREATE_ALWAYS);
        ASSERT_TRUE(file) << GetLastError();
        EXPECT_TRUE(WriteThrough(file.get(), "2nd"));
    }
    EXPECT_EQ(ReadFileBytes(path), "2nd");  // truncated, then written
    {
        UniqueFileHandle file = OpenForWrite(dir / L"澄明\\missing.txt", CREATE_NEW);
        EXPECT_FALSE(file);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    }
    EXPECT_FALSE(OpenForWrite(L"", CREATE_NEW));
}

TEST(SafeFile, CreateNewNeverOpensAnExistingFile) {
    TempFolder dir;
    const std::wstring path = dir / L"Zel.dll.part";
    WriteFileBytes(path, "planted");
    UniqueFileHandle file = OpenForWrite(path, CREATE_NEW);
    EXPECT_FALSE(file);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(ReadFileBytes(path), "planted");
}

TEST(SafeFile, RefusesAHardLinkForEveryDisposition) {
    TempFolder dir;
    const std::wstring target = dir / L"target.bin";
    const std::wstring link = dir / L"link.bin";
    WriteFileBytes(target, "precious");
    ASSERT_TRUE(CreateHardLinkW(link.c_str(), target.c_str(), nullptr));

    for (DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS, TRUNCATE_EXISTING}) {
        UniqueFileHandle file = OpenForWrite(link, disposition);
        EXPECT_FALSE(file) << "disposition " << disposition;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    // The target keeps its bytes: nothing truncated it before the check.
    EXPECT_EQ(ReadFileBytes(target), "precious");
    // Both names are refused, not only the newer one.
    EXPECT_FALSE(OpenFileNoLinks(target, GENERIC_READ, kShareAll, OPEN_EXISTING));
}

TEST(SafeFile, RefusesAFolderLinkOnThePath) {
    TempFolder dir(kHostTemp);
    const std::wstring elsewhere = dir / L"elsewhere";
    ASSERT_TRUE(CreateDirectoryW(elsewhere.c_str(), nullptr));
    const std::wstring link = dir / L"BrisolPkg";
    ASSERT_TRUE(MakeUnixSymlink(elsewhere, link));

    EXPECT_FALSE(OpenForWrite(link + L"\\config.ini", CREATE_NEW));
    EXPECT_FALSE(OpenForWrite(link + L"\\config.ini", CREATE_ALWAYS));
    EXPECT_FALSE(FileExists(elsewhere + L"\\config.ini"));
    EXPECT_FALSE(OpenFileNoLinks(link, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS));
    EXPECT_FALSE(CreateFoldersNoLinks(link));
    EXPECT_FALSE(CreateFoldersNoLinks(link + L"\\Zel"));
    EXPECT_FALSE(DirectoryExists(elsewhere + L"\\Zel"));

    // The same names in a plain folder work.
    const std::wstring plain = dir / L"plain";
    EXPECT_TRUE(CreateFoldersNoLinks(plain + L"\\Zel\\deeper"));
    EXPECT_TRUE(DirectoryExists(plain + L"\\Zel\\deeper"));
    EXPECT_TRUE(CreateFoldersNoLinks(plain + L"\\Zel\\deeper"));  // already there
    EXPECT_TRUE(OpenForWrite(plain + L"\\Zel\\config.ini", CREATE_NEW));
    EXPECT_TRUE(RemoveUnixSymlink(link));
}

TEST(SafeFile, RefusesAFileWhoseFinalPathDiffers) {
    TempFolder dir(kHostTemp);
    const std::wstring target = dir / L"target.bin";
    WriteFileBytes(target, "precious");
    const std::wstring link = dir / L"config.ini";
    ASSERT_TRUE(MakeUnixSymlink(target, link));
    UniqueFileHandle opened(CreateFileW(link.c_str(), GENERIC_READ, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    ASSERT_TRUE(opened);
    // The handle names the link's target, not the path that was opened.
    EXPECT_FALSE(SamePath(FinalPathOf(opened.get()), link)) << FinalPathOf(opened.get()).c_str();

    EXPECT_FALSE(OpenForWrite(link, CREATE_ALWAYS));
    EXPECT_FALSE(OpenFileNoLinks(link, GENERIC_READ, kShareAll, OPEN_EXISTING));
    EXPECT_EQ(ReadFileBytes(target), "precious");
    opened.reset();
    EXPECT_TRUE(RemoveUnixSymlink(link));
}

TEST(SafeFile, FinalPathOfAPlainFileIsItsPath) {
    TempFolder dir;
    const std::wstring path = dir / L"澄明.txt";
    UniqueFileHandle file = OpenForWrite(path, CREATE_NEW);
    ASSERT_TRUE(file);
    EXPECT_TRUE(SamePath(FinalPathOf(file.get()), path));
}

TEST(SafeFile, SamePathComparesPlacesNotSpellings) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool same;
    };
    const Case cases[] = {
        {L"C:\\a\\b", L"C:\\a\\b", true},
        {L"C:\\a\\b", L"c:\\A\\B", true},
        {L"\\\\?\\C:\\a\\b", L"C:\\a\\b", true},
        {L"C:\\a\\b\\", L"C:\\a\\b", true},
        {L"C:/a/b", L"C:\\a\\b", true},
        {L"\\\\?\\UNC\\server\\share\\x", L"\\\\server\\share\\x", true},
        {L"C:\\", L"C:\\", true},
        {L"C:\\a\\b", L"C:\\a\\c", false},
        {L"C:\\a\\b", L"C:\\a\\b\\c", false},
        {L"C:\\a\\b", L"D:\\a\\b", false},
        {L"C:\\users\\me\\AppData", L"C:\\other\\AppData", false},
        {L"", L"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SamePath(c.a, c.b), c.same) << c.a << L" vs " << c.b;
    }
}

TEST(SafeFile, UnpredictableFileNamesDifferAndCreateNew) {
    TempFolder dir;
    std::set<std::wstring> names;
    for (int i = 0; i < 8; ++i) {
        const std::wstring name = UnpredictableFileName(dir.path(), L"Zel.dll");
        ASSERT_EQ(name.size(), dir.path().size() + 7 + 1 + 16 + 5);
        EXPECT_EQ(name.compare(0, dir.path().size() + 8, dir.path() + L"Zel.dll."), 0);
        EXPECT_EQ(name.substr(name.size() - 5), L".part");
        names.insert(name);
        EXPECT_TRUE(OpenForWrite(name, CREATE_NEW));
    }
    EXPECT_EQ(names.size(), 8u);
    const std::wstring noSlash = dir.path().substr(0, dir.path().size() - 1);
    EXPECT_EQ(UnpredictableFileName(noSlash, L"x").compare(0, dir.path().size(), dir.path()), 0);
}

// The act goes through the handle that was checked: the file renamed or
// deleted is the file object opened (same file id), wherever its name is.
// On Windows that holds also when another file was put at the path after
// the open; Wine acts on the name the handle was opened by, so a swap after
// the open cannot be shown here.
uint64_t FileIdOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return 0;
    return (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

uint64_t FileIdAt(const std::wstring& path) {
    UniqueFileHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    return file ? FileIdOf(file.get()) : 0;
}

TEST(SafeFile, DeleteAndRenameActOnTheOpenedFile) {
    TempFolder dir;
    const std::wstring part = dir / L"config.ini.part";
    WriteFileBytes(part, "written");
    WriteFileBytes(dir / L"config.ini", "old");
    UniqueFileHandle written(
        CreateFileW(part.c_str(), DELETE | GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(written) << GetLastError();
    const uint64_t checked = FileIdOf(written.get());
    ASSERT_NE(checked, 0u);
    EXPECT_TRUE(RenameOpenedFile(written.get(), dir / L"config.ini")) << GetLastError();
    EXPECT_EQ(FileIdAt(dir / L"config.ini"), checked) << "the opened file took the name";
    EXPECT_FALSE(FileExists(part));
    written.reset();
    EXPECT_EQ(ReadFileBytes(dir / L"config.ini"), "written");

    UniqueFileHandle opened(CreateFileW((dir / L"config.ini").c_str(), DELETE | GENERIC_READ, kShareAll, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(opened) << GetLastError();
    EXPECT_TRUE(DeleteOpenedFile(opened.get())) << GetLastError();
    opened.reset();
    EXPECT_FALSE(FileExists(dir / L"config.ini"));
    // Without DELETE access the handle cannot delete (Windows also refuses
    // the rename then, which Wine lets pass).
    WriteFileBytes(part, "x");
    UniqueFileHandle readOnly(CreateFileW(part.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(DeleteOpenedFile(readOnly.get()));
    readOnly.reset();
    EXPECT_EQ(ReadFileBytes(part), "x");
}

TEST(SafeFile, DeleteByPathNeverReachesThroughAFolderLink) {
    TempFolder dir(kHostTemp);
    const std::wstring elsewhere = dir / L"elsewhere";
    ASSERT_TRUE(CreateDirectoryW(elsewhere.c_str(), nullptr));
    WriteFileBytes(elsewhere + L"\\setup.exe", "another program's file");
    const std::wstring link = dir / L"TELMAR";
    ASSERT_TRUE(MakeUnixSymlink(elsewhere, link));
    EXPECT_FALSE(DeleteFileNoLinks(link + L"\\setup.exe"));
    EXPECT_EQ(ReadFileBytes(elsewhere + L"\\setup.exe"), "another program's file");
    EXPECT_FALSE(ReplaceFileContents(link, L"setup.exe", "replaced"));
    EXPECT_EQ(ReadFileBytes(elsewhere + L"\\setup.exe"), "another program's file");
    EXPECT_FALSE(FindFirstEntry(elsewhere + L"\\", L"*.part")) << "nothing made through the link";
    EXPECT_TRUE(RemoveUnixSymlink(link));

    // A plain folder: deleted, and nothing there counts as done.
    const std::wstring plain = dir / L"plain.bin";
    WriteFileBytes(plain, "x");
    EXPECT_TRUE(DeleteFileNoLinks(plain));
    EXPECT_FALSE(FileExists(plain));
    EXPECT_TRUE(DeleteFileNoLinks(plain));
    EXPECT_TRUE(ReplaceFileContents(dir.path(), L"plain.bin", "new"));
    EXPECT_EQ(ReadFileBytes(plain), "new");
    EXPECT_TRUE(ReplaceFileContents(dir.path(), L"plain.bin", "newer"));
    EXPECT_EQ(ReadFileBytes(plain), "newer");
    EXPECT_FALSE(FindFirstEntry(dir.path(), L"*.part"));
}
