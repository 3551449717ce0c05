#include "platform/system_info.h"

#include <tlhelp32.h>

#include <atomic>

#include "platform/proc_address.h"
#include "platform/system_dlls.h"
#include "platform/unique_handle.h"

namespace {

using RtlGetNtVersionNumbersFn = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
using GetNativeSystemInfoFn = void(WINAPI*)(SYSTEM_INFO*);
using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, BOOL*);
using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
using QueryFullProcessImageNameWFn = BOOL(WINAPI*)(HANDLE, DWORD, wchar_t*, DWORD*);
using GetModuleFileNameExWFn = DWORD(WINAPI*)(HANDLE, HMODULE, wchar_t*, DWORD);

std::atomic<int> cachedOsClass{-1};

}  // namespace

void GetNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build) {
    // Every first caller finds the same address; a race is harmless.
    static const RtlGetNtVersionNumbersFn fn =
        ProcAddress<RtlGetNtVersionNumbersFn>(LoadLibraryW(L"ntdll.dll"), "RtlGetNtVersionNumbers");
    if (fn) fn(major, minor, build);
}

int GetOsVersionClass() {
    const int cached = cachedOsClass.load();
    if (cached != -1) return cached;
    cachedOsClass = OS_OTHER;
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) return OS_OTHER;
#pragma GCC diagnostic pop
    DWORD kernelMajor = 0, kernelMinor = 0, kernelBuild = 0;
    if (version.dwMajorVersion == 6 && version.dwMinorVersion >= 2) {
        GetNtVersionNumbers(&kernelMajor, &kernelMinor, &kernelBuild);
    }
    const int code = ClassifyOsVersion(version.dwMajorVersion, version.dwMinorVersion,
                                       version.wServicePackMajor, kernelMajor);
    cachedOsClass = code;
    return code;
}

bool IsWindows64Bit() {
    HMODULE kernel = LoadLibraryW(L"kernel32");
    if (!kernel) return false;
    // Windows 10 1709 and later: the native machine itself, ARM64 included.
    if (auto wow64Process2 = ProcAddress<IsWow64Process2Fn>(kernel, "IsWow64Process2")) {
        USHORT processMachine = 0, nativeMachine = 0;
        if (wow64Process2(GetCurrentProcess(), &processMachine, &nativeMachine)) {
            return IsMachine64Bit(nativeMachine);
        }
    }
    if (auto native = ProcAddress<GetNativeSystemInfoFn>(kernel, "GetNativeSystemInfo")) {
        SYSTEM_INFO info{};
        native(&info);
        return IsArchitecture64Bit(info.wProcessorArchitecture);
    }
    BOOL wow64 = FALSE;
    auto isWow64 = ProcAddress<IsWow64ProcessFn>(kernel, "IsWow64Process");
    return isWow64 && isWow64(GetCurrentProcess(), &wow64) && wow64;
}

bool GetParentProcessId(DWORD processId, DWORD* parentId) {
    UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == processId) {
            *parentId = entry.th32ParentProcessID;
            return true;
        }
    }
    return false;
}

DWORD ProcessImagePathAccess(bool queryFullProcessImageName) {
    return queryFullProcessImageName ? PROCESS_QUERY_LIMITED_INFORMATION
                                     : PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;
}

bool GetProcessImagePath(DWORD processId, std::wstring* path) {
    HMODULE kernel = LoadLibraryW(L"kernel32");
    if (!kernel) return false;
    auto queryName = ProcAddress<QueryFullProcessImageNameWFn>(kernel, "QueryFullProcessImageNameW");
    GetModuleFileNameExWFn moduleName = nullptr;
    if (!queryName) {
        moduleName = ProcAddress<GetModuleFileNameExWFn>(kernel, "GetModuleFileNameExW");
        if (!moduleName) moduleName = ProcAddress<GetModuleFileNameExWFn>(LoadSystemLibrary(L"psapi.dll"), "GetModuleFileNameExW");
    }
    UniqueHandle process(OpenProcess(ProcessImagePathAccess(queryName != nullptr), FALSE, processId));
    if (!process) return false;

    wchar_t buffer[MAX_PATH] = {};
    if (queryName) {
        DWORD size = MAX_PATH;
        if (!queryName(process.get(), 0, buffer, &size)) return false;
    } else if (moduleName) {
        if (moduleName(process.get(), nullptr, buffer, MAX_PATH) == 0) return false;
    }
    *path = buffer;
    return true;
}
