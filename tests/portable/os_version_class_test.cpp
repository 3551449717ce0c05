#include "platform/os_version_class.h"

#include <gtest/gtest.h>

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
