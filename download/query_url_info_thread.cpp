#include "download/query_url_info_thread.h"

#include <memory>

#include "build_settings.h"
#include "download/download_reports.h"
#include "download/file_name_rules.h"
#include "download/header_lines.h"
#include "download/url_parts.h"
#include "net/probe_connect.h"
#include "net/tcp_http.h"
#include "net/tls_records.h"
#include "net/unique_socket.h"
#include "package/pkg_info.h"
#include "platform/encoding.h"
#include "platform/failure_reason.h"
#include "platform/paths.h"
#include "platform/strings.h"

const wchar_t kDefaultSetupFileName[] = L"BrisolPkg.exe";

namespace {

constexpr int kHeadAttempts = 10;
constexpr DWORD kHeadPauseMs = 100;
constexpr int kHeadTimeoutMs = 3000;
// One probe host, both connect attempts together: a host that drops SYNs
// costs this, not the system's connect time-out, so the package wait's
// bound holds.
constexpr int kProbeWaitMs = 3000;
constexpr DWORD kPackageWaitMs = 10000;
// Between two network probes of the package-information wait: a probe
// host that answers at once would otherwise be connected to thousands of
// times. The package's state is looked at more often: the HEAD requests
// (and the download) follow its answer within a few milliseconds.
constexpr DWORD kPackageProbeMs = 100;
constexpr DWORD kPackagePollMs = 5;

// The running program's file name without its folder and its last four
// characters (".exe").
std::wstring OwnProgramStem() {
    std::wstring name = ModuleFilePath();
    const size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) name = name.substr(slash + 1);
    return name.size() > 4 ? name.substr(0, name.size() - 4) : std::wstring();
}

// A name the server or the URL gave, when it is a plain file name.
std::wstring PlainOrEmpty(const std::wstring& name) { return IsPlainFileName(name) ? name : std::wstring(); }

}  // namespace

std::string DefaultDownloadUrl() {
    const std::string scheme = settings::kDownloadScheme;
    std::string url = scheme + "://" + settings::kDownloadHost;
    if (settings::kDownloadPort != (scheme == "https" ? 443 : 80)) url += ":" + FormatInt64(settings::kDownloadPort);
    return url + settings::kDownloadPath;
}

QueryUrlInfoThread::QueryUrlInfoThread(IUrlInfoReceiver& downloader, ILoggerServer* logger)
    : downloader_(downloader), logger_(logger) {
    if (threadHandle() == nullptr) throw "Can't create thread";
    Start();
    while (!started_) Sleep(5);
}

QueryUrlInfoThread::~QueryUrlInfoThread() {
    stop_.Request();
    Join();
}

std::string QueryUrlInfoThread::fallbackUrl() const {
    std::lock_guard<std::mutex> guard(lock_);
    return fallbackUrl_;
}

void QueryUrlInfoThread::ThrowIfStopped() const {
    if (stop_.requested()) throw "user query stop thread";
}

int QueryUrlInfoThread::Run() {
    started_ = true;
    try {
        if (!WaitForPackageUrls(info_)) {
            ThrowIfStopped();
            const std::string fallback = DefaultDownloadUrl();
            {
                std::lock_guard<std::mutex> guard(lock_);
                fallbackUrl_ = fallback;
            }
            if (!QueryUrl(info_, fallback)) ReportDownloadError(logger_, kQueryThreadError, "获取包信息失败");
        }
    } catch (...) {
        // The events carry the failures; a stop ends here too.
        LogCurrentFailure("url information");
    }
    // A stopped worker hands over nothing: its owner is going away or
    // starting another query.
    if (!stop_.requested()) downloader_.OnUrlInfo(info_);
    finished_ = true;
    return 0;
}

bool QueryUrlInfoThread::WaitForPackageUrls(UrlInfo& info) {
    IPkgInfo* package = GetPkgInfo();
    if (package == nullptr) return false;
    const DWORD start = GetTickCount();
    DWORD lastProbe = 0;
    bool probed = false;
    for (;;) {
        const int state = package->GetState();
        if (state == PKG_READY) break;
        if (state == PKG_FAILED) return false;
        ThrowIfStopped();
        const DWORD now = GetTickCount();
        if (now - start >= kPackageWaitMs) return false;
        if (!probed || now - lastProbe >= kPackageProbeMs) {
            ProbeNetwork();
            probed = true;
            lastProbe = now;
        }
        stop_.Pause(kPackagePollMs);
    }
    signedLength_ = package->GetSignedSize();
    for (int i = 0; i < package->GetUrlCount(); ++i) {
        ThrowIfStopped();
        const char* url = package->GetUrl(i);
        QueryUrl(info, url != nullptr ? url : "");
    }
    // The built-in URL is none of the package's: its file is held to the
    // package's digest or the pinned signature, not to this length.
    signedLength_ = 0;
    return !info.urls.empty();
}

