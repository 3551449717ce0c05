#include "download/download_reports.h"

#include <algorithm>
#include <climits>

#include "platform/failure_reason.h"
#include "telemetry/event_names.h"
#include "telemetry/telemetry_event.h"

const char kQueryThreadError[] = "获取下载信息线程出错";
const char kDownloadThreadError[] = "下载线程出错";

void ReportDownloadError(ILoggerServer* logger, const char* errorType, const char* errorStatus) {
    SendTelemetryEvent(logger, TelemetryEvent(event_name::kSoftDownloadError)
                                   .String(property_name::kErrorType, errorType)
                                   .String(property_name::kErrorStatus, errorStatus));
}

void ReportDownloadStart(ILoggerServer* logger) {
    SendTelemetryEvent(logger, TelemetryEvent(event_name::kSoftDownloadStart));
}

void ReportDownloadResult(ILoggerServer* logger, const char* status, int seconds, int64_t resumedBytes) {
    TelemetryEvent event(event_name::kSoftDownloadResult);
    event.String(property_name::kSoftDownloadStatus, status).Int(property_name::kDownloadTime, seconds);
    if (resumedBytes > 0) {
        event.Int(property_name::kResumedBytes, static_cast<int32_t>(std::min<int64_t>(resumedBytes, INT_MAX)));
    }
    SendTelemetryEvent(logger, event);
}

void ReportUrlRefused(ILoggerServer* logger, const char* reason) {
    LogFailureReason("url", reason);
    ReportDownloadError(logger, kQueryThreadError, "初始化失败");
}
