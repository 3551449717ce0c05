#include "download/query_url_info_thread.h"

#include <winsock2.h>

#include <cstring>
#include <memory>

#include "build_settings.h"
#include "download/download_reports.h"
#include "download/file_name_rules.h"
#include "download/header_lines.h"
#include "download/url_parts.h"
#include "net/tcp_http.h"
#include "net/unique_socket.h"
#include "package/pkg_info.h"
#include "platform/encoding.h"
#include "platform/strings.h"

const wchar_t kDefaultSetupFileName[] = L"BrisolPkg.exe";

namespace {

constexpr int kHeadAttempts = 10;
constexpr DWORD kHeadPauseMs = 100;
constexpr int kHeadTimeoutMs = 3000;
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
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::wstring name(buffer, length);
    const size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) name = name.substr(slash + 1);
    return name.size() > 4 ? name.substr(0, name.size() - 4) : std::wstring();
}

// A name the server or the URL gave, when it is a plain file name.
std::wstring PlainOrEmpty(const std::wstring& name) { return IsPlainFileName(name) ? name : std::wstring(); }

}  // namespace

std::string DefaultDownloadUrl() {
    std::string url = std::string("http://") + settings::kDownloadHost;
    if (settings::kDownloadPort != 80) url += ":" + FormatInt64(settings::kDownloadPort);
    return url + settings::kDownloadPath;
}

QueryUrlInfoThread::QueryUrlInfoThread(IUrlInfoReceiver& downloader)
    : stopEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), downloader_(downloader) {
    if (threadHandle() == nullptr) throw "Can't create thread";
    Start();
    while (!started_) Sleep(5);
}

QueryUrlInfoThread::~QueryUrlInfoThread() {
    stopRequested_ = true;
    if (stopEvent_) SetEvent(stopEvent_.get());
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (activeClient_ != nullptr) activeClient_->Abort();
    }
    Join();
}

std::string QueryUrlInfoThread::fallbackUrl() const {
    std::lock_guard<std::mutex> guard(lock_);
    return fallbackUrl_;
}

void QueryUrlInfoThread::ThrowIfStopped() const {
    if (stopRequested_) throw "user query stop thread";
}

void QueryUrlInfoThread::Pause(DWORD ms) const {
    if (stopEvent_) {
        WaitForSingleObject(stopEvent_.get(), ms);
    } else if (!stopRequested_) {
        Sleep(ms);
    }
}

void QueryUrlInfoThread::SetActiveClient(CTCPClient* client) {
    std::lock_guard<std::mutex> guard(lock_);
    activeClient_ = client;
    if (client != nullptr && stopRequested_) client->Abort();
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
            if (!QueryUrl(info_, fallback)) ReportDownloadError(kQueryThreadError, "获取包信息失败");
        }
    } catch (...) {
    }
    // A stopped worker hands over nothing: its owner is going away or
    // starting another query.
    if (!stopRequested_) downloader_.OnUrlInfo(info_);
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
        Pause(kPackagePollMs);
    }
    for (int i = 0; i < package->GetUrlCount(); ++i) {
        ThrowIfStopped();
        const char* url = package->GetUrl(i);
        QueryUrl(info, url != nullptr ? url : "");
    }
    return !info.urls.empty();
}

void QueryUrlInfoThread::ProbeNetwork() {
    const std::string hosts[] = {settings::kPackageHost, settings::kPackageAddress};
    for (const std::string& host : hosts) {
        ThrowIfStopped();
        if (ProbeHost(host)) return;
    }
    ReportDownloadError(kQueryThreadError, "网络失败");
    throw "network connect error";
}

bool QueryUrlInfoThread::ProbeHost(const std::string& host) {
    try {
        const hostent* entry = gethostbyname(host.c_str());
        if (entry == nullptr) entry = gethostbyname(host.c_str());
        if (entry == nullptr || entry->h_addr_list[0] == nullptr) throw "Can't analyze host name";
        UniqueSocket socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        if (!socket) throw "Can't Create socket";
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(settings::kHttpPort);
        memcpy(&address.sin_addr, entry->h_addr_list[0], sizeof address.sin_addr);
        const sockaddr* target = reinterpret_cast<const sockaddr*>(&address);
        if (connect(socket.get(), target, sizeof address) != 0 &&
            connect(socket.get(), target, sizeof address) != 0) {
            throw "Connect Failed";
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool QueryUrlInfoThread::QueryUrl(UrlInfo& info, const std::string& url) {
    if (url.empty()) return false;
    const UrlParts parts = ParseUrl(url);
    currentHost_ = parts.host;
    currentPort_ = parts.port;
    currentPath_ = parts.path;

    std::string final = url;
    std::vector<std::string> lines;
    QueryHeaders(final, lines);
    if (lines.empty()) {
        ReportDownloadError(kQueryThreadError, "获取头信息失败");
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

void QueryUrlInfoThread::HeadOnce(const std::string& host, uint16_t port, const std::string& path,
                                  std::vector<std::string>& lines, std::string& status) {
    // A name that cannot be resolved even with the own resolver throws out.
    CTCPHttp http(host, port);
    http.SetTimeouts(kHeadTimeoutMs, kHeadTimeoutMs);
    SetActiveClient(&http);
    try {
        http.Head(host, path, &lines, &status);
    } catch (...) {
    }
    SetActiveClient(nullptr);
}

void QueryUrlInfoThread::FollowHeaders(std::string& url, std::vector<std::string>& lines, int redirects) {
    lines.clear();
    const UrlParts parts = ParseUrl(url);
    std::string status;
    for (int attempt = 1; attempt <= kHeadAttempts; ++attempt) {
        ThrowIfStopped();
        HeadOnce(parts.host, parts.port, parts.path, lines, status);
        if (!lines.empty()) break;
        if (attempt == kHeadAttempts) {
            ReportDownloadError(kQueryThreadError, "重试次数过多");
        } else {
            Pause(kHeadPauseMs);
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
    url = RedirectTarget(location, currentHost_, currentPort_);
    FollowHeaders(url, lines, redirects + 1);
}
