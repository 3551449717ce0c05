#include "package/pkg_info.h"

#include <mutex>
#include <string>

#include "build_settings.h"
#include "net/tcp_http.h"
#include "package/app_info.h"
#include "platform/encoding.h"
#include "platform/failure_reason.h"
#include "telemetry/logger_server.h"

namespace {

constexpr DWORD kReceiveTimeoutMs = 5000;
constexpr DWORD kSendTimeoutMs = 5000;
// The package answer is a few KiB.
constexpr size_t kAnswerLimitBytes = 64 * 1024;
// How long the quit path waits for the worker after waking it.
constexpr DWORD kStopWaitMs = 500;

void ThrowIfCancelled(const PkgExchange& exchange) {
    if (exchange.stop.requested()) throw "user cancel";
}

}  // namespace

PackageEndpoints DefaultPackageEndpoints() {
    PackageEndpoints endpoints;
    endpoints.host = settings::kPackageHost;
    endpoints.address = settings::kPackageAddress;
    endpoints.port = settings::kPackagePort;
    endpoints.secure = std::string(settings::kPackageScheme) == "https";
    return endpoints;
}

CReadPkgInfoThread::CReadPkgInfoThread(std::shared_ptr<PkgExchange> exchange,
                                       PackageEndpoints endpoints, ILoggerServer* logger)
    : exchange_(std::move(exchange)), endpoints_(std::move(endpoints)), logger_(logger) {
    Start();
}

CReadPkgInfoThread::~CReadPkgInfoThread() {
    RequestStop();
    Join();
}

void CReadPkgInfoThread::RequestStop() {
    // Under the lock: a worker inside UnlessStopped finishes first.
    CXMutexLock lock(exchange_->lock);
    exchange_->stop.Request();
}

template <typename F>
auto CReadPkgInfoThread::UnlessStopped(F work) {
    CXMutexLock lock(exchange_->lock);
    ThrowIfCancelled(*exchange_);
    return work();
}

bool CReadPkgInfoThread::Stop(DWORD waitMs) {
    RequestStop();
    return JoinFor(waitMs);
}

// One attempt: a fresh client for each, so the first failure of each asks
// for the user's proxy. Any failure gives an empty body.
std::string CReadPkgInfoThread::AskServer(const std::string& host, const std::string& request) {
    try {
        CTCPHttp http(host, endpoints_.port);
        if (endpoints_.secure) http.UseTls(endpoints_.host);
        const ActiveClientScope active(exchange_->stop, http);
        ThrowIfCancelled(*exchange_);
        http.SetTimeouts(kReceiveTimeoutMs, kSendTimeoutMs);
        http.SetMemoryBodyLimit(kAnswerLimitBytes);
        return http.SendRequest(request);
    } catch (...) {
        LogCurrentFailure("package request");
        return {};
    }
}

int CReadPkgInfoThread::Run() {
    PkgExchange& exchange = *exchange_;
    try {
        // No event, no pause between rounds: better no worker than a flood.
        if (!exchange.stop.hasEvent()) throw "Can't create event";
        IAppInfo* appInfo = GetAppInfo();
        const std::string version = appInfo ? WideToUtf8(appInfo->GetFileVersion(L"")) : std::string();
        // The logger is reached only while no stop was asked: the quit path
        // destroys it after asking, whatever this thread still waits in.
        const std::string request = UnlessStopped([&] {
            return logger_->BuildHttpData(settings::kPackageApiPath, BuildPackageRequest(settings::kAppId, version));
        });
        if (request.empty()) throw "build send data error";

        std::string body;
        for (int round = 0;; ++round) {
            ThrowIfCancelled(exchange);
            if (!body.empty()) break;
            if (round > 0) exchange.stop.Pause(endpoints_.pauseMs);
            ThrowIfCancelled(exchange);
            body = AskServer(endpoints_.host, request);
            ThrowIfCancelled(exchange);
            if (body.empty()) body = AskServer(endpoints_.address, request);
        }
        ThrowIfCancelled(exchange);

        PackageRecord answer = ReadPackageAnswer(
            body, [this](const std::string& data) { return UnlessStopped([&] { return logger_->DecryptData(data); }); });
        SortUrlsByRank(answer.urls);
        CXMutexLock lock(exchange.lock);
        exchange.record = std::move(answer);
        exchange.state = PKG_READY;
        return 0;
    } catch (...) {
        LogCurrentFailure("package worker");
        CXMutexLock lock(exchange.lock);
        exchange.state = PKG_FAILED;
        return 1;
    }
}

CPkgInfo::CPkgInfo(PackageEndpoints endpoints, ILoggerServer* logger)
    : exchange_(std::make_shared<PkgExchange>()) {
    worker_ = std::make_unique<CReadPkgInfoThread>(exchange_, std::move(endpoints), logger);
}

CPkgInfo::~CPkgInfo() { StopWorker(); }

void CPkgInfo::StopWorker() {
    if (!worker_) return;
    if (!worker_->Stop(kStopWaitMs)) {
        // Still inside a system call (a name lookup or a connect the system
        // does not let go of). Ending it by force could leave a lock of the
        // heap or of the logger held; instead it is left to the process's
        // end, with the shared exchange it owns a reference to.
        (void)worker_.release();
        return;
    }
    worker_.reset();
}

int CPkgInfo::GetState() {
    CXMutexLock lock(exchange_->lock);
    return exchange_->state;
}

int64_t CPkgInfo::GetSize() {
    CXMutexLock lock(exchange_->lock);
    return exchange_->record.size;
}

int64_t CPkgInfo::GetOriginSize() {
    CXMutexLock lock(exchange_->lock);
    return exchange_->record.originSize;
}

int64_t CPkgInfo::GetSignedSize() {
    CXMutexLock lock(exchange_->lock);
    return exchange_->record.sizeGiven ? exchange_->record.size : 0;
}

const char* CPkgInfo::GetVersion() {
    CXMutexLock lock(exchange_->lock);
    return exchange_->record.version.empty() ? nullptr : exchange_->record.version.c_str();
}

int CPkgInfo::GetUrlCount() {
    CXMutexLock lock(exchange_->lock);
    return static_cast<int>(exchange_->record.urls.size());
}

const char* CPkgInfo::GetUrl(int index) {
    CXMutexLock lock(exchange_->lock);
    const auto& urls = exchange_->record.urls;
    if (index < 0 || static_cast<size_t>(index) >= urls.size()) return nullptr;
    return urls[static_cast<size_t>(index)].url.c_str();
}

const char* CPkgInfo::GetMd5() {
    CXMutexLock lock(exchange_->lock);
    return exchange_->record.md5.empty() ? nullptr : exchange_->record.md5.c_str();
}

void CPkgInfo::Clear() {
    CXMutexLock lock(exchange_->lock);
    PackageRecord& r = exchange_->record;
    r.packageName.clear();
    r.version.clear();
    r.md5.clear();
    r.urls.clear();
    r.size = 0;
    r.sizeGiven = false;
    r.originSize = 0;
}

