/*
 * Helpers for tests that run a demo setup program and look at what it leaves behind. CopySetup
 * supplies the path that RecordedCommandLines later takes, and the registry functions work on one
 * uninstall key, whose path is built in a single place.
 */
#include "support/runner_support.h"

#include <gtest/gtest.h>

#include "demo_product_names.h"
#include "platform/strings.h"
#include "platform/unique_handle.h"

namespace testing_support {

namespace {

std::wstring UninstallKeyPath() {
    return std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + demo::kSetupId + L"_is1";
}

}  // namespace

// An existing file of that name is overwritten. The path is returned even when the copy fails; the
// failed expectation reports it.
std::wstring CopySetup(const testing_support::TempFolder& folder, const std::wstring& variant,
                       const std::wstring& name) {
    const std::wstring target = folder / name;
    EXPECT_TRUE(CopyFileW((BinDir() + variant + L".exe").c_str(), target.c_str(), FALSE)) << GetLastError();
    return target;
}

std::vector<std::string> RecordedCommandLines(const std::wstring& setupPath) {
    return SplitNarrow(testing_support::ReadFileBytes(setupPath + L".command-line.txt"), "\n");
}

bool UninstallValue(const std::wstring& name, std::wstring* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, UninstallKeyPath().c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
        ERROR_SUCCESS) {
        return false;
    }
    wchar_t buffer[1024] = {};
    // One character is held back in the zeroed buffer, so text stored without a terminator still
    // ends properly. Up to 1023 characters fit; a longer value makes the query fail and the
    // function return false.
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    const LSTATUS read =
        RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    // On false the caller's string is left untouched.
    if (read != ERROR_SUCCESS || type != REG_SZ) return false;
    *value = buffer;
    return true;
}

bool UninstallKeyExists() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, UninstallKeyPath().c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
        ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

// RegDeleteKeyExW with KEY_WOW64_32KEY leaves the key in place under Wine;
// this program is 32-bit, so its own view is the 32-bit one already.
void RemoveUninstallKey() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, UninstallKeyPath().c_str()); }

// A program that could not be started also gives false, and exitCode is then not written.
bool RunToEnd(const std::wstring& commandLine, DWORD timeoutMs, DWORD* exitCode) {
    UniqueHandle process(testing_support::StartProcess(commandLine));
    if (!process) return false;
    return testing_support::WaitForExit(process.get(), timeoutMs, exitCode);
}

}  // namespace testing_support
