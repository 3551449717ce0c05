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
