// The downloader: turns the package information into a verified setup
// program on disk. It starts the URL information worker, reuses a
// remembered setup program that passes the checks, or downloads the file
// in two resumable ranges, verifies it and remembers it in config.ini.
//
// Verification: with a package MD5 the file's digest must equal it;
// without one (the built-in URL, a package without "md5", a remembered file
// used after a failure) the file must carry a signature of a pinned signer
// (HasPinnedSignature), else it is never handed out. From the check on the
// file stays open with write and delete sharing denied (GetVerifiedFile),
// so nobody can change it before the install runner has started it.
//
// Resumption across runs: with a package MD5 and a server validator, a
// resume record beside the partial file (path + ".resume", format in
// download/resume_record.h) is replaced after every block written. The
// next downloader for the same package (same MD5 and length) reopens the
// partial file, when it is no link and holds what the record says, and
// asks each range from its recorded position with If-Range; any doubt
// (another package, a record that does not parse, a missing, linked or
// short file) deletes both and starts from nothing.
//
// A 200 to a range request (a server that ignores ranges, or a file that
// changed on the server) is taken as the whole file by the worker that
// received it; the other ranges are withdrawn. "Accept-Ranges: none" in
// the HEAD answer plans one range from the start.
//
// Poll never does the slow part itself: once every range is written, the
// check, the result event and the config.ini update run on a worker of
// their own (state 2 meanwhile), so a caller polling from a
// multimedia-timer callback stays short.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "download/download_thread.h"
#include "download/query_url_info_thread.h"
#include "platform/file_stream.h"
#include "platform/mutex.h"
#include "platform/task_thread.h"
#include "platform/unique_handle.h"

enum DownloadState {
    DOWNLOAD_IDLE = 0,
    DOWNLOAD_RUNNING = 1,
    DOWNLOAD_VERIFYING = 2,  // every range written; the file is being checked and remembered
    DOWNLOAD_DESTROYING = 3,
    DOWNLOAD_READY = 4,
    DOWNLOAD_FAILED = 5,
};

class ILoggerServer;

class IDownloader {
public:
    virtual bool Start() = 0;
    virtual bool Reserved1() = 0;
    virtual bool Reserved2() = 0;
    virtual bool Reserved3() = 0;
    virtual int GetProgress() = 0;
    virtual int Poll() = 0;
    virtual void Release() = 0;
    virtual std::wstring GetFilePath() = 0;
    virtual std::string GetDownloadUrl() = 0;
    // In state 4: the setup program at GetFilePath, open for reading with
    // write and delete sharing denied since its check. The downloader owns
    // it until Release; start the program while it is held.
    // INVALID_HANDLE_VALUE in any other state.
    virtual HANDLE GetVerifiedFile() = 0;

protected:
    ~IDownloader() = default;
};

// A new downloader (state 0), or null when memory is exhausted. workFolder
// (with a trailing backslash) takes the download when there is no cache
// folder; without one nothing can be downloaded then.
// Its events go to logger.
IDownloader* CreateDownloader(ILoggerServer* logger, const std::wstring& workFolder = std::wstring());

