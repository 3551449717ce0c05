#include "download/downloader.h"

#include <winsock2.h>
#include <winioctl.h>

#include <new>

#include "download/download_cache.h"
#include "download/download_reports.h"
#include "download/file_name_rules.h"
#include "download/range_plan.h"
#include "download/resume_record.h"
#include "package/app_info.h"
#include "package/pkg_info.h"
#include "platform/encoding.h"
#include "platform/failure_reason.h"
#include "platform/file_digest.h"
#include "platform/path_rules.h"
#include "platform/paths.h"
#include "platform/safe_file.h"
#include "platform/signature_check.h"
#include "platform/version.h"

namespace {

// The package's MD5; empty when there is none (or no package record).
std::string PackageMd5() {
    IPkgInfo* package = GetPkgInfo();
    const char* md5 = package != nullptr ? package->GetMd5() : nullptr;
    return md5 != nullptr ? md5 : std::string();
}

// A record is a few hundred bytes; anything longer is not one.
constexpr DWORD kMaxRecordBytes = 64 * 1024;

bool ReadResumeRecord(const std::wstring& path, ResumeRecord* record) {
    UniqueFileHandle file = OpenFileNoLinks(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (!file) return false;
    std::string text(kMaxRecordBytes, '\0');
    DWORD count = 0;
    if (!ReadFile(file.get(), &text[0], kMaxRecordBytes, &count, nullptr) || count == kMaxRecordBytes) return false;
    text.resize(count);
    return ParseResumeRecord(text, record);
}

}  // namespace

IDownloader* CreateDownloader(ILoggerServer* logger, const std::wstring& workFolder) {
    return new (std::nothrow) CDownloader(logger, workFolder);
}

bool MarkSparse(HANDLE file, DeviceControlFunction control) {
    FILE_SET_SPARSE_BUFFER sparse{};
    sparse.SetSparse = TRUE;
    DWORD returned = 0;
    return control(file, FSCTL_SET_SPARSE, &sparse, sizeof sparse, nullptr, 0, &returned, nullptr) != FALSE;
}

CDownloader::CDownloader(ILoggerServer* logger, const std::wstring& workFolder)
    : logger_(logger), workFolder_(workFolder) {
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
}

CDownloader::~CDownloader() {
    state_ = DOWNLOAD_DESTROYING;
    // The URL worker may be inside OnUrlInfo, which takes control_ itself.
    infoWorker_.reset();
    // A check in progress ends first; it leaves state 3 alone.
    verifier_.reset();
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
    if (previous == DOWNLOAD_RUNNING || previous == DOWNLOAD_VERIFYING || previous == DOWNLOAD_READY) return true;
    if (previous == DOWNLOAD_DESTROYING) return false;
    verifier_.reset();  // a check that ended; its thread is joined here
    ReportDownloadStart(logger_);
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
        infoWorker_ = std::make_unique<QueryUrlInfoThread>(*this, logger_);
    } catch (...) {
        LogCurrentFailure("url information worker");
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

    // Every range written: the rest is slow (the range threads are joined,
    // the file hashed, config.ini written), so it runs on the verifier.
    downloadEnd_ = std::chrono::steady_clock::now();
    state_ = DOWNLOAD_VERIFYING;
    verifier_ = std::make_unique<CTaskThread>([this] { FinishDownload(); });
    if (!verifier_->started()) {
        // Nothing checked: failed, with every range complete, so the next
        // Start comes back here and tries the check again.
        verifier_.reset();
        state_ = DOWNLOAD_FAILED;
    }
    return state_;
}

void CDownloader::FinishDownload() {
    std::lock_guard<std::recursive_mutex> guard(control_);
    if (state_ != DOWNLOAD_VERIFYING) return;
    StopWorkers();
    stream_.reset();  // closes the file
    std::string digest;
    {
        // Verified or not, these bytes are never resumed again.
        CXMutexLock lock(lock_);
        resumable_ = false;
        DeleteResumeRecord();
    }
    if (!path_.empty() && HoldVerified(path_, &digest)) {
        ReportDownloadResult(logger_, "下载成功", DownloadSeconds(), resumedBytes_);
        StoreInCache(digest);
        MoveState(DOWNLOAD_VERIFYING, DOWNLOAD_READY);
    } else {
        ResetDownload();
    }
}

bool CDownloader::MoveState(int from, int to) { return state_.compare_exchange_strong(from, to); }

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
            ReportDownloadError(logger_, kDownloadThreadError, "参数错误");
            UseCachedSetupAfterFailure();
            return false;
        }
        if (UseCachedSetup()) return true;
        total_ = info.length;
        if (path_.empty()) {
            path_ = DownloadTargetPath(GetCacheFolder(), workFolder_, info.fileName, kDefaultSetupFileName);
            if (path_.empty()) return false;
        }
        url_ = info.urls.front();
        validator_ = info.validator;
        rangesRefused_ = info.rangesRefused;
        packageMd5_ = PackageMd5();
        resumable_ = false;
        if (!ResumePartialFile()) {
            DeleteResumeRecord();
            if (!CreateTargetFile()) return false;
            PlanRanges();
        }
        StartRecording();
        return StartWorkers();
    } catch (...) {
        LogCurrentFailure("download start");
        return false;
    }
}

