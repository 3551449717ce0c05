#include "platform/system_info.h"

#include <gtest/gtest.h>

#include "platform/encoding.h"
#include "platform/paths.h"
#include "support/test_support.h"

using namespace testing_support;

TEST(SystemInfo, OsClassFollowsTheKernelVersion) {
    DWORD major = 0, minor = 0, build = 0;
    GetNtVersionNumbers(&major, &minor, &build);
    ASSERT_GT(major, 0u) << "RtlGetNtVersionNumbers is available on every supported system";
    const int code = GetOsVersionClass();
    EXPECT_EQ(GetOsVersionClass(), code);  // cached
    if (major == 10) EXPECT_EQ(code, OS_WINDOWS_10);
    if (major == 6 && minor >= 2) EXPECT_EQ(code, OS_WINDOWS_8);
    if (major == 6 && minor == 1) EXPECT_TRUE(code == OS_WINDOWS_7 || code == OS_WINDOWS_7_SP1);
}

TEST(SystemInfo, SixtyFourBitSystemsAreRecognisedFromA32BitProcess) {
    // A 32-bit process on 64-bit Windows runs under WOW64, which announces
    // the native architecture in PROCESSOR_ARCHITEW6432.
    wchar_t native[32] = {};
    const bool wow64 = GetEnvironmentVariableW(L"PROCESSOR_ARCHITEW6432", native, 32) > 0;
    EXPECT_EQ(IsWindows64Bit(), wow64);
    BOOL isWow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &isWow64);
    EXPECT_EQ(IsWindows64Bit(), isWow64 != FALSE);
}

TEST(SystemInfo, IsWow64Process2DecidesWhereTheSystemHasIt) {
    using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
    const auto wow64Process2 = reinterpret_cast<IsWow64Process2Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process2")));
    if (!wow64Process2) GTEST_SKIP() << "no IsWow64Process2 here: GetNativeSystemInfo decides";
    USHORT processMachine = 0, nativeMachine = 0;
    ASSERT_TRUE(wow64Process2(GetCurrentProcess(), &processMachine, &nativeMachine));
    EXPECT_EQ(IsWindows64Bit(), IsMachine64Bit(nativeMachine)) << std::hex << nativeMachine;
}

// The parent is often a browser or another user's process: Windows grants
// PROCESS_QUERY_LIMITED_INFORMATION across integrity levels and for
// protected processes, where it refuses PROCESS_VM_READ. Wine grants
// anything, so the rights asked for are the rule tested.
TEST(SystemInfo, TheParentIsOpenedForLimitedQueriesOnly) {
    EXPECT_EQ(ProcessImagePathAccess(true), static_cast<DWORD>(PROCESS_QUERY_LIMITED_INFORMATION));
    EXPECT_EQ(ProcessImagePathAccess(false), static_cast<DWORD>(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ));
}

TEST(SystemInfo, AChildFindsItsParentAndTheParentsImagePath) {
    TempFolder dir;
    const std::wstring out = dir / L"parent.txt";
    HANDLE child = StartProcess(Quoted(BinDir() + L"parent_probe.exe") + L" " + Quoted(out));
    ASSERT_NE(child, nullptr);
    DWORD code = 99;
    ASSERT_TRUE(WaitForExit(child, 30000, &code));
    CloseHandle(child);
    EXPECT_EQ(code, 0u);

    const std::string text = ReadFileBytes(out);
    const size_t newline = text.find('\n');
    ASSERT_NE(newline, std::string::npos) << text;
    EXPECT_EQ(std::stoul(text.substr(0, newline)), GetCurrentProcessId());
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    EXPECT_EQ(CompareStringOrdinal(AnsiToWide(text.substr(newline + 1, text.size() - newline - 2)).c_str(),
                                   -1, self, -1, TRUE),
              CSTR_EQUAL)
        << text;
}

TEST(SystemInfo, ImagePathOfThisProcess) {
    std::wstring path;
    ASSERT_TRUE(GetProcessImagePath(GetCurrentProcessId(), &path));
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    EXPECT_EQ(CompareStringOrdinal(path.c_str(), -1, self, -1, TRUE), CSTR_EQUAL);
}

TEST(SystemInfo, AProcessThatIsNotRunningHasNoParentAndNoPath) {
    const DWORD noSuchProcess = 0x7FFFFFF0;  // ids are small multiples of 4
    DWORD parent = 12345;
    EXPECT_FALSE(GetParentProcessId(noSuchProcess, &parent));
    EXPECT_EQ(parent, 12345u);
    std::wstring path = L"untouched";
    EXPECT_FALSE(GetProcessImagePath(noSuchProcess, &path));
    EXPECT_EQ(path, L"untouched");
}
