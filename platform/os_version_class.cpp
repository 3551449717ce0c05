#include "platform/os_version_class.h"

int ClassifyOsVersion(unsigned major, unsigned minor, unsigned servicePackMajor,
                      unsigned kernelMajor) {
    if (major == 5) return minor == 1 ? OS_WINDOWS_XP : OS_OTHER;
    if (major != 6) return OS_OTHER;
    switch (minor) {
        case 0: return OS_WINDOWS_VISTA;
        case 1: return servicePackMajor == 0 ? OS_WINDOWS_7 : OS_WINDOWS_7_SP1;
        default: return kernelMajor == 10 ? OS_WINDOWS_10 : OS_WINDOWS_8;
    }
}

bool IsMachine64Bit(unsigned short nativeMachine) {
    constexpr unsigned short kAmd64 = 0x8664, kArm64 = 0xAA64, kIa64 = 0x0200;
    return nativeMachine == kAmd64 || nativeMachine == kArm64 || nativeMachine == kIa64;
}

bool IsArchitecture64Bit(unsigned short architecture) {
    constexpr unsigned short kAmd64 = 9, kIa64 = 6, kArm64 = 12;
    return architecture == kAmd64 || architecture == kIa64 || architecture == kArm64;
}