bool CDownloader::WriteRange(const char* bytes, int count, int jobIndex, int64_t offset) {
    CXMutexLock guard(lock_);
    if (!stream_ || jobIndex < 0 || static_cast<size_t>(jobIndex) >= jobs_.size() || count < 0) return false;
    if (jobs_[jobIndex]->withdrawn) return false;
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
    // After the bytes: a record never claims more than the file holds.
    WriteResumeRecord();
    return true;
}

bool CDownloader::TakeWholeFile(int jobIndex, int64_t length, const std::string& validator) {
    CXMutexLock guard(lock_);
    if (!stream_ || jobIndex < 0 || static_cast<size_t>(jobIndex) >= jobs_.size() || length != total_) return false;
    DownloadJob& taker = *jobs_[jobIndex];
    if (taker.withdrawn) return false;
    for (const auto& job : jobs_) {
        if (job.get() != &taker) job->withdrawn = true;
    }
    taker.first = 0;
    taker.next = 0;
    taker.last = length - 1;
    downloaded_ = 0;
    resumedBytes_ = 0;
    if (!validator.empty()) validator_ = validator;
    WriteResumeRecord();
    return true;
}

bool CDownloader::RangeWithdrawn(int jobIndex) const {
    // The list does not change while workers run.
    return jobIndex >= 0 && static_cast<size_t>(jobIndex) < jobs_.size() && jobs_[jobIndex]->withdrawn;
}

void CDownloader::PlanRanges() {
    jobs_.clear();
    downloaded_ = 0;
    resumedBytes_ = 0;
    for (const ByteRange& range : SplitRanges(total_, rangesRefused_ ? 1 : workerCount_)) {
        AddJob(range.next, range.next, range.last);
    }
}

void CDownloader::AddJob(int64_t first, int64_t next, int64_t last) {
    auto job = std::make_unique<DownloadJob>();
    job->url = url_;
    job->first = first;
    job->next = next;
    job->last = last;
    jobs_.push_back(std::move(job));
}

void CDownloader::StartRecording() {
    CXMutexLock guard(lock_);
    // Nothing binds a partial file without the package MD5, and without a
    // validator no range could be asked for safely.
    resumable_ = !packageMd5_.empty() && !validator_.empty();
    WriteResumeRecord();
}

bool CDownloader::ResumePartialFile() {
    ResumeRecord record;
    if (packageMd5_.empty() || !ReadResumeRecord(ResumeRecordPath(path_), &record)) return false;
    if (record.md5 != packageMd5_ || record.length != total_) return false;
    // The partial file: no link, and holding at least what each range wrote.
    UniqueFileHandle file = OpenFileNoLinks(path_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size)) return false;
    for (const ResumeRange& range : record.ranges) {
        if (size.QuadPart < range.next) return false;
    }
    stream_.reset();
    verifiedFile_.reset();
    auto stream = std::make_unique<CFileStream>(file.release());
    if (size.QuadPart != total_ && !stream->SetSize(total_)) return false;
    stream_ = std::move(stream);
    jobs_.clear();
    for (const ResumeRange& range : record.ranges) AddJob(range.first, range.next, range.last);
    downloaded_ = WrittenBytes(record);
    resumedBytes_ = downloaded_;
    // The ranges continue the file of that validator; a file changed since
    // answers If-Range with a 200, which starts over.
    validator_ = record.validator;
    downloadStart_ = std::chrono::steady_clock::now();
    return true;
}

void CDownloader::WriteResumeRecord() {
    if (!resumable_ || path_.empty()) return;
    ResumeRecord record;
    record.md5 = packageMd5_;
    record.length = total_;
    record.url = url_;
    record.validator = validator_;
    for (const auto& job : jobs_) {
        if (!job->withdrawn) record.ranges.push_back({job->first, job->next, job->last});
    }
    const std::string text = FormatResumeRecord(record);
    if (!text.empty()) {
        ReplaceFileContents(DirectoryOfPath(path_), FileNameOfPath(ResumeRecordPath(path_)), text);
    }
}

