// The work folder as the installer has it, seen from outside through real
// child processes (work_folder_probe.exe links the same start-up code).
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "platform/encoding.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

std::wstring Utf8ToWide(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

class Probe {
public:
    Probe(const TempFolder& dir, const std::wstring& name, const std::wstring& errorModeFile = L"")
        : out_(dir / (name + L".out")), release_(dir / (name + L".release")) {
        process_ = StartProcess(Quoted(BinDir() + L"work_folder_probe.exe") + L" " + Quoted(out_) +
                                L" " + Quoted(release_) +
                                (errorModeFile.empty() ? L"" : L" " + Quoted(errorModeFile)));
    }
    ~Probe() {
        if (process_) {
            Release();
            CloseHandle(process_);
        }
    }

    bool started() const { return process_ != nullptr; }

    std::wstring WorkFolder() {
        std::string text;
        WaitUntil([&] { return !(text = ReadFileBytes(out_)).empty(); }, 30000);
        return Utf8ToWide(text);
    }

    DWORD Release() {
        WriteFileBytes(release_, "go");
        DWORD code = 99;
        WaitForExit(process_, 30000, &code);
        return code;
    }

private:
    std::wstring out_, release_;
    HANDLE process_ = nullptr;
};

}  // namespace

TEST(WorkFolder, TwoRunsInTheSameSecondGetTheirOwnFolders) {
    ASSERT_TRUE(InTestHarness());
    TempFolder dir;
    Probe first(dir, L"first");
    Probe second(dir, L"second");
    ASSERT_TRUE(first.started() && second.started());
    const std::wstring a = first.WorkFolder();
    const std::wstring b = second.WorkFolder();
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    const std::wstring root = ChooseInstallRoot();
    for (const auto& folder : {a, b}) {
        EXPECT_EQ(folder.compare(0, root.size() + 10, root + L"BrisolPkg_"), 0);
        EXPECT_EQ(folder.back(), L'\\');
        EXPECT_TRUE(DirectoryExists(folder));
    }
    WriteFileBytes(b + L"Zel.zip", "second's archive");

    EXPECT_EQ(first.Release(), 0u);
    EXPECT_FALSE(DirectoryExists(a));
    EXPECT_TRUE(DirectoryExists(b));  // the first run's exit leaves it alone
    EXPECT_EQ(ReadFileBytes(b + L"Zel.zip"), "second's archive");
    EXPECT_EQ(second.Release(), 0u);
    EXPECT_FALSE(DirectoryExists(b));
}

TEST(WorkFolder, AFolderMadeBeforehandIsNeitherUsedNorDeleted) {
    ASSERT_TRUE(InTestHarness());
    TempFolder dir;
    const std::wstring root = ChooseInstallRoot();
    // Plant folders for this second and the next few.
    std::vector<std::wstring> planted;
    const int64_t now = std::time(nullptr);
    for (int64_t t = now; t < now + 4; ++t) {
        planted.push_back(root + AnsiToWide("BrisolPkg_" + FormatInt64(t)));
        ASSERT_TRUE(CreateDirectoryTree(planted.back()));
        WriteFileBytes(planted.back() + L"\\planted.txt", "not the installer's");
    }
    {
        Probe probe(dir, L"probe");
        ASSERT_TRUE(probe.started());
        const std::wstring folder = probe.WorkFolder();
        ASSERT_FALSE(folder.empty());
        for (const auto& p : planted) EXPECT_NE(folder, WithTrailingSlash(p));
        EXPECT_TRUE(DirectoryExists(folder));
        EXPECT_EQ(probe.Release(), 0u);
        EXPECT_FALSE(DirectoryExists(folder));
    }
    for (const auto& p : planted) {
        EXPECT_EQ(ReadFileBytes(p + L"\\planted.txt"), "not the installer's");
        DeleteDirectoryTree(p);
    }
}

TEST(WorkFolder, ALinkPutInItsPlaceIsNotFollowedAtTheEnd) {
    ASSERT_TRUE(InTestHarness());
    TempFolder dir;
    TempFolder elsewhere(L"Z:\\tmp\\");
    CreateDirectoryTree(elsewhere / L"inner");
    WriteFileBytes(elsewhere / L"keep.txt", "keep");
    WriteFileBytes(elsewhere / L"inner\\keep.txt", "keep");

    Probe probe(dir, L"probe");
    ASSERT_TRUE(probe.started());
    const std::wstring folder = probe.WorkFolder();
    ASSERT_FALSE(folder.empty());
    const std::wstring path = folder.substr(0, folder.size() - 1);
    const std::wstring moved = path + L"_moved";
    ASSERT_TRUE(MoveFileW(path.c_str(), moved.c_str()));
    ASSERT_TRUE(MakeUnixSymlink(elsewhere.path(), path));

    EXPECT_EQ(probe.Release(), 0u);
    EXPECT_EQ(ReadFileBytes(elsewhere / L"keep.txt"), "keep");
    EXPECT_EQ(ReadFileBytes(elsewhere / L"inner\\keep.txt"), "keep");
    EXPECT_TRUE(DirectoryExists(moved)) << "the moved folder is no longer at the path it was made";
    EXPECT_TRUE(RemoveUnixSymlink(path));
    EXPECT_TRUE(DeleteDirectoryTree(moved));
}

