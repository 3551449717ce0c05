// The process-wide logger of a program that embeds an SDK archive as its
// resource 105. The exit code tells what the load left: bit 0 the core
// group, bit 1 the client group, bit 2 the data group, bit 3 an event sent
// once the load ended (the first one may have waited for the library).
#include <windows.h>

#include "telemetry/c_logger_server.h"
#include "telemetry/logger_server.h"

int wmain() {
    auto* logger = static_cast<CLoggerServer*>(GetLoggerServer());
    logger->ClearProperties();
    logger->SendEvent("vSoftInstall");
    logger->WaitForLoad();
    const bool sent = logger->SendEvent("vResourceMgrStart");
    return (logger->hasCore() ? 1 : 0) | (logger->hasClient() ? 2 : 0) | (logger->hasData() ? 4 : 0) |
           (sent ? 8 : 0);
}