void CDownloader::DeleteResumeRecord() {
    if (!path_.empty()) DeleteFileNoLinks(ResumeRecordPath(path_));
}

bool CDownloader::StartWorkers() {
    std::string validator;
    {
        // A worker started first may already take the whole file and
        // change it.
        CXMutexLock guard(lock_);
        validator = validator_;
    }
    for (size_t i = 0; i < jobs_.size(); ++i) {
        DownloadJob& job = *jobs_[i];
        if (job.complete()) continue;
        job.worker.reset();
        try {
            job.worker.reset(new (std::nothrow) CDownloadThread(job.url, workerTimeoutMs_, workerAttempts_, job.next,
                                                                job.last, *this, logger_, static_cast<int>(i),
                                                                validator));
        } catch (...) {
            LogCurrentFailure("range worker start");
            ReportDownloadError(logger_, kDownloadThreadError, "创建线程出错");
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
    // Whatever sits at the name goes first (a planted link, not its target,
    // and only through a handle opened at this very path); the new file is
    // then made only where nothing exists.
    DeleteFileNoLinks(path_);
    UniqueFileHandle file = OpenFileNoLinks(path_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
    if (!file) return false;
    // Before it is extended, so the ranges' writes at their offsets never
    // make NTFS zero-fill the file up to them.
    MarkSparse(file.get());
    auto stream = std::make_unique<CFileStream>(file.release());
    if (!stream->SetSize(total_)) return false;
    stream_ = std::move(stream);
    downloadStart_ = std::chrono::steady_clock::now();
    return true;
}

bool CDownloader::HoldVerified(const std::wstring& path, std::string* digest) {
    verifiedFile_.reset();
    digest->clear();
    UniqueFileHandle file = OpenFileNoLinks(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (!file) return false;
    const std::string md5 = PackageMd5();
    if (!md5.empty()) *digest = FileMd5HexOfHandle(file.get());
    const bool trusted = md5.empty() ? HasPinnedSignature(file.get(), path) : *digest == md5;
    if (!trusted) return false;
    verifiedFile_ = std::move(file);
    return true;
}

void CDownloader::StoreInCache(const std::string& digest) {
    // Read from the held file, which nobody can have changed since.
    const std::string md5 = digest.empty() ? FileMd5HexOfHandle(verifiedFile_.get()) : digest;
    if (!md5.empty() && !path_.empty()) GetDownloadCache().RememberVerifiedFile(AnsiToWide(md5), path_);
}

void CDownloader::ResetDownload() {
    if (!MoveState(DOWNLOAD_VERIFYING, DOWNLOAD_FAILED)) return;
    StopWorkers();
    downloaded_ = 0;
    if (!CreateTargetFile()) {
        // Without a file the ranges mean nothing: the next Start asks for
        // the URL information again and makes the file anew.
        jobs_.clear();
        return;
    }
    PlanRanges();
    StartRecording();
}

void CDownloader::UseCachedFile(const std::wstring& path) {
    path_ = path;
    state_ = DOWNLOAD_READY;
    ReportDownloadResult(logger_, "存在本地文件", -1);
}

bool CDownloader::UseCachedSetup() {
    IPkgInfo* package = GetPkgInfo();
    const char* version = package != nullptr ? package->GetVersion() : nullptr;
    const std::wstring cached = GetDownloadCache().path();
    IAppInfo* app = GetAppInfo();
    if (version == nullptr || *version == '\0' || cached.empty() || app == nullptr) return false;
    if (!CachedSetupIsCurrent(app->GetFileVersion(cached), AnsiToWide(version))) return false;
    std::string digest;
    if (!HoldVerified(cached, &digest)) return false;
    UseCachedFile(cached);
    return true;
}

void CDownloader::UseCachedSetupAfterFailure() {
    const std::wstring cached = GetDownloadCache().path();
    if (cached.empty()) return;
    IAppInfo* app = GetAppInfo();
    const std::wstring installed = app != nullptr ? app->GetInstalledPath() : std::wstring();
    if (!installed.empty() && !CachedSetupIsCurrent(app->GetFileVersion(cached), app->GetInstalledVersion())) return;
    std::string digest;
    if (!HoldVerified(cached, &digest)) return;
    UseCachedFile(cached);
}

int CDownloader::DownloadSeconds() const {
    if (downloadEnd_ <= downloadStart_) return 0;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(downloadEnd_ - downloadStart_).count());
}