// Marks a new, still empty file sparse. NTFS keeps a valid-data length per
// file: a write beyond it first fills everything up to it with zeros, so
// the second range's first write into a file extended to its full length
// would write half the file before its own bytes. A sparse file has no
// such fill. False where the volume has no sparse files (FAT), which only
// costs that fill. control is DeviceIoControl; a test passes a recorder.
using DeviceControlFunction = BOOL(WINAPI*)(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
bool MarkSparse(HANDLE file, DeviceControlFunction control = &DeviceIoControl);

class CDownloader final : public IDownloader, public IUrlInfoReceiver, public IRangeWriter {
public:
    explicit CDownloader(ILoggerServer* logger, const std::wstring& workFolder = std::wstring());

    bool Start() override;
    bool Reserved1() override { return false; }
    bool Reserved2() override { return false; }
    bool Reserved3() override { return false; }
    int GetProgress() override;
    int Poll() override;
    void Release() override;
    std::wstring GetFilePath() override;
    std::string GetDownloadUrl() override;
    HANDLE GetVerifiedFile() override;

    bool OnUrlInfo(const UrlInfo& info) override;
    bool WriteRange(const char* bytes, int count, int jobIndex, int64_t offset) override;
    bool TakeWholeFile(int jobIndex, int64_t length, const std::string& validator) override;
    bool RangeWithdrawn(int jobIndex) const override;

    // The bytes written so far (resumed ones included).
    int64_t downloadedBytes() const { return downloaded_; }
    // The resume record's path for a download at path.
    static std::wstring ResumeRecordPath(const std::wstring& path) { return path + L".resume"; }

private:
    struct DownloadJob {
        std::string url;
        std::unique_ptr<CDownloadThread> worker;
        int64_t first = 0;
        std::atomic<int64_t> next{0};  // written by the workers under lock_
        std::atomic<int64_t> last{-1};
        // Given to the worker that takes the whole file.
        std::atomic<bool> withdrawn{false};
        bool complete() const { return withdrawn || next > last; }
    };

    ~CDownloader();

    bool StartWorkers();
    void StopWorkers();
    // The target file at path_, new and empty, sized to total_.
    bool CreateTargetFile();
    // Opens path and keeps it held when it passes the digest (or, without a
    // package MD5, the signature) check; *digest is the MD5 when it was
    // computed for the check, else empty.
    bool HoldVerified(const std::wstring& path, std::string* digest);
    // Every range written: the check, the result and the cache update, on
    // the verifier's thread; ends in state 4 or 5.
    void FinishDownload();
    // Reuses the digest of the check when there is one: the file is read
    // once for its MD5.
    void StoreInCache(const std::string& digest);
    void ResetDownload();
    // Fresh ranges for the whole file.
    void PlanRanges();
    void AddJob(int64_t first, int64_t next, int64_t last);
    // Keeps a resume record from now on when the download can be bound to
    // the package, and writes the first.
    void StartRecording();
    // The partial file and ranges of an earlier run for this package, when
    // its record and the file pass every check.
    bool ResumePartialFile();
    // Under lock_ (or with no worker running).
    void WriteResumeRecord();
    void DeleteResumeRecord();
    bool UseCachedSetup();
    void UseCachedSetupAfterFailure();
    void UseCachedFile(const std::wstring& path);
    int DownloadSeconds() const;
    // Moves state_ from `from` to `to`; false when it was no longer `from`
    // (being destroyed, for one).
    bool MoveState(int from, int to);

    ILoggerServer* const logger_;
    const std::wstring workFolder_;
    std::atomic<int> state_{DOWNLOAD_IDLE};
    CXMutex lock_;  // file writes and the byte counters
    std::wstring path_;
    std::atomic<int64_t> total_{0};
    std::atomic<int64_t> downloaded_{0};
    std::unique_ptr<CFileStream> stream_;
    int workerCount_ = 2;
    int workerTimeoutMs_ = 2000;
    int workerAttempts_ = 20;
    std::unique_ptr<QueryUrlInfoThread> infoWorker_;
    std::vector<std::unique_ptr<DownloadJob>> jobs_;
    UniqueFileHandle verifiedFile_;
    std::unique_ptr<CTaskThread> verifier_;
    // From the URL information: the URL the ranges use, the validator they
    // send with If-Range (the recorded one when resuming), and whether the
    // server refused ranges.
    std::string url_;
    std::string validator_;
    bool rangesRefused_ = false;
    // A record is kept (package MD5 and validator known, not finished).
    std::string packageMd5_;
    bool resumable_ = false;
    int64_t resumedBytes_ = 0;
    // The download time by the clock: file times are no measure, since NTFS
    // gives a file made again under a name deleted within the last 15 s
    // the old file's creation time (name tunnelling).
    std::chrono::steady_clock::time_point downloadStart_;
    std::chrono::steady_clock::time_point downloadEnd_;
    // Start, Poll, OnUrlInfo and the readers of path_ and the jobs, which
    // run on the UI thread, the runner's timer and the URL worker.
    std::recursive_mutex control_;
};
