#include "download/download_reports.h"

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

void ReportDownloadResult(const char* status, int seconds) {
    ILoggerServer* logger = GetLoggerServer();
    if (logger == nullptr) return;
    EventComposition composing;
    logger->ClearProperties();
    logger->SetStringProperty("soft_download_status", status);
    logger->SetIntProperty("download_time", seconds);
    logger->SendEvent("vSoftDownloadResult");
}

UrlParts ParseUrl(const std::string& url) {
    try {
        return SplitUrl(url);
    } catch (...) {
        ReportDownloadError(kQueryThreadError, "初始化失败");
        throw "init url failed";
    }
}
