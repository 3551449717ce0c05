// The telemetry of the installer's start and quit.
#pragma once

#include <cstdint>
#include <string>

#include "telemetry/telemetry_event.h"

class ILoggerServer;

struct StartReport {
    bool isFirstInstall = true;
    std::string softPackageName;  // UTF-8
    int32_t downloadTime = 0;
    std::string parentAppName;    // UTF-8, may be empty
};

// "vSoftInstall", the start record and the start status record.
void ReportStart(ILoggerServer* logger, const StartReport& report);
// How the run ended, as "vSoftQuit" names it.
enum class QuitKind { kExit, kCrash };
// The quit status record and "vSoftQuit".
void ReportQuit(ILoggerServer* logger, QuitKind kind = QuitKind::kExit);
// "vSoftQuit" alone, for the crash path, which writes its status records
// before its events.
TelemetryEvent QuitEvent(QuitKind kind);
