#include "app/setup_run.h"

#include <vector>

#include "platform/safe_file.h"

namespace {

constexpr wchar_t kExe[] = L".exe";
constexpr size_t kExeChars = 4;

bool EndsWithExe(const std::wstring& name) {
    return name.size() > kExeChars &&
           CompareStringOrdinal(name.c_str() + name.size() - kExeChars, static_cast<int>(kExeChars), kExe,
                                static_cast<int>(kExeChars), TRUE) == CSTR_EQUAL;
}

// Every byte of from, read from its start, written to to.
bool CopyBytes(HANDLE from, HANDLE to) {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(from, start, nullptr, FILE_BEGIN)) return false;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) return false;
        if (read == 0) return true;
        DWORD written = 0;
        if (!WriteFile(to, buffer.data(), read, &written, nullptr) || written != read) return false;
    }
}

// A folder of its own for each copy: a copy run before may still be running
// (a run given up is left to finish) and cannot be replaced.
std::wstring NewCopyFolder(const std::wstring& privateFolder) {
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::wstring folder = privateFolder + L"setup" + std::to_wstring(attempt);
        // Inherits the private folder's descriptor.
        if (CreateDirectoryW(folder.c_str(), nullptr)) return folder + L"\\";
        if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
    return {};
}

}  // namespace

std::unique_ptr<CSetupImage> CSetupImage::Copy(HANDLE verifiedFile, const std::wstring& privateFolder,
                                               const std::wstring& fileName) {
    if (verifiedFile == nullptr || verifiedFile == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (privateFolder.empty() || fileName.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    const std::wstring folder = NewCopyFolder(privateFolder);
    if (folder.empty()) return nullptr;
    const std::wstring path = folder + (EndsWithExe(fileName) ? fileName : fileName + kExe);
    {
        UniqueFileHandle copy = OpenFileNoLinks(path, GENERIC_WRITE, 0, CREATE_NEW);
        if (!copy) return nullptr;
        if (!CopyBytes(verifiedFile, copy.get())) {
            const DWORD error = GetLastError();
            copy.reset();
            DeleteFileW(path.c_str());
            SetLastError(error);
            return nullptr;
        }
    }
    // Reopened for reading only: the process start opens the file without
    // write sharing.
    UniqueFileHandle held = OpenFileNoLinks(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (!held) return nullptr;
    return std::unique_ptr<CSetupImage>(new CSetupImage(path, std::move(held)));
}

CSetupRun::CSetupRun(const std::wstring& imagePath, const std::wstring& commandLine, HANDLE heldFile) {
    if (heldFile == nullptr || heldFile == INVALID_HANDLE_VALUE) {
        startError_ = ERROR_INVALID_HANDLE;
        return;
    }
    if (!EndsWithExe(imagePath)) {
        startError_ = ERROR_BAD_EXE_FORMAT;
        return;
    }
    auto process = std::make_unique<CBrisolBasedProcess>(commandLine, imagePath);
    process->setWaitOnDestroy(false);
    if (!process->Start()) {
        startError_ = GetLastError();
        if (startError_ == ERROR_SUCCESS) startError_ = ERROR_GEN_FAILURE;
        return;
    }
    process_ = std::move(process);
}

CSetupRun::State CSetupRun::Poll(DWORD* exitCode) {
    if (process_ == nullptr || process_->processHandle() == nullptr) return State::NotStarted;
    if (WaitForSingleObject(process_->processHandle(), 1) != WAIT_OBJECT_0) return State::Running;
    DWORD code = 0;
    if (!GetExitCodeProcess(process_->processHandle(), &code)) code = GetLastError();
    *exitCode = code;
    process_.reset();
    return State::Ended;
}
