#include "download/downloader.h"

#include <winsock2.h>

#include <new>

#include "download/download_cache.h"
#include "download/download_reports.h"
#include "download/file_name_rules.h"
#include "download/range_plan.h"
#include "package/app_info.h"
#include "package/pkg_info.h"
#include "platform/encoding.h"
#include "platform/file_digest.h"
#include "platform/path_rules.h"
#include "platform/paths.h"
#include "platform/safe_file.h"
#include "platform/signature_check.h"

namespace {

// The package's MD5; empty when there is none (or no package record).
std::string PackageMd5() {
    IPkgInfo* package = GetPkgInfo();
    const char* md5 = package != nullptr ? package->GetMd5() : nullptr;
    return md5 != nullptr ? md5 : std::string();
}

int64_t UnixSeconds(const FILETIME& time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return FileTimeToUnixSeconds(static_cast<int64_t>(value.QuadPart));
}

}  // namespace

IDownloader* CreateDownloader() { return new (std::nothrow) CDownloader(); }

CDownloader::CDownloader() {
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
}

CDownloader::~CDownloader() {
    state_ = DOWNLOAD_DESTROYING;
    // The URL worker may be inside OnUrlInfo, which takes control_ itself.
    infoWorker_.reset();
    std::lock_guard<std::recursive_mutex> guard(control_);
    StopWorkers();
    stream_.reset();
    verifiedFile_.reset();
    WSACleanup();
}

void CDownloader::Release() { delete this; }

bool CDownloader::Start() {
    std::lock_guard<std::recursive_mutex> guard(control_);
    const int previous = state_;
    if (previous == DOWNLOAD_RUNNING || previous == DOWNLOAD_READY) return true;
    if (previous == DOWNLOAD_DESTROYING) return false;
    ReportDownloadStart();
    if (!jobs_.empty()) {
        if (!StartWorkers()) return false;
        state_ = DOWNLOAD_RUNNING;
        return true;
    }
    infoWorker_.reset();
    // Running before the worker exists: it may find a cached program (4)
    // before its constructor returns.
    state_ = DOWNLOAD_RUNNING;
    try {
        infoWorker_ = std::make_unique<QueryUrlInfoThread>(*this);
    } catch (...) {
        state_ = previous;
        return false;
    }
    return true;
}

int CDownloader::GetProgress() {
    const int64_t total = total_;
    if (total <= 0) return 0;
    return static_cast<int>(downloaded_ * 100 / total);
}

int CDownloader::Poll() {
    if (state_ != DOWNLOAD_RUNNING) return state_;
    // The URL worker holds control_ while it plans the ranges: still running.
    std::unique_lock<std::recursive_mutex> guard(control_, std::try_to_lock);
    if (!guard.owns_lock() || state_ != DOWNLOAD_RUNNING) return state_;
    if (!infoWorker_) {
        StopWorkers();
        state_ = DOWNLOAD_FAILED;
        return state_;
    }
    if (!infoWorker_->finished()) return DOWNLOAD_RUNNING;
    if (jobs_.empty()) {
        state_ = DOWNLOAD_FAILED;
        return state_;
    }
    bool busy = false;
    for (const auto& job : jobs_) {
        if (job->complete()) continue;
        if (!job->worker) {
            StopWorkers();
            state_ = DOWNLOAD_FAILED;
            return state_;
        }
        if (WaitForSingleObject(job->worker->threadHandle(), 1) == WAIT_TIMEOUT) {
            busy = true;
        } else if (!job->complete()) {
            StopWorkers();
            state_ = DOWNLOAD_FAILED;
            return state_;
        }
    }
    if (busy) return state_;

    stream_.reset();  // closes the file
    if (VerifyDownload()) {
        StopWorkers();
        ReportDownloadResult("下载成功", DownloadSeconds());
        StoreInCache();
        state_ = DOWNLOAD_READY;
    } else {
        ResetDownload();
    }
    return state_;
}

std::wstring CDownloader::GetFilePath() {
    std::lock_guard<std::recursive_mutex> guard(control_);
    return path_;
}

std::string CDownloader::GetDownloadUrl() {
    std::lock_guard<std::recursive_mutex> guard(control_);
    if (!infoWorker_) return DefaultDownloadUrl();
    const std::string fallback = infoWorker_->fallbackUrl();
    if (!fallback.empty()) return fallback;
    if (!infoWorker_->finished() || infoWorker_->info().urls.empty()) return DefaultDownloadUrl();
    return infoWorker_->info().urls.front();
}

HANDLE CDownloader::GetVerifiedFile() {
    return state_ == DOWNLOAD_READY ? verifiedFile_.get() : INVALID_HANDLE_VALUE;
}

bool CDownloader::OnUrlInfo(const UrlInfo& info) {
    try {
        std::lock_guard<std::recursive_mutex> guard(control_);
        if (state_ == DOWNLOAD_DESTROYING) return false;
        if (info.length <= 0 || info.urls.empty()) {
            ReportDownloadError(kDownloadThreadError, "参数错误");
            UseCachedSetupAfterFailure();
            return false;
        }
        if (UseCachedSetup()) return true;
        total_ = info.length;
        if (path_.empty()) {
            const std::wstring folder = GetCacheFolder();
            if (folder.empty()) return false;
            path_ = folder + L"TELMAR\\" + (IsPlainFileName(info.fileName) ? info.fileName : kDefaultSetupFileName);
        }
        if (!CreateTargetFile()) return false;
        jobs_.clear();
        downloaded_ = 0;
        for (const ByteRange& range : SplitRanges(total_, workerCount_)) {
            auto job = std::make_unique<DownloadJob>();
            job->url = info.urls.front();
            job->next = range.next;
            job->last = range.last;
            jobs_.push_back(std::move(job));
        }
        return StartWorkers();
    } catch (...) {
        return false;
    }
}

