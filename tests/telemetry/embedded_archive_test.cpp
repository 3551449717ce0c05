// Programs that embed an SDK archive as resource 105 and use the
// process-wide logger: the real archive and an empty resource. They make
// a work folder like the installer, so they run apart from the tests that
// plant folders in the install root.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "telemetry_support.h"
#include "win/test_support.h"

using namespace telemetry_testing;

namespace {

// Programs with the archive embedded: the real one and an empty resource.
struct EmbeddedCase {
    const wchar_t* program;
    DWORD tables;  // bit 0 core, 1 client, 2 data, 3 an event was sent
};

void PrintTo(const EmbeddedCase& c, std::ostream* out) {
    *out << std::string(c.program, c.program + wcslen(c.program));
}

class EmbeddedArchive : public ::testing::TestWithParam<EmbeddedCase> {};

TEST_P(EmbeddedArchive, LoadsFromTheProgramsOwnResource) {
    const EmbeddedCase& c = GetParam();
    EXPECT_EQ(RunProgram(testing_support::Quoted(testing_support::BinDir() + c.program), 60000), c.tables);
}

INSTANTIATE_TEST_SUITE_P(Zel, EmbeddedArchive,
                         ::testing::Values(EmbeddedCase{L"logger_probe_real.exe", 0xF},
                                           EmbeddedCase{L"logger_probe_empty.exe", 0x0}),
                         [](const ::testing::TestParamInfo<EmbeddedCase>& info) {
                             const std::wstring name = info.param.program;
                             return std::string(name.begin(), name.end() - 4);  // without ".exe"
                         });

}  // namespace
