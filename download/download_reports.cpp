#include "download/download_reports.h"

#include <algorithm>
#include <climits>

#include "platform/failure_reason.h"
#include "telemetry/logger_server.h"

const char kQueryThreadError[] = "获取下载信息线程出错";
const char kDownloadThreadError[] = "下载线程出错";

void ReportDownloadError(const char* errorType, const char* errorStatus) {
    ILoggerServer* logger = GetLoggerServer();
    if (logger == nullptr) return;
    EventComposition composing;
    logger->ClearProperties();
    logger->SetStringProperty("error_type", errorType);
    logger->SetStringProperty("error_status", errorStatus);
    logger->SendEvent("vSoftDownloadError");
}

void ReportDownloadStart() {
    ILoggerServer* logger = GetLoggerServer();
    if (logger == nullptr) return;
    EventComposition composing;
    logger->ClearProperties();
    logger->SendEvent("vSoftDownloadStart");
}

void ReportDownloadResult(const char* status, int seconds, int64_t resumedBytes) {
    ILoggerServer* logger = GetLoggerServer();
    if (logger == nullptr) return;
    EventComposition composing;
    logger->ClearProperties();
    logger->SetStringProperty("soft_download_status", status);
    logger->SetIntProperty("download_time", seconds);
    if (resumedBytes > 0) {
        logger->SetIntProperty("resumed_bytes", static_cast<int>(std::min<int64_t>(resumedBytes, INT_MAX)));
    }
    logger->SendEvent("vSoftDownloadResult");
}

void ReportUrlRefused(const char* reason) {
    LogFailureReason("url", reason);
    ReportDownloadError(kQueryThreadError, "初始化失败");
}
