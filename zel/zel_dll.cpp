// Zel.dll: records and sensor events into the outbox, delivered by a
// background thread; the package-exchange seal; the machine identifier;
// crash dumps. Every export catches everything: no C++ exception crosses
// into a caller built with another compiler or unwinder.
#define ZEL_BUILDING_LIBRARY
#include "zel/zel_api.h"

#include <winsock2.h>
#include <windows.h>
#include <dbghelp.h>
#include <objbase.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <json/json.h>

#include "platform/shell_open.h"
#include "platform/web_address.h"
#include "platform/system_dlls.h"
#include "zel/zel_answer.h"
#include "zel/zel_core.h"

namespace {

HMODULE g_module = nullptr;

struct Settings {
    std::string appId, appKey, appName;
    zel::Endpoint endpoint;
    int midVersion = 1;
};

struct Handle {
    uint32_t magic = 0x5A454C48;  // "ZELH"
};

struct DeliveryControl {
    std::atomic<bool> stop{false};
    // The thread's own reference to the library, ended as the thread ends:
    // a program may unload the library while an attempt still runs.
    HMODULE module = nullptr;
};

struct Client {
    uint32_t magic = 0x5A454C43;  // "ZELC"
    Handle* owner = nullptr;
    int kind = 0;
    bool committed = false;
    Json::Value fields{Json::arrayValue};
    std::string event;  // the name of a sensor event
    int eventId = 0;
    Json::Value properties{Json::arrayValue};
};

// Process-wide state. Made once and never destroyed: the delivery thread
// may still run while the process ends.
struct Library {
    CRITICAL_SECTION lock;
    Settings settings;
    std::set<Handle*> handles;
    std::map<std::pair<int, int>, std::string> mids;  // (version, variant)
    std::wstring folder;
    std::unique_ptr<zel::Outbox> outbox;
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
    struct DeliveryControl* control = nullptr;
    std::atomic<bool> delivering{false};  // control is set; read without the lock
    // The package server's public key and the challenges of the package
    // requests built and not yet answered.
    zel::AnswerKey answerKey;
    zel::Challenges challenges;
    ZelCrashCallback crashCallback = nullptr;
    void* crashUser = nullptr;
    decltype(&MiniDumpWriteDump) writeDump = nullptr;

