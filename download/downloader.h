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
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "download/download_thread.h"
#include "download/query_url_info_thread.h"
#include "platform/file_stream.h"
#include "platform/mutex.h"
#include "platform/unique_handle.h"

enum DownloadState {
    DOWNLOAD_IDLE = 0,
    DOWNLOAD_RUNNING = 1,
    DOWNLOAD_DESTROYING = 3,
    DOWNLOAD_READY = 4,
    DOWNLOAD_FAILED = 5,
};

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

// A new downloader (state 0), or null when memory is exhausted.
IDownloader* CreateDownloader();

class CDownloader final : public IDownloader, public IUrlInfoReceiver, public IRangeWriter {
public:
    CDownloader();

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

private:
    struct DownloadJob {
        std::string url;
        std::unique_ptr<CDownloadThread> worker;
        std::atomic<int64_t> next{0};  // written by the workers under lock_
        int64_t last = -1;
        bool complete() const { return next > last; }
    };

    ~CDownloader();

    bool StartWorkers();
    void StopWorkers();
    // The target file at path_, new and empty, sized to total_.
    bool CreateTargetFile();
    // Opens path and keeps it held when it passes the digest (or, without a
    // package MD5, the signature) check.
    bool HoldVerified(const std::wstring& path);
    bool VerifyDownload();
    void StoreInCache();
    void ResetDownload();
    bool UseCachedSetup();
    void UseCachedSetupAfterFailure();
    void UseCachedFile(const std::wstring& path);
    int DownloadSeconds();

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
    // Start, Poll, OnUrlInfo and the readers of path_ and the jobs, which
    // run on the UI thread, the runner's timer and the URL worker.
    std::recursive_mutex control_;
};
