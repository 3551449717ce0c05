// Prints what one SendEvent costs the caller, with the collector down (the
// record waits in the outbox) and up (a background thread delivers it).
// Fails only when an event is lost; the figures are for reading.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <memory>

#include "telemetry/c_logger_server.h"
#include "support/telemetry_support.h"

using namespace testing_support;

namespace {

constexpr int kEvents = 300;

struct Cost {
    double sendEvent = -1;  // microseconds of SendEvent alone
    double sequence = -1;   // of the whole clear, set, send
};

Cost MeasureEvents(CLoggerServer& logger) {
    LARGE_INTEGER frequency, start, beforeSend, end;
    QueryPerformanceFrequency(&frequency);
    int64_t sendTicks = 0, allTicks = 0;
    for (int i = 0; i < kEvents; ++i) {
        QueryPerformanceCounter(&start);
        logger.ClearProperties();
        logger.SetIntProperty("error_type", i);
        logger.SetBoolProperty("is_reinstall", false);
        logger.SetStringProperty("error_status", "connect failed");
        QueryPerformanceCounter(&beforeSend);
        if (!logger.SendEvent("vSoftDownloadError")) return Cost{};
        QueryPerformanceCounter(&end);
        sendTicks += end.QuadPart - beforeSend.QuadPart;
        allTicks += end.QuadPart - start.QuadPart;
    }
    const double perEvent = 1e6 / static_cast<double>(frequency.QuadPart) / kEvents;
    return Cost{sendTicks * perEvent, allTicks * perEvent};
}

bool PointAt(CLoggerServer& logger, int port) {
    auto setHost = reinterpret_cast<zelSetHostInfo_t>(
        reinterpret_cast<void*>(GetProcAddress(logger.sdkModule(), "zelSetHostInfo")));
    return setHost && setHost("127.0.0.1", port) == 0;
}

}  // namespace

int main() {
    const std::wstring folder = NewLibraryFolder();
    CLoggerServer logger(ZelArchive(), folder);
    if (!logger.hasClient() || !PointAt(logger, ClosedPort())) {
        std::printf("library not loaded\n");
        return 1;
    }
    const Cost down = MeasureEvents(logger);
    const size_t waiting = WaitForOutboxLines(folder, kEvents).size();
    std::printf("collector down: SendEvent %.1f us, clear+set+send %.1f us per event "
                "(%d events, %zu waiting in the outbox)\n",
                down.sendEvent, down.sequence, kEvents, waiting);

    // Releasing the handle flushes: bounded by about a second however the
    // collector fares, here one that takes the connection and never answers.
    SOCKET silent = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int size = sizeof address;
    getsockname(silent, reinterpret_cast<sockaddr*>(&address), &size);
    listen(silent, 4);
    if (!PointAt(logger, ntohs(address.sin_port))) return 1;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    logger.SendEvent("vSoftQuit");
    QueryPerformanceCounter(&start);
    logger.Disable();
    QueryPerformanceCounter(&end);
    std::printf("collector silent: Disable (zelFree with its flush) took %.1f ms\n",
                1e3 * static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart);
    closesocket(silent);
    logger.Enable();

    Collector collector;
    if (!PointAt(logger, collector.port())) return 1;
    const Cost up = MeasureEvents(logger);
    const bool all = collector.WaitForLines(2 * kEvents + 1, 30000);
    std::printf("collector up:   SendEvent %.1f us, clear+set+send %.1f us per event (%zu of %d lines delivered)\n",
                up.sendEvent, up.sequence, collector.Lines().size(), 2 * kEvents + 1);
    return down.sendEvent >= 0 && up.sendEvent >= 0 && waiting == kEvents && all ? 0 : 1;
}
