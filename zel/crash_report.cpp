#include "zel/crash_report.h"

#include <windows.h>
#include <dbghelp.h>

#include <cwchar>
#include <string>

#include "platform/proc_address.h"
#include "zel/api_state.h"
#include "zel/delivery_thread.h"
#include "zel/held_folder.h"

namespace zel {

namespace {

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
            HANDLE file = OpenFileInHeldFolder(path, GENERIC_WRITE, 0, CREATE_NEW);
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
        // The process is ending already: a failure here must not raise
        // another exception inside the filter; the dump stays as written.
    }
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int EnableCrashReport(ZelCrashCallback callback, void* user) {
    // dbghelp from the system folder only, loaded now: the crashing
    // process is no place to look for libraries.
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    HMODULE dbghelp = LoadLibraryW((std::wstring(system) + L"\\dbghelp.dll").c_str());
    Lib().writeDump = ProcAddress<decltype(&MiniDumpWriteDump)>(dbghelp, "MiniDumpWriteDump");
    Lib().crashCallback = callback;
    Lib().crashUser = user;
    SetUnhandledExceptionFilter(CrashFilter);
    return Lib().writeDump ? 0 : 1;
}

}  // namespace zel
