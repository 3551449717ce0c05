#include "platform/file_stream.h"

#include "platform/path_rules.h"

namespace {

// Bits 4-7 of the open mode; values past 4 are not accepted.
bool ShareModeOf(unsigned bits, DWORD* share) {
    switch (bits) {
        case 0:
        case 1: *share = 0; return true;
        case 2: *share = FILE_SHARE_READ; return true;
        case 3: *share = FILE_SHARE_WRITE; return true;
        case 4: *share = FILE_SHARE_READ | FILE_SHARE_WRITE; return true;
        default: return false;
    }
}

// Bits 0-1 of the open mode; 3 is not accepted.
bool AccessOf(unsigned bits, DWORD* access) {
    switch (bits) {
        case 0: *access = GENERIC_READ; return true;
        case 1: *access = GENERIC_WRITE; return true;
        case 2: *access = GENERIC_READ | GENERIC_WRITE; return true;
        default: return false;
    }
}

int64_t ToInt64(const FILETIME& t) {
    ULARGE_INTEGER v;
    v.LowPart = t.dwLowDateTime;
    v.HighPart = t.dwHighDateTime;
    return static_cast<int64_t>(v.QuadPart);
}

}  // namespace

CFileStream::CFileStream(unsigned short mode, const std::wstring& path) {
    if (mode == kCreate) {
        if (path.empty()) throw "filename can't be empty";
        fileHandle_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (fileHandle_ == INVALID_HANDLE_VALUE) throw "BrisolFileCreate failed";
        return;
    }
    DWORD access = 0;
    DWORD share = 0;
    if (!AccessOf(mode & 0x3, &access) || !ShareModeOf((mode >> 4) & 0xF, &share)) {
        fileHandle_ = nullptr;
        return;
    }
    fileHandle_ = CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (fileHandle_ == INVALID_HANDLE_VALUE) throw "BrisolFileOpen failed";
}

CFileStream::~CFileStream() {
    if (fileHandle_ != nullptr && fileHandle_ != INVALID_HANDLE_VALUE) CloseHandle(fileHandle_);
    fileHandle_ = INVALID_HANDLE_VALUE;
}

int64_t CFileStream::Tell() { return Seek(0, FILE_CURRENT); }

int64_t CFileStream::SeekTo(int64_t position) { return Seek(position, FILE_BEGIN); }

int64_t CFileStream::GetSize() {
    const int64_t position = Seek(0, FILE_CURRENT);
    if (position == -1) return -1;
    const int64_t length = Seek(0, FILE_END);
    Seek(position, FILE_BEGIN);
    return length;
}

bool CFileStream::SetSize(int64_t length) {
    if (Seek(length, FILE_BEGIN) == -1) return false;
    const bool ok = SetEndOfFile(fileHandle_) != FALSE;
    Seek(0, FILE_BEGIN);
    eof_ = false;
    return ok;
}

int CFileStream::Read(void* buffer, int count) {
    if (buffer == nullptr || count == 0) return 0;
    DWORD got = 0;
    if (ReadFile(fileHandle_, buffer, static_cast<DWORD>(count), &got, nullptr)) {
        if (got == 0) {
            eof_ = true;
            return -1;
        }
        return static_cast<int>(got);
    }
    if (GetLastError() == ERROR_HANDLE_EOF) {
        eof_ = true;
        return -1;
    }
    return 0;
}

int CFileStream::Write(const void* buffer, int count) {
    eof_ = false;
    if (buffer == nullptr || count == 0) return 0;
    DWORD written = 0;
    if (!WriteFile(fileHandle_, buffer, static_cast<DWORD>(count), &written, nullptr)) return -1;
    return static_cast<int>(written);
}

int64_t CFileStream::Seek(int64_t distance, int origin) {
    eof_ = false;
    LONG high = static_cast<LONG>(static_cast<uint64_t>(distance) >> 32);
    SetLastError(NO_ERROR);
    const DWORD low = SetFilePointer(fileHandle_, static_cast<LONG>(distance & 0xFFFFFFFF), &high,
                                     static_cast<DWORD>(origin));
    // All ones is a valid low half unless an error was set with it.
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return -1;
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<DWORD>(high)) << 32) | low);
}

bool CFileStream::IsEof() { return eof_; }

void CFileStream::Release() { delete this; }

bool CFileStream::GetTimes(int64_t* created, int64_t* accessed, int64_t* written) {
    FILETIME c, a, w;
    if (!GetFileTime(fileHandle_, &c, &a, &w)) return false;
    *created = FileTimeToUnixSeconds(ToInt64(c));
    *accessed = FileTimeToUnixSeconds(ToInt64(a));
    *written = FileTimeToUnixSeconds(ToInt64(w));
    return true;
}