void QueryUrlInfoThread::ProbeNetwork() {
    const std::string hosts[] = {settings::kPackageHost, settings::kPackageAddress};
    for (const std::string& host : hosts) {
        ThrowIfStopped();
        if (ProbeHost(host)) return;
    }
    ReportDownloadError(logger_, kQueryThreadError, "网络失败");
    throw "network connect error";
}

bool QueryUrlInfoThread::ProbeHost(const std::string& host) {
    // Registered like the HEAD clients, so that a stop ends a pending
    // connect at once.
    CTCPClient probe;
    const ActiveClientScope active(stop_, probe);
    return ProbeConnect(probe, host, settings::kHttpPort, kProbeWaitMs);
}

bool QueryUrlInfoThread::QueryUrl(UrlInfo& info, const std::string& url) {
    if (url.empty()) return false;
    const UrlParts parts = ParseUrl(url, [this](const char* reason) { ReportUrlRefused(logger_, reason); });
    currentHost_ = parts.host;
    currentPort_ = parts.port;
    currentPath_ = parts.path;
    currentSecure_ = parts.secure;

    std::string final = url;
    std::vector<std::string> lines;
    tlsStatus_ = 0;
    QueryHeaders(final, lines);
    if (lines.empty()) {
        std::string reason = "获取头信息失败";
        if (tlsStatus_ != 0) reason += " " + TlsStatusText(tlsStatus_);
        ReportDownloadError(logger_, kQueryThreadError, reason.c_str());
        throw "http get url header information error";
    }

    if (info.fileName.empty()) {
        info.fileName = PlainOrEmpty(AnsiToWide(DispositionFileName(lines)));
        const std::string segment = LastUrlSegment(final);
        if (info.fileName.empty() && !segment.empty()) {
            info.fileName = PlainOrEmpty(OwnProgramStem() + L"_" + AnsiToWide(segment));
        }
        if (info.fileName.empty()) info.fileName = kDefaultSetupFileName;
    }
    if (info.length <= 0) {
        info.length = ContentLengthOf(lines);
        info.validator = ValidatorOf(lines);
        info.rangesRefused = RefusesRanges(lines);
        // Another length than the package's is no answer of this URL.
        if (signedLength_ > 0 && info.length != signedLength_) {
            info.length = 0;
            info.validator.clear();
            info.rangesRefused = false;
        }
    }
    if (info.length <= 0) {
        info.fileName.clear();
        return false;
    }
    info.urls.push_back(final);
    return true;
}

void QueryUrlInfoThread::QueryHeaders(std::string& url, std::vector<std::string>& lines) {
    FollowHeaders(url, lines, 0);
}

void QueryUrlInfoThread::HeadOnce(const std::string& host, uint16_t port, const std::string& path, bool secure,
                                  std::vector<std::string>& lines, std::string& status) {
    // A name that cannot be resolved even with the own resolver throws out.
    CTCPHttp http(host, port);
    http.SetTimeouts(kHeadTimeoutMs, kHeadTimeoutMs);
    if (secure) http.UseTls(host);
    const ActiveClientScope active(stop_, http);
    try {
        http.Head(host, path, &lines, &status);
    } catch (...) {
        // No lines: the caller retries and reports.
        LogCurrentFailure("head request");
    }
    tlsStatus_ = http.tlsStatus();
}

void QueryUrlInfoThread::FollowHeaders(std::string& url, std::vector<std::string>& lines, int redirects) {
    lines.clear();
    const UrlParts parts = ParseUrl(url, [this](const char* reason) { ReportUrlRefused(logger_, reason); });
    std::string status;
    for (int attempt = 1; attempt <= kHeadAttempts; ++attempt) {
        ThrowIfStopped();
        HeadOnce(parts.host, parts.port, parts.path, parts.secure, lines, status);
        if (!lines.empty()) break;
        // A refused certificate or handshake is not asked again (a stop
        // that ended the handshake is no refusal).
        if (tlsStatus_ != 0) {
            ThrowIfStopped();
            return;
        }
        if (attempt == kHeadAttempts) {
            ReportDownloadError(logger_, kQueryThreadError, "重试次数过多");
        } else {
            stop_.Pause(kHeadPauseMs);
        }
    }
    if (status.empty()) return;
    const int64_t code = ParseInt64(status);
    if (code < 300) return;
    if (code >= 400) {
        lines.clear();
        return;
    }
    std::string location;
    if (!FindHeader(lines, "Location", &location)) return;
    if (redirects >= kMaxRedirects) {
        lines.clear();  // a chain this long counts as no answer
        return;
    }
    const std::string target = RedirectTarget(location, currentHost_, currentPort_, currentSecure_);
    if (IsDowngrade(parts.secure, target)) {
        lines.clear();  // https never continues over plain HTTP
        return;
    }
    url = target;
    FollowHeaders(url, lines, redirects + 1);
}
