#include "net/probe_connect.h"

#include "platform/failure_reason.h"

bool ProbeConnect(CTCPClient& client, const std::string& host, uint16_t port, int waitMs) {
    client.SetResolver(0, std::string());
    client.SetProxy(ProxySetting());
    try {
        try {
            client.Resolve(host, port);
        } catch (...) {
            // Asked once more before the probe gives up; a second failure
            // is logged below.
            client.Resolve(host, port);
        }
    } catch (...) {
        LogCurrentFailure("probe lookup");
        return false;
    }
    // A peer that drops SYNs would hold a blocking connect for the
    // system's own time-out (about 21 s on Windows), and the worker's stop
    // with it: each attempt is the client's bounded connect.
    const ULONGLONG deadline = CTCPClient::DeadlineAfter(waitMs < 0 ? 0 : waitMs);
    for (int attempt = 0; attempt < 2 && !client.aborted(); ++attempt) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) break;
        client.SetTimeouts(-1, static_cast<int>(deadline - now));
        try {
            client.ConnectOnce();
            client.Close();
            return true;
        } catch (...) {
            // A refused or timed-out attempt: the next one, while time is left.
        }
    }
    client.Close();
    return false;
}
