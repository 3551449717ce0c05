// The outbox: one JSON line per committed record, in a file of the
// library's folder, which it holds (HoldFolder) while it lives.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zel {

constexpr int64_t kOutboxLimit = 256 * 1024;
constexpr size_t kBatchLimit = 64 * 1024;
// The longest line a record may take: one line fits into a batch.
constexpr size_t kLineLimit = kBatchLimit;

class Outbox {
public:
    explicit Outbox(const std::wstring& folder);  // with a trailing backslash
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    const std::wstring& path() const { return path_; }
    // Appends lines (no newline inside any, none longer than kLineLimit:
    // others are left out), dropping the oldest whole lines when the file
    // would grow past kOutboxLimit. False when the file could not be written.
    bool Append(const std::vector<std::string>& lines);
    bool Append(const std::string& line) { return Append(std::vector<std::string>{line}); }
    // Whole lines from the start, at most about maxBytes (at least one).
    std::string ReadBatch(size_t maxBytes, int* lineCount);
    // Drops the first bytes of the file when they still equal sent.
    bool DropDelivered(const std::string& sent);
    std::string ReadAll();

private:
    class Lock;
    std::wstring path_;
    HANDLE folder_ = nullptr;
    HANDLE mutex_ = nullptr;
};

// The name of the mutex that serialises the outbox file of folder. This
// mutex and the delivery mutex are shared between the elevated installer's
// library and a Zel.exe that may run without elevation (SharedMutexSecurity).
std::wstring OutboxMutexName(const std::wstring& folder);

// Tells which outbox a program's delivery lock belongs to.
HANDLE CreateDeliveryMutex(const std::wstring& folder);

}  // namespace zel
