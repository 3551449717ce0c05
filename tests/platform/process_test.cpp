#include "platform/process.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using testing_support::BinDir;
using testing_support::Quoted;

namespace {

std::wstring Helper(const std::wstring& arguments) {
    return Quoted(BinDir() + L"exit_code_helper.exe") + L" " + arguments;
}

// Polls the way the install runner does: 1 ms waits.
DWORD PollExitCode(const CBrisolBasedProcess& process) {
    for (int i = 0; i < 30000 && WaitForSingleObject(process.processHandle(), 1) != WAIT_OBJECT_0; ++i) {
    }
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process.processHandle(), &code));
    return code;
}

}  // namespace

TEST(BrisolBasedProcess, CarriesTheChildsExitCode) {
    for (DWORD code : {0u, 2u, 3221225477u}) {
        CBrisolBasedProcess process(Helper(L"exit " + std::to_wstring(code)));
        EXPECT_EQ(process.processHandle(), nullptr);
        ASSERT_TRUE(process.Start());
        ASSERT_NE(process.processHandle(), nullptr);
        EXPECT_EQ(PollExitCode(process), code);
    }
}

TEST(BrisolBasedProcess, StartTwiceStartsOneProcess) {
    CBrisolBasedProcess process(Helper(L"exit 3"));
    ASSERT_TRUE(process.Start());
    const DWORD pid = GetProcessId(process.processHandle());
    EXPECT_TRUE(process.Start());
    EXPECT_EQ(GetProcessId(process.processHandle()), pid);
}

TEST(BrisolBasedProcess, TheChildIsStartedHidden) {
    CBrisolBasedProcess process(Helper(L"show"));
    ASSERT_TRUE(process.Start());
    EXPECT_EQ(PollExitCode(process), static_cast<DWORD>(SW_HIDE));
}

TEST(BrisolBasedProcess, AProgramThatCannotStartReportsFalse) {
    CBrisolBasedProcess process(Quoted(BinDir() + L"no_such_program.exe"));
    EXPECT_FALSE(process.Start());
    EXPECT_EQ(process.processHandle(), nullptr);
}

TEST(BrisolBasedProcess, DestructionWaitsForTheChildUnlessToldNot) {
    HANDLE observer = nullptr;
    {
        CBrisolBasedProcess process(Helper(L"sleep 400 0"));
        ASSERT_TRUE(process.Start());
        DuplicateHandle(GetCurrentProcess(), process.processHandle(), GetCurrentProcess(), &observer,
                        0, FALSE, DUPLICATE_SAME_ACCESS);
    }
    EXPECT_EQ(WaitForSingleObject(observer, 0), WAIT_OBJECT_0);
    CloseHandle(observer);

    {
        CBrisolBasedProcess process(Helper(L"sleep 2000 0"));
        ASSERT_TRUE(process.Start());
        DuplicateHandle(GetCurrentProcess(), process.processHandle(), GetCurrentProcess(), &observer,
                        0, FALSE, DUPLICATE_SAME_ACCESS);
        process.setWaitOnDestroy(false);
    }
    EXPECT_EQ(WaitForSingleObject(observer, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    WaitForSingleObject(observer, 10000);
    CloseHandle(observer);
}
