#include "zel/api_state.h"

#include "zel/held_folder.h"
#include "zel/machine_id.h"

namespace zel {

namespace {

HMODULE g_module = nullptr;

constexpr size_t kPendingLimit = 16 * 1024;
// Lines wait in memory while the outbox cannot be written (another program
// holds it open); past this the oldest go, as they would in the file.
constexpr size_t kPendingHoldLimit = static_cast<size_t>(kOutboxLimit / 2);

void DropOldestPending() {
    auto& pending = Lib().pending;
    size_t drop = 0;
    while (drop < pending.size() && Lib().pendingBytes > kPendingHoldLimit) {
        Lib().pendingBytes -= pending[drop++].size() + 1;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(drop));
}

}  // namespace

Library::Library() {
    InitializeCriticalSection(&lock);
    InitializeCriticalSection(&writer);
    folder = ModuleFolder(g_module);
    outbox.reset(new Outbox(folder));
    deliveryMutex = CreateDeliveryMutex(folder);
    wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    attemptDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

void SetLibraryModule(HMODULE module) { g_module = module; }

Library& Lib() {
    static Library* library = new Library();
    return *library;
}

SectionWithin::SectionWithin(CRITICAL_SECTION* section, DWORD waitMs) {
    if (waitMs == INFINITE) {
        EnterCriticalSection(section);
        section_ = section;
        return;
    }
    const ULONGLONG end = GetTickCount64() + waitMs;
    for (;;) {
        if (TryEnterCriticalSection(section)) {
            section_ = section;
            return;
        }
        if (GetTickCount64() >= end) return;
        Sleep(1);
    }
}

Settings CurrentSettings() {
    Guard guard;
    return Lib().settings;
}

bool LiveHandle(void* handle) {
    Guard guard;
    return Lib().handles.count(static_cast<Handle*>(handle)) != 0;
}

int64_t NowMs() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    return static_cast<int64_t>((t.QuadPart - 116444736000000000ULL) / 10000);
}

const std::string& MidEntry(int variant) {
    const auto key = std::make_pair(Lib().settings.midVersion, variant);
    auto found = Lib().mids.find(key);
    if (found == Lib().mids.end()) {
        found = Lib().mids.emplace(key, MachineId(key.first, variant)).first;
    }
    return found->second;
}

std::string CurrentMid(int variant) {
    Guard guard;
    return MidEntry(variant);
}

void QueueLine(std::string line, bool* full, bool* wasEmpty) {
    Guard guard;
    *wasEmpty = Lib().pending.empty();
    Lib().pendingBytes += line.size() + 1;
    Lib().pending.push_back(std::move(line));
    DropOldestPending();
    *full = Lib().pendingBytes >= kPendingLimit;
}

bool WritePending(DWORD waitMs) {
    SectionWithin writer(&Lib().writer, waitMs);
    if (!writer.owned()) return false;
    std::vector<std::string> lines;
    {
        SectionWithin guard(&Lib().lock, waitMs);
        if (!guard.owned()) return false;
        lines.swap(Lib().pending);
        Lib().pendingBytes = 0;
    }
    if (lines.empty() || Lib().outbox->Append(lines)) return true;
    SectionWithin guard(&Lib().lock, waitMs);
    if (guard.owned()) {
        auto& pending = Lib().pending;
        for (const std::string& line : lines) Lib().pendingBytes += line.size() + 1;
        pending.insert(pending.begin(), std::make_move_iterator(lines.begin()),
                       std::make_move_iterator(lines.end()));
        DropOldestPending();
    }
    return false;
}

}  // namespace zel