TEST(WorkFolder, HardErrorBoxesAreOffBeforeTheVolumesAreProbed) {
    // Windows shows a "no disk" box for an empty card reader unless the
    // process set SEM_FAILCRITICALERRORS first; the work folder is made
    // (and the volumes probed) before the entry point, so the mode is set
    // there. Wine shows no such box, so the mode itself is read.
    ASSERT_TRUE(InTestHarness());
    TempFolder dir;
    const std::wstring modeFile = dir / L"mode.txt";
    Probe probe(dir, L"probe", modeFile);
    ASSERT_TRUE(probe.started());
    ASSERT_FALSE(probe.WorkFolder().empty());
    const UINT mode = static_cast<UINT>(ParseInt64(ReadFileBytes(modeFile)));
    EXPECT_EQ(mode & SEM_FAILCRITICALERRORS, static_cast<UINT>(SEM_FAILCRITICALERRORS)) << mode;
    EXPECT_EQ(mode & SEM_NOOPENFILEERRORBOX, static_cast<UINT>(SEM_NOOPENFILEERRORBOX)) << mode;
    EXPECT_EQ(probe.Release(), 0u);
}

namespace {

const wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const wchar_t kPendingRenames[] = L"PendingFileRenameOperations";

// The deletions registered for the next start (pairs of source and target
// in one REG_MULTI_SZ; an empty target deletes); the value is put back as
// it was.
class PendingRenames {
public:
    PendingRenames() : existed_(Read(&before_)) {}
    ~PendingRenames() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        if (existed_) {
            RegSetValueExW(key, kPendingRenames, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(before_.data()),
                           static_cast<DWORD>(before_.size() * sizeof(wchar_t)));
        } else {
            RegDeleteValueW(key, kPendingRenames);
        }
        RegCloseKey(key);
    }

    // The paths registered to be deleted since construction, in order.
    std::vector<std::wstring> Deletions() const {
        std::vector<wchar_t> now;
        Read(&now);
        const std::vector<std::wstring> old = Strings(before_), all = Strings(now);
        std::vector<std::wstring> deletions;
        for (size_t i = old.size(); i + 1 < all.size(); i += 2) {
            if (all[i + 1].empty()) deletions.push_back(all[i]);
        }
        return deletions;
    }

private:
    static bool Read(std::vector<wchar_t>* value) {
        DWORD size = 0;
        if (RegGetValueW(HKEY_LOCAL_MACHINE, kSessionManager, kPendingRenames, RRF_RT_REG_MULTI_SZ, nullptr,
                         nullptr, &size) != ERROR_SUCCESS) {
            return false;
        }
        value->assign(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(value->size() * sizeof(wchar_t));
        const bool read = RegGetValueW(HKEY_LOCAL_MACHINE, kSessionManager, kPendingRenames, RRF_RT_REG_MULTI_SZ,
                                       nullptr, value->data(), &size) == ERROR_SUCCESS;
        value->resize(read ? size / sizeof(wchar_t) : 0);
        return read;
    }

    // Every string of a REG_MULTI_SZ, empty ones included, up to its end
    // (the final empty string).
    static std::vector<std::wstring> Strings(const std::vector<wchar_t>& value) {
        std::vector<std::wstring> strings;
        size_t i = 0;
        while (i < value.size()) {
            const size_t end = std::find(value.begin() + i, value.end(), L'\0') - value.begin();
            strings.emplace_back(value.data() + i, end - i);
            i = end + 1;
        }
        // The terminating empty string (and padding) is not an entry; a
        // deletion's empty target is followed by more text or one more zero.
        while (!strings.empty() && strings.back().empty() && strings.size() % 2 == 1) strings.pop_back();
        return strings;
    }

    std::vector<wchar_t> before_;
    bool existed_ = false;
};

bool EndsWith(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() &&
           CompareStringOrdinal(text.c_str() + text.size() - tail.size(), -1, tail.c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

TEST(WorkFolder, WhatAScannerStillHoldsAtTheEndGoesAtTheNextStart) {
    ASSERT_TRUE(InTestHarness());
    TempFolder dir;
    PendingRenames pending;
    Probe probe(dir, L"probe");
    ASSERT_TRUE(probe.started());
    const std::wstring folder = probe.WorkFolder();
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(CreateDirectoryTree(folder + L"images"));
    WriteFileBytes(folder + L"images\\held.png", "scanned");
    WriteFileBytes(folder + L"Resource.zip", "free");
    // As an antivirus holds a new file: open, deleting refused.
    UniqueFileHandle held(CreateFileW((folder + L"images\\held.png").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.valid());

    EXPECT_EQ(probe.Release(), 0u);
    EXPECT_TRUE(FileExists(folder + L"images\\held.png"));
    EXPECT_FALSE(FileExists(folder + L"Resource.zip")) << "what could be deleted is gone";
    const std::vector<std::wstring> deletions = pending.Deletions();
    // The held file first, then its folder, then the work folder itself.
    ASSERT_EQ(deletions.size(), 3u);
    EXPECT_TRUE(EndsWith(deletions[0], folder + L"images\\held.png"));
    EXPECT_TRUE(EndsWith(deletions[1], folder + L"images"));
    EXPECT_TRUE(EndsWith(deletions[2], folder.substr(0, folder.size() - 1)));

    held.reset();
    EXPECT_TRUE(DeleteDirectoryTree(folder));
}