    Library() {
        InitializeCriticalSection(&lock);
        InitializeCriticalSection(&writer);
        folder = zel::ModuleFolder(g_module);
        outbox.reset(new zel::Outbox(folder));
        deliveryMutex = zel::CreateDeliveryMutex(folder);
        wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        attemptDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
};

Library& Lib() {
    static Library* library = new Library();
    return *library;
}

// A section entered within waitMs (INFINITE: no limit); the crash filter
// bounds its waits, since a thread that crashed or was stopped may hold it.
class SectionWithin {
public:
    SectionWithin(CRITICAL_SECTION* section, DWORD waitMs) {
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
    ~SectionWithin() {
        if (section_) LeaveCriticalSection(section_);
    }
    SectionWithin(const SectionWithin&) = delete;
    SectionWithin& operator=(const SectionWithin&) = delete;
    bool owned() const { return section_ != nullptr; }

private:
    CRITICAL_SECTION* section_ = nullptr;
};

class Guard {
public:
    Guard() { EnterCriticalSection(&Lib().lock); }
    ~Guard() { LeaveCriticalSection(&Lib().lock); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

bool LiveHandle(void* handle) {
    Guard guard;
    return Lib().handles.count(static_cast<Handle*>(handle)) != 0;
}

Client* AsClient(void* client) {
    auto* c = static_cast<Client*>(client);
    return (c && c->magic == 0x5A454C43) ? c : nullptr;
}

const char* RecordName(int kind) {
    switch (kind) {
        case kZelStartRecord: return "start";
        case kZelActionRecord: return "action";
        case kZelStatusRecord: return "status";
        case kZelSensorEvent: return "event";
        default: return nullptr;
    }
}

// Bytes as a member of item: UTF-8 as a string (textName), other bytes in
// Base64 (base64Name).
void SetBytes(Json::Value& item, const char* textName, const char* base64Name, const std::string& bytes) {
    if (zel::IsValidUtf8(bytes)) {
        item[textName] = bytes;
    } else {
        item[base64Name] = zel::Base64Encode(bytes);
    }
}

// ---- Records of bounded size

// Longest text value a record keeps when the whole line would not fit.
constexpr size_t kBoundedValueBytes = 1024;
const char* const kTextMembers[] = {"text", "base64", "string", "string_base64"};

// The first bytes of a value: whole UTF-8 characters of a text, whole
// groups of four of a Base64 text.
std::string Shortened(const std::string& value, bool base64) {
    std::string cut = value.substr(0, kBoundedValueBytes);
    if (base64) return cut.substr(0, cut.size() / 4 * 4);
    while (!cut.empty() && !zel::IsValidUtf8(cut)) cut.pop_back();
    return cut;
}

// Long values cut, each marked with "truncated" and its original length.
void ShortenValues(Json::Value& items) {
    for (Json::Value& item : items) {
        for (const char* name : kTextMembers) {
            if (!item.isMember(name)) continue;
            const std::string value = item[name].asString();
            if (value.size() <= kBoundedValueBytes) continue;
            item[name] = Shortened(value, std::strstr(name, "base64") != nullptr);
            item["truncated"] = static_cast<Json::UInt64>(value.size());
        }
    }
}

// The record as one line of at most kLineLimit bytes: a record too long
// for that keeps shortened values, and then as many items as fit, with
// the count of those left out in "items_dropped".
std::string BoundedLine(Json::Value record, const char* itemsName) {
    std::string line = zel::JsonLine(record);
    if (line.size() <= zel::kLineLimit) return line;
    Json::Value& items = record[itemsName];
    ShortenValues(items);
    Json::ArrayIndex dropped = 0;
    while ((line = zel::JsonLine(record)).size() > zel::kLineLimit && items.size() > 0) {
        // Halving first keeps the number of rewrites small for many items.
        const Json::ArrayIndex keep = items.size() > 64 ? items.size() / 2 : items.size() - 1;
        Json::Value kept(Json::arrayValue);
        for (Json::ArrayIndex i = 0; i < keep; ++i) kept.append(items[i]);
        dropped += items.size() - keep;
        items = kept;
        record["items_dropped"] = dropped;
    }
    return line;
}

int64_t NowMs() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    return static_cast<int64_t>((t.QuadPart - 116444736000000000ULL) / 10000);
}

// Entries are never removed: pointers handed out by zelMidEx stay valid.
const std::string& MidEntry(int variant) {
    const auto key = std::make_pair(Lib().settings.midVersion, variant);
    auto found = Lib().mids.find(key);
    if (found == Lib().mids.end()) {
        found = Lib().mids.emplace(key, zel::MachineId(key.first, variant)).first;
    }
    return found->second;
}

std::string MidOf(int variant) {
    Guard guard;
    return MidEntry(variant);
}

// ---- Committed lines into the outbox

constexpr size_t kPendingLimit = 16 * 1024;
// Lines wait in memory while the outbox cannot be written (another program
// holds it open); past this the oldest go, as they would in the file.
constexpr size_t kPendingHoldLimit = static_cast<size_t>(zel::kOutboxLimit / 2);

void DropOldestPending() {
    auto& pending = Lib().pending;
    size_t drop = 0;
    while (drop < pending.size() && Lib().pendingBytes > kPendingHoldLimit) {
        Lib().pendingBytes -= pending[drop++].size() + 1;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(drop));
}

// wasEmpty: the first line since the last write, which must wake the
// writer; later ones ride on that wake.
void QueueLine(std::string line, bool* full, bool* wasEmpty) {
    Guard guard;
    *wasEmpty = Lib().pending.empty();
    Lib().pendingBytes += line.size() + 1;
    Lib().pending.push_back(std::move(line));
    DropOldestPending();
    *full = Lib().pendingBytes >= kPendingLimit;
}

// Writes the queued lines; lines that could not be written go back to the
// front of the queue, ahead of any committed meanwhile. waitMs bounds each
// wait for a lock.
bool WritePending(DWORD waitMs = INFINITE) {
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

// ---- Delivery thread

// Everything of one delivery attempt: connect, send and the answer.
constexpr DWORD kAttemptMs = 5000;

int DeliverNow() {
    zel::Endpoint endpoint;
    {
        Guard guard;
        endpoint = Lib().settings.endpoint;
    }
    if (endpoint.host.empty()) return -1;
    // One deliverer per outbox across processes (Zel.exe may run too).
    if (Lib().deliveryMutex) WaitForSingleObject(Lib().deliveryMutex, INFINITE);
    int total = 0;
    int result = 0;
    while ((result = zel::DeliverBatch(*Lib().outbox, endpoint, kAttemptMs)) > 0) total += result;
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
    }
    HMODULE module = control->module;
    delete control;
    FreeLibraryAndExitThread(module, 0);
}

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

// Ends the delivery thread, waiting for it up to timeoutMs: a program that
// has released its last handle can end without a thread of ours inside
// the network stack.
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

// Asks for delivery and waits up to timeoutMs while it makes progress.
// lockWaitMs bounds the wait for the queue's locks.
void Flush(DWORD timeoutMs, DWORD lockWaitMs = INFINITE) {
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

// ---- Crash report

#ifndef ZEL_OMIT_ENABLE_CRASH_REPORT
LONG WINAPI CrashFilter(EXCEPTION_POINTERS* exception) {
    try {
        ZelCrashCallback callback = Lib().crashCallback;
        void* user = Lib().crashUser;
        std::wstring path;
        if (Lib().writeDump) {
            wchar_t name[64];
            swprintf(name, 64, L"crash_%lu_%llu.dmp", GetCurrentProcessId(),
                     static_cast<unsigned long long>(NowMs()));
            path = Lib().folder + name;
            // A new file only, in the folder the outbox holds: nothing
            // planted under the name or on the way is written through.
            HANDLE file = zel::OpenFileInHeldFolder(path, GENERIC_WRITE, 0, CREATE_NEW);
            if (file != INVALID_HANDLE_VALUE) {
                MINIDUMP_EXCEPTION_INFORMATION info{};
                info.ThreadId = GetCurrentThreadId();
                info.ExceptionPointers = exception;
                info.ClientPointers = FALSE;
                if (!Lib().writeDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, &info,
                                     nullptr, nullptr)) {
                    // Deleted through the handle that made it, never by name.
                    FILE_DISPOSITION_INFO dispose{TRUE};
                    SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
                    path.clear();
                }
                CloseHandle(file);
            } else {
                path.clear();
            }
        }
        if (callback && !path.empty()) callback(user, path.c_str());
        // What the callback recorded should leave before the process ends;
        // a lock held by a stopped thread costs at most a moment.
        Flush(1000, 200);
    } catch (...) {
    }
    return EXCEPTION_EXECUTE_HANDLER;
}
#endif

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
        // This library's own delay-loaded system DLLs, from the system
        // folder, whatever lies beside it in the user's folder.
        LoadDelayedDllsFromSystemFolder();
    }
    return TRUE;
}

#define ZEL_TRY try {
#define ZEL_CATCH(failure) \
    }                      \
    catch (...) {          \
        return failure;    \
    }

// ---- Library handle and settings

ZEL_EXPORT int ZEL_CALL zelCreate(void** handle) {
    ZEL_TRY
    if (!handle) return 1;
    *handle = nullptr;
    auto* created = new Handle();
    {
        Guard guard;
        Lib().handles.insert(created);
    }
    StartDelivery();
    *handle = created;
    return 0;
    ZEL_CATCH(1)
}

ZEL_EXPORT int ZEL_CALL zelFree(void* handle) {
    ZEL_TRY
    {
        Guard guard;
        if (!Lib().handles.erase(static_cast<Handle*>(handle))) return 1;
    }
    delete static_cast<Handle*>(handle);
    const ULONGLONG end = GetTickCount64() + 1000;
    Flush(1000);
    bool last = false;
    {
        Guard guard;
        last = Lib().handles.empty();
    }
    if (last) {
        const ULONGLONG now = GetTickCount64();
        StopDelivery(now < end ? static_cast<DWORD>(end - now) : 0);
    }
    return 0;
    ZEL_CATCH(1)
}

ZEL_EXPORT int ZEL_CALL zelSetApplyKey(const char* appId, const char* appKey) {
    ZEL_TRY
    if (!appId || !*appId || !appKey || !*appKey) return 1;
    Guard guard;
    Lib().settings.appId = appId;
    Lib().settings.appKey = appKey;
    return 0;
    ZEL_CATCH(1)
}

ZEL_EXPORT int ZEL_CALL zelSetAppInfo(const char* appName, const char*, const char*) {
    ZEL_TRY
    if (!appName || !*appName) return 1;
    Guard guard;
    Lib().settings.appName = appName;
    return 0;
    ZEL_CATCH(1)
}

ZEL_EXPORT int ZEL_CALL zelSetHostInfo(const char* host, int port) {
    ZEL_TRY
    if (!host || !*host || port <= 0 || port > 65535) return 1;
    {
        Guard guard;
        Lib().settings.endpoint.host = host;
        Lib().settings.endpoint.port = port;
    }
    if (DeliveryRuns()) {
        Lib().deliverRequested = true;
        SetEvent(Lib().wake);
    }
    return 0;
    ZEL_CATCH(1)
}

ZEL_EXPORT int ZEL_CALL zelSetSensorUrl(const char* path) {
    ZEL_TRY
    if (!path || path[0] != '/') return 1;
    for (const char* p = path; *p; ++p) {
        if (static_cast<unsigned char>(*p) <= ' ') return 1;
    }
    Guard guard;
    Lib().settings.endpoint.path = path;
    return 0;
    ZEL_CATCH(1)
}

ZEL_EXPORT int ZEL_CALL zelSetMidVersion(int version) {
    ZEL_TRY
    Guard guard;
    Lib().settings.midVersion = version;
    return 0;
    ZEL_CATCH(1)
}

// The public key checks the package server's signature on every answer;
// without one no answer opens. The library needs no private key (the
// server keeps its own): any text, the empty one too, is accepted.
ZEL_EXPORT int ZEL_CALL zelSetPubCertificate(const char* keyText) {
    ZEL_TRY
    Guard guard;
    return Lib().answerKey.Load(Text(keyText)) ? 0 : 1;
    ZEL_CATCH(1)
}
ZEL_EXPORT int ZEL_CALL zelSetPriCcertificate(const char* keyText) { return keyText ? 0 : 1; }
ZEL_EXPORT int ZEL_CALL zelEnableSandbox(int) { return 0; }
// 0 plain HTTP (the default), 1 HTTPS: TLS through the system's provider,
// the collector's certificate checked for the host name. Anything else is
// refused and changes nothing.
ZEL_EXPORT int ZEL_CALL zelSetNetProtocol(int protocol) {
    ZEL_TRY
    if (protocol != 0 && protocol != 1) return 1;
    {
        Guard guard;
        Lib().settings.endpoint.secure = protocol == 1;
    }
    if (DeliveryRuns()) {
        Lib().deliverRequested = true;
        SetEvent(Lib().wake);
    }
    return 0;
    ZEL_CATCH(1)
}
ZEL_EXPORT int ZEL_CALL zelSetURLVersion(const char*) { return 0; }

#ifndef ZEL_OMIT_ENABLE_CRASH_REPORT
ZEL_EXPORT int ZEL_CALL zelEnableCrashReport(ZelCrashCallback callback, void* user) {
    ZEL_TRY
    // dbghelp from the system folder only, loaded now: the crashing
    // process is no place to look for libraries.
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    HMODULE dbghelp = LoadLibraryW((std::wstring(system) + L"\\dbghelp.dll").c_str());
    Lib().writeDump = dbghelp ? reinterpret_cast<decltype(&MiniDumpWriteDump)>(
                                    reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")))
                              : nullptr;
    Lib().crashCallback = callback;
    Lib().crashUser = user;
    SetUnhandledExceptionFilter(CrashFilter);
    return Lib().writeDump ? 0 : 1;
    ZEL_CATCH(1)
}
#endif

// ---- Records

ZEL_EXPORT int ZEL_CALL zelCLTCreate(void* handle, int kind, void** client) {
    ZEL_TRY
    if (!client) return 1;
    *client = nullptr;
    if (!LiveHandle(handle) || !RecordName(kind)) return 1;
    auto* created = new Client();
    created->owner = static_cast<Handle*>(handle);
    created->kind = kind;
    *client = created;
    return 0;
    ZEL_CATCH(1)
}

ZEL_EXPORT int ZEL_CALL zelCLTWriteInt(void* client, int tag, int value) {
    ZEL_TRY
    Client* c = AsClient(client);
    // An event has properties, not fields: its line would not carry them.
    if (!c || c->committed || c->kind == kZelSensorEvent) return 1;
    Json::Value item(Json::objectValue);
    item["tag"] = tag;
    item["int"] = value;
    c->fields.append(item);
    return 0;
    ZEL_CATCH(1)
}

ZEL_EXPORT int ZEL_CALL zelCLTWriteData(void* client, int tag, const void* bytes, int length) {
    ZEL_TRY
    Client* c = AsClient(client);
    if (!c || c->committed || c->kind == kZelSensorEvent || length < 0 || (length > 0 && !bytes)) return 1;
    Json::Value item(Json::objectValue);
    item["tag"] = tag;
    SetBytes(item, "text", "base64", std::string(static_cast<const char*>(bytes), static_cast<size_t>(length)));
    c->fields.append(item);
    return 0;
    ZEL_CATCH(1)
}

ZEL_EXPORT int ZEL_CALL zelCLTSensorWriteEvent(void* client, const char* name, int eventId) {
    ZEL_TRY
    Client* c = AsClient(client);
    if (!c || c->committed || c->kind != kZelSensorEvent || !name || !*name) return 1;
    const std::string text(name);
    if (!zel::IsValidUtf8(text)) return 1;
    c->event = text;
    c->eventId = eventId;
    return 0;
    ZEL_CATCH(1)
}

namespace {

// item holds the typed value; the key is added here.
int AddProperty(void* client, const char* key, Json::Value item) {
    Client* c = AsClient(client);
    if (!c || c->committed || c->kind != kZelSensorEvent || !key || !*key) return 1;
    const std::string k(key);
    if (!zel::IsValidUtf8(k)) return 1;
    item["key"] = k;
    c->properties.append(item);
    return 0;
}

Json::Value Typed(const char* name, const Json::Value& value) {
    Json::Value item(Json::objectValue);
    item[name] = value;
    return item;
}

}  // namespace

ZEL_EXPORT int ZEL_CALL zelCLTSensorWriteIntProperties(void* client, const char* key, int value) {
    ZEL_TRY
    return AddProperty(client, key, Typed("int", value));
    ZEL_CATCH(1)
}

ZEL_EXPORT int ZEL_CALL zelCLTSensorWriteBoolProperties(void* client, const char* key, int value) {
    ZEL_TRY
    return AddProperty(client, key, Typed("bool", value != 0));
    ZEL_CATCH(1)
}

ZEL_EXPORT int ZEL_CALL zelCLTSensorWriteStringProperties(void* client, const char* key, const char* value) {
    ZEL_TRY
    Json::Value item(Json::objectValue);
    SetBytes(item, "string", "string_base64", Text(value));
    return AddProperty(client, key, item);
    ZEL_CATCH(1)
}

ZEL_EXPORT int ZEL_CALL zelCLTCommit(void* client) {
    ZEL_TRY
    Client* c = AsClient(client);
    if (!c || c->committed || !LiveHandle(c->owner)) return 1;
    if (c->kind == kZelSensorEvent && c->event.empty()) return 1;
    Settings settings;
    {
        Guard guard;
        settings = Lib().settings;
    }
    Json::Value record(Json::objectValue);
    record["v"] = 1;
    record["record"] = RecordName(c->kind);
    record["kind"] = c->kind;
    record["time_ms"] = static_cast<Json::Int64>(NowMs());
    record["pid"] = static_cast<Json::UInt>(GetCurrentProcessId());
    if (zel::IsValidUtf8(settings.appId)) record["app_id"] = settings.appId;
    if (zel::IsValidUtf8(settings.appName)) record["app"] = settings.appName;
    record["mid"] = MidOf(0);
    const bool event = c->kind == kZelSensorEvent;
    if (event) {
        record["event"] = c->event;
        record["event_id"] = c->eventId;
        record["properties"] = c->properties;
    } else {
        record["fields"] = c->fields;
    }
    std::string line = BoundedLine(std::move(record), event ? "properties" : "fields");
    bool full = false;
    bool wasEmpty = false;
    QueueLine(std::move(line), &full, &wasEmpty);
    c->committed = true;
    // The line stays queued until it is written, so a failed write here is
    // no lost record: the next write takes it along.
    if (full || !DeliveryRuns()) {
        WritePending();
    } else if (wasEmpty) {
        SetEvent(Lib().wake);
    }
    return 0;
    ZEL_CATCH(1)
}

#ifndef ZEL_OMIT_CLT_FREE
ZEL_EXPORT int ZEL_CALL zelCLTFree(void* client) {
    ZEL_TRY
    Client* c = AsClient(client);
    if (!c) return 1;
    c->magic = 0;
    delete c;
    return 0;
    ZEL_CATCH(1)
}
#endif

// ---- Package-exchange seal

namespace {

char* CopyOut(const std::string& bytes, int* lengthOut) {
    auto* buffer = static_cast<char*>(std::malloc(bytes.size() + 1));
    if (!buffer) return nullptr;
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = '\0';
    *lengthOut = static_cast<int>(bytes.size());
    return buffer;
}

}  // namespace

#ifndef ZEL_OMIT_BUILD_HTTP_DATA
ZEL_EXPORT char* ZEL_CALL zelBuildHttpData(const char* apiPath, const char* bytes, int length, int* lengthOut,
                                           int, const char* urlVersion) {
    ZEL_TRY
    if (!lengthOut) return nullptr;
    *lengthOut = 0;
    if (!apiPath || length < 0 || (length > 0 && !bytes)) return nullptr;
    const std::string body(bytes ? bytes : "", static_cast<size_t>(length));
    Settings settings;
    std::string challenge;
    {
        Guard guard;
        settings = Lib().settings;
        if (!Lib().challenges.Issue(body, &challenge)) return nullptr;
    }
    std::string request;
    if (!zel::BuildSealedRequest(settings.appId, settings.appKey, Text(urlVersion), apiPath, body, challenge,
                                 &request)) {
        return nullptr;
    }
    return CopyOut(request, lengthOut);
    ZEL_CATCH(nullptr)
}
#endif

ZEL_EXPORT char* ZEL_CALL zelDecryptData(const char* bytes, int length, int* lengthOut) {
    ZEL_TRY
    if (!lengthOut) return nullptr;
    *lengthOut = 0;
    if (!bytes || length <= 0) return nullptr;
    Settings settings;
    {
        Guard guard;
        settings = Lib().settings;
    }
    std::string opened;
    if (!zel::OpenText(settings.appId, settings.appKey, zel::kResponseDirection,
                       std::string(bytes, static_cast<size_t>(length)), &opened)) {
        return nullptr;
    }
    // The seal's key ships with every copy; only the server's signature
    // over this process's own request says the answer is real and fresh.
    std::string plain;
    {
        Guard guard;
        if (!zel::OpenSignedAnswer(Lib().answerKey, Lib().challenges, opened, &plain)) return nullptr;
    }
    if (plain.empty()) return nullptr;
    return CopyOut(plain, lengthOut);
    ZEL_CATCH(nullptr)
}

ZEL_EXPORT void ZEL_CALL zelDataFree(void* buffer) { std::free(buffer); }

// ---- Machine identifier and pages

ZEL_EXPORT const char* ZEL_CALL zelMidEx(int variant) {
    ZEL_TRY
    Guard guard;
    const std::string& mid = MidEntry(variant);
    return mid.empty() ? nullptr : mid.c_str();
    ZEL_CATCH(nullptr)
}

ZEL_EXPORT const char* ZEL_CALL zelMid() { return zelMidEx(0); }

ZEL_EXPORT int ZEL_CALL zelOpenUrl(const char* url) {
    ZEL_TRY
    // Web pages only (OpenWebAddress refuses the rest): this must never
    // become a way to start programs.
    const std::wstring wide = zel::Utf8ToWide(Text(url));
    // Refused before any apartment is entered.
    if (!IsWebAddress(wide)) return 1;
    // The shell may hand the address to COM objects: the calling thread
    // needs an apartment. One it is in already is kept; otherwise it is in
    // a single-threaded one for this call only.
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // Synchronous: callers often end the process right after (the
    // installer quits once the manual download is opened). With the
    // person's rights: the caller may be elevated.
    const bool opened = OpenWebAddress(wide, SW_SHOWNORMAL);
    if (SUCCEEDED(apartment)) CoUninitialize();
    return opened ? 0 : 1;
    ZEL_CATCH(1)
}
