#include "platform/work_folder.h"

#include <windows.h>

#include <ctime>

#include "platform/encoding.h"
#include "platform/paths.h"
#include "platform/private_folder.h"
#include "platform/strings.h"
#include "platform/system_dlls.h"
#include "platform/start_mark.h"

namespace {

// Two runs started in the same second must not share a folder, and a
// folder made by someone else beforehand is never taken over: only a
// folder that CreateDirectoryW makes new here counts. It gets its own
// descriptor (the volume root's would let other users change it) and is
// remembered by its id, so that only it is deleted at the end.
std::wstring MakeNewWorkFolder(FileId* id) {
    // The first code of ours that runs. No system box for a drive without
    // its medium (an empty card reader) or a file that cannot be opened,
    // here or later: the volumes are probed next. Windows' documented
    // start-up practice.
    StartMark("work folder starts");
    constexpr UINT kQuietErrors = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;
    SetErrorMode(SetErrorMode(kQuietErrors) | kQuietErrors);
    // DLLs from the system folder only.
    RestrictDllSearchToSystemFolder();
    // Only on a volume whose descriptors hold: elsewhere any user could
    // replace the pictures and archives the elevated process reads back.
    const std::wstring root = ChooseWorkFolderRoot();
    StartMark("work folder root");
    if (root.empty()) return {};
    CreateDirectoryTree(root);
    const std::wstring base =
        WithTrailingSlash(root) + AnsiToWide("BrisolPkg_" + FormatInt64(std::time(nullptr)));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring path =
            attempt == 0 ? base : base + L"_" + AnsiToWide(FormatInt64(attempt));
        if (CreatePrivateFolder(path, id)) {
            StartMark("work folder made");
            return WithTrailingSlash(path);
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
    return {};
}

// A file just written (an archive, a picture) may still be held by an
// antivirus that scans it: a few more attempts, then what is left goes when
// Windows next starts, so that no folder stays behind at the drive root.
void RemoveWorkFolder(const std::wstring& path, const FileId& id) {
    constexpr int kAttempts = 5;
    constexpr DWORD kPauseMs = 200;
    for (int attempt = 1;; ++attempt) {
        if (DeleteDirectoryTree(path, id)) return;
        // Gone, or no longer the folder made here: nothing of ours is left.
        FileId now;
        if (!FolderIdOf(path, &now) || !(now == id)) return;
        if (attempt == kAttempts) break;
        Sleep(kPauseMs);
    }
    DeleteTreeAtReboot(path);
}

class WorkFolder {
public:
    WorkFolder() : path_(MakeNewWorkFolder(&id_)) {}
    ~WorkFolder() {
        if (!path_.empty()) RemoveWorkFolder(path_.substr(0, path_.size() - 1), id_);
        path_.clear();
    }
    const std::wstring& path() const { return path_; }

private:
    FileId id_;
    std::wstring path_;
};

WorkFolder& TheWorkFolder() {
    static WorkFolder folder;
    return folder;
}

// Made while the process starts, before the entry point runs.
[[maybe_unused]] const bool kWorkFolderMade = (TheWorkFolder(), true);

}  // namespace

std::wstring GetWorkFolder() { return TheWorkFolder().path(); }
