// Pieces of the runner suites: copies of the demo setup program in a
// folder of their own, and the product's uninstall key in the prefix's
// registry.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace testing_support {

// A copy of bin\<variant>.exe in folder, named name (the installer runs
// the setup program from its cache folder under the downloaded name).
std::wstring CopySetup(const testing_support::TempFolder& folder, const std::wstring& variant,
                       const std::wstring& name = L"install.exe");

// The lines the demo setup program recorded beside itself, one per run.
std::vector<std::string> RecordedCommandLines(const std::wstring& setupPath);

// A text value of the uninstall key in the 32-bit view; false when the key
// or the value is missing.
bool UninstallValue(const std::wstring& name, std::wstring* value);
bool UninstallKeyExists();
// Removes the key (the product counts as not installed again).
void RemoveUninstallKey();

// Runs a command line and waits for it; false when it did not end in time.
bool RunToEnd(const std::wstring& commandLine, DWORD timeoutMs, DWORD* exitCode);

}  // namespace testing_support
