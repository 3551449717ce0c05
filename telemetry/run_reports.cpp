#include "telemetry/run_reports.h"

#include "platform/encoding.h"
#include "telemetry/event_names.h"
#include "telemetry/logger_server.h"
#include "telemetry/telemetry_event.h"

void ReportStart(ILoggerServer* logger, const StartReport& report) {
    SendTelemetryEvent(logger, TelemetryEvent(event_name::kSoftInstall)
                                   .Bool(property_name::kIsFirstInstall, report.isFirstInstall)
                                   .String(property_name::kSoftPackageName, report.softPackageName)
                                   .Int(property_name::kDownloadTime, report.downloadTime)
                                   .String(property_name::kParentAppName, report.parentAppName)
                                   .String(property_name::kInstallType, WideToUtf8(L"安装器")));
    logger->WriteStartRecord(1, "", "", "");
    logger->WriteStatusRecord(4, "0001", "0001", report.softPackageName, "", {});
}

void ReportQuit(ILoggerServer* logger, QuitKind kind) {
    logger->WriteStatusRecord(4, "0001", "0002", "", "", {});
    SendTelemetryEvent(logger, QuitEvent(kind));
}

TelemetryEvent QuitEvent(QuitKind kind) {
    return TelemetryEvent(event_name::kSoftQuit)
        .String(property_name::kEventName, WideToUtf8(kind == QuitKind::kCrash ? L"软件崩溃" : L"软件退出"));
}
