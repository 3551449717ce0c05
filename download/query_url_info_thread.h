// The worker that finds where the setup program really is, what it is
// called and how long it is: it waits for the package information, asks
// each download URL with HEAD requests that follow redirects, falls back
// to the built-in default URL, and hands its findings to the downloader.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "net/worker_stop.h"
#include "platform/thread.h"
class ILoggerServer;

struct UrlInfo {
    int64_t length = 0;
    std::wstring fileName;
    std::vector<std::string> urls;  // final URL of each URL that answered, in order
    // From the answer that gave the length: the server's validator (a
    // strong ETag, else Last-Modified; empty when none) and whether it
    // said "Accept-Ranges: none".
    std::string validator;
    bool rangesRefused = false;
};

// What the worker hands its result to (the downloader), on its own thread.
class IUrlInfoReceiver {
public:
    virtual bool OnUrlInfo(const UrlInfo& info) = 0;

protected:
    ~IUrlInfoReceiver() = default;
};

// The built-in values of the build.
std::string DefaultDownloadUrl();
extern const wchar_t kDefaultSetupFileName[];  // "BrisolPkg.exe"

class QueryUrlInfoThread : public CBrisolBasedThread {
public:
    // A HEAD chain longer than this counts as a failed URL.
    static constexpr int kMaxRedirects = 10;

    // Returns once the worker runs.
    // Its failures are reported through logger.
    QueryUrlInfoThread(IUrlInfoReceiver& downloader, ILoggerServer* logger);
    // Stops the worker (an exchange in progress is aborted) and waits for it.
    ~QueryUrlInfoThread() override;

    int Run() override;

    bool finished() const { return finished_; }
    // The result; read it only after finished().
    const UrlInfo& info() const { return info_; }
    std::string fallbackUrl() const;

    bool QueryUrl(UrlInfo& info, const std::string& url);
    void QueryHeaders(std::string& url, std::vector<std::string>& lines);
    bool WaitForPackageUrls(UrlInfo& info);
    void ProbeNetwork();
    bool ProbeHost(const std::string& host);

private:
    void FollowHeaders(std::string& url, std::vector<std::string>& lines, int redirects);
    void HeadOnce(const std::string& host, uint16_t port, const std::string& path, bool secure,
                  std::vector<std::string>& lines, std::string& status);
    void ThrowIfStopped() const;

    WorkerStop stop_;
    IUrlInfoReceiver& downloader_;
    ILoggerServer* const logger_;
    UrlInfo info_;
    std::atomic<bool> started_{false};
    std::atomic<bool> finished_{false};
    std::string currentHost_;
    uint16_t currentPort_ = 80;
    std::string currentPath_;
    bool currentSecure_ = false;
    // Why the last HEAD's TLS failed (0: it did not), for the report.
    uint32_t tlsStatus_ = 0;
    // While the package's own URLs are asked: the length its sealed answer
    // gave (0: none). The HEAD answer is not authenticated; a length that
    // differs would have the file made that large on the system drive.
    int64_t signedLength_ = 0;

    mutable std::mutex lock_;  // fallbackUrl_
    std::string fallbackUrl_;
};
