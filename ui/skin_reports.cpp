#include "ui/skin_reports.h"

#include "platform/encoding.h"
#include "telemetry/event_names.h"
#include "telemetry/telemetry_event.h"

void ReportResourceManagerStart(ILoggerServer* logger) {
    SendTelemetryEvent(logger, TelemetryEvent(event_name::kResourceMgrStart));
}

void ReportResourceError(ILoggerServer* logger, const wchar_t* reason) {
    SendTelemetryEvent(logger, TelemetryEvent(event_name::kResourceError)
                                   .String(property_name::kErrorStatus, WideToUtf8(reason)));
}

void ReportResourceStatus(ILoggerServer* logger, bool created) {
    SendTelemetryEvent(logger, TelemetryEvent(event_name::kResourceStatus)
                                   .String(property_name::kResourceStatus,
                                           WideToUtf8(created ? L"创建资源成功" : L"创建资源失败")));
}
