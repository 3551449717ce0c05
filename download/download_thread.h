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
#include "net/worker_stop.h"
#include "platform/thread.h"

class ILoggerServer;

// Where a range worker's bytes go (the downloader).
class IRangeWriter {
public:
    // Writes all count bytes at offset of the file and records them for
    // range jobIndex; false when they could not all be written.
    virtual bool WriteRange(const char* bytes, int count, int jobIndex, int64_t offset) = 0;
    // A 200 answer of length bytes (the server ignored the range, or the
    // If-Range validator no longer matches): true when range jobIndex now
    // is the whole file [0, length - 1], its written bytes forgotten, and
    // every other range withdrawn; false when the writer wants the answer
    // refused.
    virtual bool TakeWholeFile(int jobIndex, int64_t length, const std::string& validator) {
        (void)jobIndex, (void)length, (void)validator;
        return false;
    }
    // Range jobIndex went to the worker that takes the whole file: its own
    // worker ends as if stopped.
    virtual bool RangeWithdrawn(int jobIndex) const {
        (void)jobIndex;
        return false;
    }

protected:
    ~IRangeWriter() = default;
};

enum RangeWorkerState { RANGE_WORKING = 1, RANGE_CANCELLED = 3, RANGE_COMPLETE = 4, RANGE_FAILED = 5 };

class CDownloadThread : public CBrisolBasedThread, public CTCPClient {
public:
    static constexpr int kBufferBytes = 1024 * 1024;
    static constexpr int kReceiveBytes = 1024;

    // Parses and resolves url (with the own resolver as fallback), sets
    // both time-outs and starts the thread. Throws on failure. With a
    // validator every request carries If-Range: a file changed on the
    // server answers 200 instead of the range.
    CDownloadThread(const std::string& url, int timeoutMs, int attempts, int64_t rangeStart,
                    int64_t rangeEnd, IRangeWriter& downloader, ILoggerServer* logger, int jobIndex,
                    const std::string& validator = std::string());
    // Asks the worker to stop, aborts its connection and waits for it.
    ~CDownloadThread() override;

    int Run() override;
    bool SendRangeRequest();
    bool ReceiveRange();
    int Flush();

    int state() const { return state_; }
    int64_t next() const { return next_; }

private:
    // Also when the range was withdrawn: the worker then ends as stopped.
    void ThrowIfCancelled();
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
    std::string validator_;
    IRangeWriter& downloader_;
    ILoggerServer* const logger_;  // where its failures are reported
    int jobIndex_;
    bool headerPending_ = true;
    // Its active client is this worker's own connection.
    WorkerStop stop_;
};
