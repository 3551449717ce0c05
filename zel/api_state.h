// The library's process-wide state behind its exports: the settings, the
// live handles, the queue of committed lines and the delivery thread's
// signals. Made once and never destroyed: the delivery thread may still
// run while the process ends.
#pragma once

#include <windows.h>
#include <dbghelp.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "zel/delivery.h"
#include "zel/outbox.h"
#include "zel/zel_answer.h"
#include "zel/zel_api.h"

namespace zel {

struct Settings {
    std::string appId, appKey, appName;
    Endpoint endpoint;
    int midVersion = 1;
};

struct Handle {
    uint32_t magic = 0x5A454C48;  // "ZELH"
};

struct DeliveryControl;

struct Library {
    CRITICAL_SECTION lock;
    Settings settings;
    std::set<Handle*> handles;
    std::map<std::pair<int, int>, std::string> mids;  // (version, variant)
    std::wstring folder;
    std::unique_ptr<Outbox> outbox;
    // Committed lines not yet in the outbox file: a commit costs the caller
    // no file access; the delivery thread, a flush or a full queue writes them.
    std::vector<std::string> pending;
    size_t pendingBytes = 0;
    CRITICAL_SECTION writer;  // keeps the order of lines between writers
    HANDLE deliveryMutex = nullptr;
    HANDLE wake = nullptr;        // auto-reset: deliver now
    HANDLE attemptDone = nullptr;  // manual-reset: one attempt ended
    std::atomic<int> lastAttempt{0};
    // Set by a flush or a new host: deliver at the next wake even while the
    // collector is backing off.
    std::atomic<bool> deliverRequested{false};
    // The delivery thread runs while a library handle exists; its control
    // is its own, so a stopped thread that is still finishing an attempt
    // never mistakes a new thread's run for its own.
    HANDLE thread = nullptr;
    DeliveryControl* control = nullptr;
    std::atomic<bool> delivering{false};  // control is set; read without the lock
    // The package server's public key and the challenges of the package
    // requests built and not yet answered.
    AnswerKey answerKey;
    Challenges challenges;
    ZelCrashCallback crashCallback = nullptr;
    void* crashUser = nullptr;
    decltype(&MiniDumpWriteDump) writeDump = nullptr;

    Library();
};

// The library's own module, set as it is loaded.
void SetLibraryModule(HMODULE module);
Library& Lib();

// A section entered within waitMs (INFINITE: no limit); the crash filter
// bounds its waits, since a thread that crashed or was stopped may hold it.
class SectionWithin {
public:
    SectionWithin(CRITICAL_SECTION* section, DWORD waitMs);
    ~SectionWithin() {
        if (section_) LeaveCriticalSection(section_);
    }
    SectionWithin(const SectionWithin&) = delete;
    SectionWithin& operator=(const SectionWithin&) = delete;
    bool owned() const { return section_ != nullptr; }

private:
    CRITICAL_SECTION* section_ = nullptr;
};

// Holds the library's lock.
class Guard {
public:
    Guard() { EnterCriticalSection(&Lib().lock); }
    ~Guard() { LeaveCriticalSection(&Lib().lock); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

Settings CurrentSettings();
bool LiveHandle(void* handle);

// Milliseconds since 1970 (UTC).
int64_t NowMs();

// The machine identifier of variant under the identifier version set;
// the caller holds the lock. Entries are never removed: pointers handed
// out by zelMidEx stay valid.
const std::string& MidEntry(int variant);
// The same, taking the lock.
std::string CurrentMid(int variant);

// Queues a committed line. wasEmpty: the first line since the last write,
// which must wake the writer; later ones ride on that wake.
void QueueLine(std::string line, bool* full, bool* wasEmpty);
// Writes the queued lines; lines that could not be written go back to the
// front of the queue, ahead of any committed meanwhile. waitMs bounds each
// wait for a lock.
bool WritePending(DWORD waitMs = INFINITE);

}  // namespace zel
