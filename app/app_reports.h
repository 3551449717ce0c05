// The telemetry events of the installer's window and install runner, sent
// through the logger given.
#pragma once

#include <string>

class ILoggerServer;

// "vInstallPathError" with the reason (no room for the install).
void ReportInstallPathError(ILoggerServer* logger, const wchar_t* reason);
// "vReInstall": the installed version is the package's.
void ReportReinstall(ILoggerServer* logger);
// "vSoftInstallResult" of an install that succeeded.
void ReportInstalled(ILoggerServer* logger, bool isFirstInstall, bool isReinstall,
                     const std::string& softPackageName);
// "vSoftInstallStart" and "vSoftInstallError" of the setup program's run.
void ReportInstallStart(ILoggerServer* logger);
void ReportInstallError(ILoggerServer* logger, const std::string& errorStatus);
