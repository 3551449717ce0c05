#include "zel/delivery_thread.h"

#include <winsock2.h>

#include "zel/api_state.h"

namespace zel {

struct DeliveryControl {
    std::atomic<bool> stop{false};
    // The thread's own reference to the library, ended as the thread ends:
    // a program may unload the library while an attempt still runs.
    HMODULE module = nullptr;
};

namespace {

// Everything of one delivery attempt: connect, send and the answer.
constexpr DWORD kAttemptMs = 5000;

int DeliverNow() {
    const Endpoint endpoint = CurrentSettings().endpoint;
    if (endpoint.host.empty()) return -1;
    // One deliverer per outbox across processes (Zel.exe may run too).
    if (Lib().deliveryMutex) WaitForSingleObject(Lib().deliveryMutex, INFINITE);
    int total = 0;
    int result = 0;
    while ((result = DeliverBatch(*Lib().outbox, endpoint, kAttemptMs)) > 0) total += result;
    if (Lib().deliveryMutex) ReleaseMutex(Lib().deliveryMutex);
    return result < 0 ? -1 : total;
}

DWORD WINAPI DeliveryThread(void* argument) {
    auto* control = static_cast<DeliveryControl*>(argument);
    try {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        DWORD pause = 1000;
        for (;;) {
            const DWORD woke = WaitForSingleObject(Lib().wake, pause);
            WritePending();
            if (control->stop) {
                SetEvent(Lib().wake);  // a wake meant for a newer thread
                break;
            }
            // A commit wakes the thread to write its line; it delivers at once
            // only while the collector answers. One that is down is asked
            // again less and less often, or when a flush or a new host asks.
            const bool requested = Lib().deliverRequested.exchange(false);
            if (woke == WAIT_OBJECT_0 && Lib().lastAttempt < 0 && !requested) continue;
            const int result = DeliverNow();
            Lib().lastAttempt = result;
            SetEvent(Lib().attemptDone);
            if (result < 0) {
                pause = woke == WAIT_OBJECT_0 ? pause : (pause * 2 > 30000 ? 30000 : pause * 2);
            } else {
                pause = 1000;
            }
        }
    } catch (...) {
        // Only an allocation can fail here: the lines stay in the outbox
        // and the next handle's thread delivers them.
    }
    HMODULE module = control->module;
    delete control;
    FreeLibraryAndExitThread(module, 0);
}


}  // namespace

bool DeliveryRuns() { return Lib().delivering; }

void StartDelivery() {
    Guard guard;
    if (Lib().control) return;
    auto* control = new DeliveryControl();
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&DeliveryThread),
                            &control->module)) {
        delete control;
        return;
    }
    Lib().thread = CreateThread(nullptr, 0, DeliveryThread, control, 0, nullptr);
    if (Lib().thread) {
        Lib().control = control;
        Lib().delivering = true;
    } else {
        FreeLibrary(control->module);
        delete control;
    }
}

void StopDelivery(DWORD timeoutMs) {
    HANDLE thread = nullptr;
    {
        Guard guard;
        if (!Lib().control) return;
        Lib().control->stop = true;
        Lib().control = nullptr;
        Lib().delivering = false;
        thread = Lib().thread;
        Lib().thread = nullptr;
    }
    SetEvent(Lib().wake);
    WaitForSingleObject(thread, timeoutMs);
    CloseHandle(thread);
}

void Flush(DWORD timeoutMs, DWORD lockWaitMs) {
    WritePending(lockWaitMs);
    if (!DeliveryRuns()) return;
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        int lines = 0;
        if (Lib().outbox->ReadBatch(1, &lines), lines == 0) return;
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return;
        ResetEvent(Lib().attemptDone);
        Lib().deliverRequested = true;
        SetEvent(Lib().wake);
        if (WaitForSingleObject(Lib().attemptDone, static_cast<DWORD>(end - now)) != WAIT_OBJECT_0) return;
        if (Lib().lastAttempt < 0) return;
    }
}

void RequestDelivery() {
    if (!DeliveryRuns()) return;
    Lib().deliverRequested = true;
    SetEvent(Lib().wake);
}

}  // namespace zel
