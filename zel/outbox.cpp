#include "zel/outbox.h"

#include <cwchar>

#include "platform/security_descriptor.h"
#include "zel/held_folder.h"
#include "zel/outbox_lines.h"

namespace zel {

namespace {

// A name for a kernel object tied to folder (names cannot hold '\').
std::wstring ObjectName(const wchar_t* prefix, const std::wstring& folder) {
    uint32_t hash = 2166136261u;
    for (wchar_t c : folder) {
        hash ^= static_cast<uint32_t>(towlower(c));
        hash *= 16777619u;
    }
    wchar_t name[96];
    swprintf(name, 96, L"Local\\%ls-%08x", prefix, hash);
    return name;
}

}  // namespace

// A writer holds the file's mutex for one file access; any program of the
// user may open the mutex too, so the wait for it is bounded and a caller
// that did not get it leaves the file alone.
constexpr DWORD kOutboxLockWaitMs = 2000;

class Outbox::Lock {
public:
    explicit Lock(HANDLE mutex) {
        // An owner that died mid-write leaves the mutex abandoned: still ours.
        const DWORD result = mutex ? WaitForSingleObject(mutex, kOutboxLockWaitMs) : WAIT_FAILED;
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) mutex_ = mutex;
    }
    ~Lock() {
        if (mutex_) ReleaseMutex(mutex_);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    bool owned() const { return mutex_ != nullptr; }

private:
    HANDLE mutex_ = nullptr;
};

namespace {

HANDLE OpenOutboxFile(const std::wstring& path, DWORD access, DWORD disposition) {
    return OpenFileInHeldFolder(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, disposition);
}

int64_t SizeOf(HANDLE file) {
    LARGE_INTEGER size{};
    return GetFileSizeEx(file, &size) ? size.QuadPart : 0;
}

// count bytes from offset (fewer at the end of the file).
std::string ReadRange(HANDLE file, int64_t offset, size_t count) {
    std::string out(count, '\0');
    LARGE_INTEGER at{};
    at.QuadPart = offset;
    DWORD read = 0;
    if (count == 0 || !SetFilePointerEx(file, at, nullptr, FILE_BEGIN) ||
        !ReadFile(file, &out[0], static_cast<DWORD>(count), &read, nullptr)) {
        read = 0;
    }
    out.resize(read);
    return out;
}

// The file, or as much of its start as a file of ours can hold.
std::string ReadHead(HANDLE file) {
    const int64_t size = SizeOf(file);
    return size <= 0 ? std::string() : ReadRange(file, 0, static_cast<size_t>(size < kOutboxLimit ? size : kOutboxLimit));
}

// The newest whole lines of the file that fit into keepBytes, whatever
// the file's size: only its end is read.
std::string NewestLinesOf(HANDLE file, size_t keepBytes) {
    const int64_t size = SizeOf(file);
    // One byte more than kept tells whether the kept part starts a line.
    const int64_t offset = size > static_cast<int64_t>(keepBytes) + 1 ? size - keepBytes - 1 : 0;
    return NewestWholeLines(ReadRange(file, offset, static_cast<size_t>(size - offset)), offset == 0, keepBytes);
}

bool Rewrite(HANDLE file, const std::string& bytes) {
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    DWORD written = 0;
    if (!bytes.empty() && !WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        return false;
    }
    return SetEndOfFile(file) != FALSE;
}

}  // namespace

Outbox::Outbox(const std::wstring& folder)
    : path_(folder + L"zel_outbox.jsonl"),
      folder_(HoldFolder(folder)),
      mutex_(CreateSharedMutex(OutboxMutexName(folder).c_str())) {}

Outbox::~Outbox() {
    if (mutex_) CloseHandle(mutex_);
    if (folder_) CloseHandle(folder_);
}

bool Outbox::Append(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        // A line no file of ours can hold is left out, not its neighbours.
        if (line.empty() || line.size() > kLineLimit || line.find('\n') != std::string::npos) continue;
        bytes += line + "\n";
    }
    // More than the file may hold: the newest lines that fit in half of it.
    if (static_cast<int64_t>(bytes.size()) > kOutboxLimit / 2) {
        bytes = NewestWholeLines(bytes, true, kOutboxLimit / 2);
    }
    if (bytes.empty()) return true;
    Lock lock(mutex_);
    if (!lock.owned()) return false;
    if (!folder_) return false;
    HANDLE file = OpenOutboxFile(path_, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    const int64_t size = SizeOf(file);
    if (size + static_cast<int64_t>(bytes.size()) > kOutboxLimit) {
        // Full (or grown by someone else past any limit): keep the newest
        // whole lines so that with ours the file fills half of the limit.
        ok = Rewrite(file, NewestLinesOf(file, kOutboxLimit / 2 - bytes.size()));
    } else if (size > 0) {
        // A writer that died mid-line must not glue its half line to ours.
        if (ReadRange(file, size - 1, 1) != "\n") bytes.insert(0, "\n");
    }
    if (ok) {
        SetFilePointer(file, 0, nullptr, FILE_END);
        DWORD written = 0;
        ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
             written == bytes.size();
    }
    CloseHandle(file);
    return ok;
}

std::string Outbox::ReadBatch(size_t maxBytes, int* lineCount) {
    std::string all = ReadAll();
    all.resize(WholeLinePrefix(all, maxBytes, lineCount));
    return all;
}

bool Outbox::DropDelivered(const std::string& sent) {
    Lock lock(mutex_);
    if (!lock.owned()) return false;
    if (!folder_) return false;
    HANDLE file = OpenOutboxFile(path_, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = false;
    if (ReadRange(file, 0, sent.size()) == sent) {
        const int64_t rest = SizeOf(file) - static_cast<int64_t>(sent.size());
        ok = Rewrite(file, rest <= kOutboxLimit ? ReadRange(file, sent.size(), static_cast<size_t>(rest))
                                                : NewestLinesOf(file, kOutboxLimit / 2));
    }
    CloseHandle(file);
    return ok;
}

std::string Outbox::ReadAll() {
    Lock lock(mutex_);
    if (!lock.owned()) return {};
    if (!folder_) return {};
    HANDLE file = OpenOutboxFile(path_, GENERIC_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string all = ReadHead(file);
    CloseHandle(file);
    return all;
}

std::wstring OutboxMutexName(const std::wstring& folder) { return ObjectName(L"ZelOutbox", folder); }

HANDLE CreateDeliveryMutex(const std::wstring& folder) {
    return CreateSharedMutex(ObjectName(L"ZelDelivery", folder).c_str());
}

}  // namespace zel
