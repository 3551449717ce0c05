// One range worker: fetches the bytes [next, last] of the setup program
// with ranged GET requests over its own connection, keeps at most 1 MiB in
// memory, hands every block to the downloader to write at its offset,
// resumes after each interruption and gives up after a bounded number of
// attempts.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "net/tcp_client.h"
#include "platform/thread.h"
#include "platform/unique_handle.h"

// Where a range worker's bytes go (the downloader).
class IRangeWriter {
public:
    // Writes all count bytes at offset of the file and records them for
    // range jobIndex; false when they could not all be written.
    virtual bool WriteRange(const char* bytes, int count, int jobIndex, int64_t offset) = 0;

protected:
    ~IRangeWriter() = default;
};

enum RangeWorkerState { RANGE_WORKING = 1, RANGE_CANCELLED = 3, RANGE_COMPLETE = 4, RANGE_FAILED = 5 };

class CDownloadThread : public CBrisolBasedThread, public CTCPClient {
public:
    static constexpr int kBufferBytes = 1024 * 1024;
    static constexpr int kReceiveBytes = 1024;

    // Parses and resolves url (with the own resolver as fallback), sets
    // both time-outs and starts the thread. Throws on failure.
    CDownloadThread(const std::string& url, int timeoutMs, int attempts, int64_t rangeStart,
                    int64_t rangeEnd, IRangeWriter& downloader, int jobIndex);
    // Asks the worker to stop, aborts its connection and waits for it.
    ~CDownloadThread() override;

    int Run() override;
    bool SendRangeRequest();
    bool ReceiveRange();
    int Flush();

    int state() const { return state_; }
    int64_t next() const { return next_; }

private:
    void ThrowIfCancelled() const;
    // Sleeps up to ms; ends early when a stop is requested.
    void Pause(DWORD ms) const;
    // Takes the header at the start of the buffer once it is whole; false
    // when the attempt ends here (redirect, refused answer, oversized header).
    bool TakeHeader(bool* passed);
    // Reports the failure (unless stopped) and throws thrown.
    void Fail(const char* errorStatus, const char* thrown);

    std::atomic<int> state_{RANGE_WORKING};
    std::unique_ptr<char[]> buffer_;
    int used_ = 0;
    std::string urlHost_;
    uint16_t urlPort_ = 80;
    std::string urlPath_;
    int maxAttempts_;
    int64_t next_;
    int64_t last_;
    int64_t writeBase_;
    int64_t written_ = 0;
    std::string url_;
    IRangeWriter& downloader_;
    int jobIndex_;
    bool headerPending_ = true;
    UniqueHandle stopEvent_;
};
