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
