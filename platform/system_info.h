// Facts about the machine and the process tree. Functions that older
// systems lack are looked up at run time.
#pragma once

#include <windows.h>

#include <string>

#include "platform/os_version_class.h"

// The kernel's own version numbers; nothing is written when unavailable.
void GetNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build);
// One of OsVersionClass, computed once.
int GetOsVersionClass();
bool IsWindows64Bit();
bool GetParentProcessId(DWORD processId, DWORD* parentId);
bool GetProcessImagePath(DWORD processId, std::wstring* path);
// The rights GetProcessImagePath opens the process with: with
// QueryFullProcessImageNameW (Vista and later) only
// PROCESS_QUERY_LIMITED_INFORMATION, which Windows grants for elevated,
// protected and other users' processes (a browser, an antivirus) where
// PROCESS_QUERY_INFORMATION | PROCESS_VM_READ is refused; without it what
// GetModuleFileNameExW needs.
DWORD ProcessImagePathAccess(bool queryFullProcessImageName);
