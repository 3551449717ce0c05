#include "telemetry/run_reports.h"

#include "platform/encoding.h"
#include "telemetry/logger_server.h"

void ReportStart(ILoggerServer* logger, const StartReport& report) {
    logger->ClearProperties();
    logger->SetBoolProperty("is_first_install", report.isFirstInstall);
    logger->SetStringProperty("soft_package_name", report.softPackageName);
    logger->SetIntProperty("download_time", report.downloadTime);
    logger->SetStringProperty("parent_app_name", report.parentAppName);
    logger->SetStringProperty("install_type", WideToUtf8(L"安装器"));
    logger->SendEvent("vSoftInstall");
    logger->WriteStartRecord(1, "", "", "");
    logger->WriteStatusRecord(4, "0001", "0001", report.softPackageName, "", {});
}

void ReportQuit(ILoggerServer* logger, QuitKind kind) {
    logger->WriteStatusRecord(4, "0001", "0002", "", "", {});
    logger->ClearProperties();
    logger->SetStringProperty("event_name", WideToUtf8(kind == QuitKind::kCrash ? L"软件崩溃" : L"软件退出"));
    logger->SendEvent("vSoftQuit");
}
