/*
 * Pins down how Windows version numbers become version classes, and which machine and architecture
 * codes count as 64-bit. The functions take plain numbers, so the tables can cover systems other
 * than the one running the test. Codes that aren't recognized fall back to OS_OTHER or to false.
 */
#include "platform/os_version_class.h"

#include <gtest/gtest.h>

// The service pack separates the two classes of 6.1, and the kernel's major number decides for
// 6.2: with 10 it is OS_WINDOWS_10, with 6 or 0 OS_WINDOWS_8. A reported 10.0 is OS_OTHER, even
// with kernel 10.
TEST(ClassifyOsVersion, MapsVersionNumbersToClasses) {
    const struct {
        unsigned major, minor, servicePack, kernelMajor;
        int expected;
    } cases[] = {
        {5, 1, 3, 0, OS_WINDOWS_XP},
        {5, 0, 0, 0, OS_OTHER},
        {5, 2, 2, 0, OS_OTHER},  // Server 2003
        {6, 0, 2, 0, OS_WINDOWS_VISTA},
        {6, 1, 0, 0, OS_WINDOWS_7},
        {6, 1, 1, 0, OS_WINDOWS_7_SP1},
        {6, 2, 0, 6, OS_WINDOWS_8},
        {6, 3, 0, 6, OS_WINDOWS_8},
        // Without a manifest Windows 10 reports 6.2; the kernel says 10.
        {6, 2, 0, 10, OS_WINDOWS_10},
        {6, 2, 0, 0, OS_WINDOWS_8},  // kernel numbers unavailable
        {10, 0, 0, 10, OS_OTHER},
        {4, 0, 0, 0, OS_OTHER},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyOsVersion(c.major, c.minor, c.servicePack, c.kernelMajor), c.expected)
            << c.major << "." << c.minor << " sp" << c.servicePack << " k" << c.kernelMajor;
    }
}

TEST(MachineWordSize, NativeMachinesAndArchitectures) {
    // IsWow64Process2's native machine: an x86 program on ARM64 learns the
    // truth only here.
    const struct {
        unsigned short machine;
        bool is64;
    } machines[] = {
        {0x8664, true},   // IMAGE_FILE_MACHINE_AMD64
        {0xAA64, true},   // IMAGE_FILE_MACHINE_ARM64
        {0x0200, true},   // IMAGE_FILE_MACHINE_IA64
        {0x014C, false},  // IMAGE_FILE_MACHINE_I386
        {0x01C4, false},  // IMAGE_FILE_MACHINE_ARMNT
        {0x0000, false},  // IMAGE_FILE_MACHINE_UNKNOWN
    };
    // The two tables use separate numberings: AMD64 is 0x8664 as a machine but 9 as an
    // architecture, so a code must go to its own function.
    for (const auto& m : machines) EXPECT_EQ(IsMachine64Bit(m.machine), m.is64) << std::hex << m.machine;

    // GetNativeSystemInfo's processor architecture.
    const struct {
        unsigned short architecture;
        bool is64;
    } architectures[] = {
        {9, true},    // PROCESSOR_ARCHITECTURE_AMD64
        {6, true},    // PROCESSOR_ARCHITECTURE_IA64
        {12, true},   // PROCESSOR_ARCHITECTURE_ARM64
        {0, false},   // PROCESSOR_ARCHITECTURE_INTEL
        {5, false},   // PROCESSOR_ARCHITECTURE_ARM
        {14, false},  // PROCESSOR_ARCHITECTURE_IA32_ON_ARM64
        {0xFFFF, false},
    };
    // Code 14 describes x86 emulated on ARM64 and counts as 32-bit, though the hardware below it
    // is 64-bit.
    for (const auto& a : architectures) {
        EXPECT_EQ(IsArchitecture64Bit(a.architecture), a.is64) << a.architecture;
    }
}
