#include "app/app_reports.h"

#include "platform/encoding.h"
#include "telemetry/event_names.h"
#include "telemetry/telemetry_event.h"

using namespace property_name;

void ReportInstallPathError(ILoggerServer* logger, const wchar_t* reason) {
    SendTelemetryEvent(logger, TelemetryEvent(event_name::kInstallPathError).String(kErrorStatus, WideToUtf8(reason)));
}

void ReportReinstall(ILoggerServer* logger) { SendTelemetryEvent(logger, TelemetryEvent(event_name::kReInstall)); }

void ReportInstalled(ILoggerServer* logger, bool isFirstInstall, bool isReinstall,
                     const std::string& softPackageName) {
    SendTelemetryEvent(logger, TelemetryEvent(event_name::kSoftInstallResult)
                                   .Bool(kIsFirstInstall, isFirstInstall)
                                   .Bool(kIsReinstall, isReinstall)
                                   .String(kInstallStatus, WideToUtf8(L"安装成功"))
                                   .String(kSoftPackageName, softPackageName)
                                   .String(kInstallType, WideToUtf8(L"安装器")));
}

void ReportInstallStart(ILoggerServer* logger) {
    SendTelemetryEvent(logger, TelemetryEvent(event_name::kSoftInstallStart));
}

void ReportInstallError(ILoggerServer* logger, const std::string& errorStatus) {
    SendTelemetryEvent(logger, TelemetryEvent(event_name::kSoftInstallError).String(kErrorStatus, errorStatus));
}
