#include "download/download_thread.h"

#include <winsock2.h>

#include <algorithm>
#include <cstring>

#include "download/download_reports.h"
#include "download/range_answer.h"
#include "download/url_parts.h"
#include "net/http_message.h"
#include "net/tcp_http.h"
#include "net/tls_records.h"
#include "platform/failure_reason.h"

namespace {

constexpr int kConnectFailuresTolerated = 10;
constexpr DWORD kStartPauseMs = 10;
constexpr DWORD kConnectPauseMs = 10;
constexpr DWORD kAttemptPauseMs = 500;
constexpr int kSendPieceBytes = 1024;

}  // namespace

CDownloadThread::CDownloadThread(const std::string& url, int timeoutMs, int attempts, int64_t rangeStart,
                                 int64_t rangeEnd, IRangeWriter& downloader, ILoggerServer* logger, int jobIndex,
                                 const std::string& validator)
    : maxAttempts_(attempts),
      next_(rangeStart),
      last_(rangeEnd),
      writeBase_(rangeStart),
      url_(url),
      validator_(validator),
      downloader_(downloader),
      logger_(logger),
      jobIndex_(jobIndex) {
    if (threadHandle() == nullptr) throw "Can't create thread";
    stop_.SetActiveClient(this);
    const UrlParts parts = ParseUrl(url, [this](const char* reason) { ReportUrlRefused(logger_, reason); });
    urlHost_ = parts.host;
    urlPort_ = parts.port;
    urlPath_ = parts.path;
    UseTls(parts.secure ? parts.host : std::string());
    ResolveWithDnsFallback(*this, urlHost_, urlPort_);
    SetTimeouts(timeoutMs, timeoutMs);
    buffer_.reset(new char[kBufferBytes]);
    Start();
}

CDownloadThread::~CDownloadThread() {
    state_ = RANGE_CANCELLED;
    stop_.Request();  // a pause, or a blocked connect, send or receive, ends now
    Join();
}

void CDownloadThread::ThrowIfCancelled() {
    if (state_ != RANGE_CANCELLED && downloader_.RangeWithdrawn(jobIndex_)) state_ = RANGE_CANCELLED;
    if (state_ == RANGE_CANCELLED) throw "User cancel thread";
}

void CDownloadThread::Fail(const char* errorStatus, const char* thrown) {
    ThrowIfCancelled();  // a stopped worker reports nothing
    ReportDownloadError(logger_, kDownloadThreadError, errorStatus);
    throw thrown;
}

int CDownloadThread::Run() {
    try {
        stop_.Pause(kStartPauseMs);
        int connectFailures = 0;
        for (int attempt = 1; attempt <= maxAttempts_; ++attempt) {
            ThrowIfCancelled();
            try {
                Connect();
                connectFailures = 0;
            } catch (...) {
                LogCurrentFailure("range connect");
                // A refused certificate or handshake does not change on a retry.
                if (tlsStatus() != 0) Fail(("连接错误 " + TlsStatusText(tlsStatus())).c_str(), "Connect failed");
                if (++connectFailures <= kConnectFailuresTolerated) {
                    stop_.Pause(kConnectPauseMs);
                    continue;
                }
                Fail("连接错误", "Connect failed");
            }
            if (SendRangeRequest() && ReceiveRange()) state_ = RANGE_COMPLETE;
            Close();
            if (state_ == RANGE_COMPLETE) break;
            stop_.Pause(kAttemptPauseMs);
        }
        if (state_ != RANGE_COMPLETE) Fail("重试超过最大次数", "retry too many times");
    } catch (...) {
        LogCurrentFailure("range worker");
        Close();
        int expected = RANGE_WORKING;
        state_.compare_exchange_strong(expected, RANGE_FAILED);
    }
    return state_ == RANGE_COMPLETE ? 0 : -1;
}

bool CDownloadThread::SendRangeRequest() {
    std::string request = BuildRangedGetRequest(urlHost_, urlPath_, next_, last_);
    // Before the blank line that ends the request.
    if (!validator_.empty()) request.insert(request.size() - 2, "If-Range:" + validator_ + "\r\n");
    size_t sent = 0;
    while (sent < request.size()) {
        ThrowIfCancelled();
        const int piece = static_cast<int>(std::min<size_t>(kSendPieceBytes, request.size() - sent));
        const int count = SendPiece(request.data() + sent, piece);
        if (count <= 0) return false;
        sent += static_cast<size_t>(count);
    }
    return true;
}

bool CDownloadThread::TakeHeader(bool* passed) {
    *passed = false;
    const int64_t end = FindHeaderEnd(buffer_.get(), static_cast<size_t>(used_));
    if (end < 0) return static_cast<size_t>(used_) < kMaxRangeHeaderBytes;  // wait for more
    const RangeAnswer answer = ReadRangeAnswer(std::string(buffer_.get(), static_cast<size_t>(end)), next_);
    if (answer.kind == RangeAnswer::kRedirect) {
        // The next attempt asks the new location for the same range; an
        // https range never continues over plain HTTP.
        const std::string target = RedirectTarget(answer.location, urlHost_, urlPort_, usesTls());
        if (IsDowngrade(usesTls(), target)) throw "redirect to plain http refused";
        const UrlParts parts = ParseUrl(target, [this](const char* reason) { ReportUrlRefused(logger_, reason); });
        Resolve(parts.host, parts.port);
        urlHost_ = parts.host;
        urlPort_ = parts.port;
        urlPath_ = parts.path;
        UseTls(parts.secure ? parts.host : std::string());
        return false;
    }
    if (answer.status == 200 && answer.wholeLength > 0 &&
        downloader_.TakeWholeFile(jobIndex_, answer.wholeLength, answer.validator)) {
        // This answer is the whole file: the range becomes all of it.
        writeBase_ = 0;
        written_ = 0;
        next_ = 0;
        last_ = answer.wholeLength - 1;
        if (!answer.validator.empty()) validator_ = answer.validator;
    } else if (answer.kind != RangeAnswer::kBody) {
        ThrowIfCancelled();  // withdrawn meanwhile: ends quietly
        return false;
    }
    used_ -= static_cast<int>(end);
    std::memmove(buffer_.get(), buffer_.get() + end, static_cast<size_t>(used_));
    next_ += used_;
    *passed = true;
    return true;
}

bool CDownloadThread::ReceiveRange() {
    used_ = 0;
    headerPending_ = true;
    for (;;) {
        ThrowIfCancelled();
        const int want = std::min(kReceiveBytes, kBufferBytes - used_);
        const int count = ReceivePiece(buffer_.get() + used_, want);
        if (count <= 0) {
            if (!headerPending_) Flush();
            return false;
        }
        used_ += count;
        if (headerPending_) {
            bool passed = false;
            if (!TakeHeader(&passed)) return false;
            if (!passed) continue;
            headerPending_ = false;
        } else {
            next_ += count;
        }
        // Nothing past the range's end reaches the file.
        if (next_ > last_ + 1) {
            used_ -= static_cast<int>(next_ - last_ - 1);
            next_ = last_ + 1;
        }
        if (used_ == kBufferBytes || next_ > last_) Flush();
        if (next_ > last_) return true;
    }
}

int CDownloadThread::Flush() {
    if (used_ == 0) return 0;
    if (!downloader_.WriteRange(buffer_.get(), used_, jobIndex_, writeBase_ + written_)) {
        Fail("写文件出错", " write file failed");
    }
    written_ += used_;
    const int count = used_;
    used_ = 0;
    return count;
}