bool CDownloader::WriteRange(const char* bytes, int count, int jobIndex, int64_t offset) {
    CXMutexLock guard(lock_);
    if (!stream_ || jobIndex < 0 || static_cast<size_t>(jobIndex) >= jobs_.size() || count < 0) return false;
    if (stream_->SeekTo(offset) != offset) return false;
    // All bytes or a failure: a short write is never counted as done.
    int done = 0;
    while (done < count) {
        const int written = stream_->Write(bytes + done, count - done);
        if (written <= 0) return false;
        done += written;
    }
    downloaded_ += count;
    jobs_[jobIndex]->next += count;
    return true;
}

bool CDownloader::StartWorkers() {
    for (size_t i = 0; i < jobs_.size(); ++i) {
        DownloadJob& job = *jobs_[i];
        if (job.complete()) continue;
        job.worker.reset();
        try {
            job.worker.reset(new (std::nothrow) CDownloadThread(job.url, workerTimeoutMs_, workerAttempts_, job.next,
                                                                job.last, *this, static_cast<int>(i)));
        } catch (...) {
            ReportDownloadError(kDownloadThreadError, "创建线程出错");
            StopWorkers();
            return false;
        }
    }
    return true;
}

void CDownloader::StopWorkers() {
    for (const auto& job : jobs_) job->worker.reset();
}

bool CDownloader::CreateTargetFile() {
    stream_.reset();
    verifiedFile_.reset();
    const std::wstring folder = DirectoryOfPath(path_);
    if (folder.empty() || !CreateFoldersNoLinks(folder)) return false;
    // Whatever sits at the name goes first (a planted link, not its target);
    // the new file is then made only where nothing exists.
    DeleteFileW(path_.c_str());
    UniqueFileHandle file = OpenFileNoLinks(path_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
    if (!file) return false;
    auto stream = std::make_unique<CFileStream>(file.release());
    if (!stream->SetSize(total_)) return false;
    stream_ = std::move(stream);
    return true;
}

bool CDownloader::HoldVerified(const std::wstring& path) {
    verifiedFile_.reset();
    UniqueFileHandle file = OpenFileNoLinks(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (!file) return false;
    const std::string md5 = PackageMd5();
    const bool trusted = md5.empty() ? HasPinnedSignature(file.get(), path) : FileMd5HexOfHandle(file.get()) == md5;
    if (!trusted) return false;
    verifiedFile_ = std::move(file);
    return true;
}

bool CDownloader::VerifyDownload() { return !path_.empty() && HoldVerified(path_); }

void CDownloader::StoreInCache() {
    std::string md5 = PackageMd5();
    if (md5.empty()) md5 = FileMd5HexOfHandle(verifiedFile_.get());
    if (!md5.empty() && !path_.empty()) GetDownloadCache().SetCachedFile(AnsiToWide(md5), path_, true);
}

void CDownloader::ResetDownload() {
    state_ = DOWNLOAD_FAILED;
    StopWorkers();
    downloaded_ = 0;
    if (!CreateTargetFile()) {
        // Without a file the ranges mean nothing: the next Start asks for
        // the URL information again and makes the file anew.
        jobs_.clear();
        return;
    }
    for (size_t i = 0; i < jobs_.size(); ++i) {
        jobs_[i]->next = RangeStart(total_, workerCount_, static_cast<int>(i));
    }
}

void CDownloader::UseCachedFile(const std::wstring& path) {
    path_ = path;
    state_ = DOWNLOAD_READY;
    ReportDownloadResult("存在本地文件", -1);
}

bool CDownloader::UseCachedSetup() {
    IPkgInfo* package = GetPkgInfo();
    const char* version = package != nullptr ? package->GetVersion() : nullptr;
    const std::wstring cached = GetDownloadCache().path();
    IAppInfo* app = GetAppInfo();
    if (version == nullptr || *version == '\0' || cached.empty() || app == nullptr) return false;
    if (!VersionAtLeast(app->GetFileVersion(cached), AnsiToWide(version))) return false;
    if (!HoldVerified(cached)) return false;
    UseCachedFile(cached);
    return true;
}

void CDownloader::UseCachedSetupAfterFailure() {
    const std::wstring cached = GetDownloadCache().path();
    if (cached.empty()) return;
    IAppInfo* app = GetAppInfo();
    const std::wstring installed = app != nullptr ? app->GetInstalledPath() : std::wstring();
    if (!installed.empty() && !VersionAtLeast(app->GetFileVersion(cached), app->GetInstalledVersion())) return;
    if (!HoldVerified(cached)) return;
    UseCachedFile(cached);
}

int CDownloader::DownloadSeconds() {
    FILETIME created, accessed, written;
    if (!verifiedFile_ || !GetFileTime(verifiedFile_.get(), &created, &accessed, &written)) return 0;
    const int64_t start = UnixSeconds(created);
    const int64_t end = UnixSeconds(written);
    return end > start ? static_cast<int>(end - start) : 0;
}
