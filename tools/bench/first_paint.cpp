// The start-up clock of ./run bench: starts a program as its debugger and
// times the span from just before CreateProcessW to the debug string
// "first paint", which the program sends once, after its window's first
// paint. The program is then ended (the bench wants its start, not its
// work). Every program measured runs under the same debugger, so each
// carries the same cost of debug events.
//   first_paint <program>
// Prints one JSON line: {"first_paint_ms": <milliseconds>} once painted,
// {"error": "..."} otherwise (exit code 1). Debug strings "mark <name>"
// sent before the paint (a build instrumented to find where the time goes)
// are listed with their times too: "marks": [["<name>", <ms>], ...], and so
// is each DLL the program loads before it, as "load <file name>".
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/unique_handle.h"

namespace {

const char kFirstPaint[] = "first paint";
const char kMark[] = "mark ";
const DWORD kPaintTimeoutMs = 60000;
const DWORD kExitTimeoutMs = 10000;

double MillisecondsSince(const LARGE_INTEGER& start) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - start.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// The debuggee's string, narrowed to ASCII (all this launcher looks for).
std::string ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
    const size_t unit = info.fUnicode ? sizeof(wchar_t) : sizeof(char);
    const size_t length = info.nDebugStringLength;
    if (length == 0 || length > 4096) return {};
    std::vector<unsigned char> bytes(length * unit);
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, info.lpDebugStringData, bytes.data(), bytes.size(), &read)) return {};
    std::string text;
    for (size_t i = 0; i + unit <= read; i += unit) {
        const unsigned value = info.fUnicode ? bytes[i] | (bytes[i + 1] << 8) : bytes[i];
        if (value == 0) break;
        text.push_back(value < 0x80 ? static_cast<char>(value) : '?');
    }
    return text;
}

// Closes what a debug event hands over and says how to go on: the initial
// breakpoint is the debugger's, every other exception is the program's.
DWORD Settle(const DEBUG_EVENT& event) {
    switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
            return DBG_CONTINUE;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
            return DBG_CONTINUE;
        case EXCEPTION_DEBUG_EVENT:
            return event.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT ? DBG_CONTINUE
                                                                                           : DBG_EXCEPTION_NOT_HANDLED;
        default:
            return DBG_CONTINUE;
    }
}

// The file name of a DLL being loaded, lower case, from its file handle.
std::string DllName(HANDLE file) {
    wchar_t path[MAX_PATH + 1] = {};
    if (!file || !GetFinalPathNameByHandleW(file, path, MAX_PATH, FILE_NAME_NORMALIZED)) return {};
    const wchar_t* name = path;
    for (const wchar_t* c = path; *c; ++c) {
        if (*c == L'\\' || *c == L'/') name = c + 1;
    }
    std::string text;
    for (; *name; ++name) text.push_back(*name < 0x80 ? static_cast<char>(towlower(*name)) : '?');
    return text;
}

int Fail(const char* what) {
    std::printf("{\"error\": \"%s\"}\n", what);
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: first_paint <program>\n");
        return 2;
    }
    std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr, nullptr,
                        &startup, &started)) {
        std::printf("{\"error\": \"CreateProcessW failed\", \"code\": %lu}\n", GetLastError());
        return 1;
    }
    UniqueHandle process(started.hProcess), thread(started.hThread);

    double paintMs = -1;
    std::string marks;
    const auto addMark = [&](const std::string& name) {
        char figure[32];
        std::snprintf(figure, sizeof figure, "%.1f", MillisecondsSince(start));
        marks += (marks.empty() ? "" : ", ") + ("[\"" + name + "\", ") + figure + "]";
    };
    bool exited = false;
    ULONGLONG deadline = GetTickCount64() + kPaintTimeoutMs;
    while (!exited) {
        const ULONGLONG now = GetTickCount64();
        DEBUG_EVENT event{};
        if (now >= deadline || !WaitForDebugEvent(&event, static_cast<DWORD>(deadline - now))) {
            // No paint (or no end after the kill) in time.
            TerminateProcess(process.get(), 1);
            break;
        }
        if (event.dwDebugEventCode == OUTPUT_DEBUG_STRING_EVENT && paintMs < 0) {
            const std::string text = ReadDebugString(process.get(), event.u.DebugString);
            if (text == kFirstPaint) {
                paintMs = MillisecondsSince(start);
                TerminateProcess(process.get(), 0);
                deadline = GetTickCount64() + kExitTimeoutMs;
            } else if (text.compare(0, sizeof kMark - 1, kMark) == 0 &&
                       text.find_first_of("\\\"") == std::string::npos) {
                addMark(text.substr(sizeof kMark - 1));
            }
        }
        if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && paintMs < 0) {
            const std::string name = DllName(event.u.LoadDll.hFile);
            if (!name.empty() && name.find_first_of("\\\"?") == std::string::npos) addMark("load " + name);
        }
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT && event.dwProcessId == started.dwProcessId) {
            exited = true;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, Settle(event));
    }
    if (paintMs < 0) return Fail(exited ? "ended before its first paint" : "no first paint in time");
    // The program must be gone before the next start (a single-instance
    // program would otherwise meet itself).
    if (!exited) return Fail("did not end after its first paint");
    if (marks.empty()) {
        std::printf("{\"first_paint_ms\": %.1f}\n", paintMs);
    } else {
        std::printf("{\"first_paint_ms\": %.1f, \"marks\": [%s]}\n", paintMs, marks.c_str());
    }
    return 0;
}
