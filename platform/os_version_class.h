// The coarse Windows version classes and the machine's word size. No
// Win32 here (also built natively).
#pragma once

enum OsVersionClass {
    OS_WINDOWS_XP = 0,
    OS_WINDOWS_VISTA = 1,
    OS_WINDOWS_7 = 2,
    OS_WINDOWS_7_SP1 = 3,
    OS_WINDOWS_8 = 4,
    OS_WINDOWS_10 = 5,
    OS_OTHER = 6,
};

// major/minor/servicePackMajor as GetVersionExW reports them; kernelMajor
// from the kernel itself, consulted only for 6.2 and later, which
// GetVersionExW reports for Windows 8.1 and 10 alike.
int ClassifyOsVersion(unsigned major, unsigned minor, unsigned servicePackMajor,
                      unsigned kernelMajor);

// IsWow64Process2's native machine (an IMAGE_FILE_MACHINE_* value): x64,
// ARM64 and Itanium are 64-bit. ARM64 reports itself only there: an x86
// program on ARM64 sees an emulated processor elsewhere.
bool IsMachine64Bit(unsigned short nativeMachine);
// GetNativeSystemInfo's processor architecture (PROCESSOR_ARCHITECTURE_*).
bool IsArchitecture64Bit(unsigned short architecture);
