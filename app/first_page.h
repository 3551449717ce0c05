// What the main window decides while it is made: the install folder it
// proposes and whether it opens on the begin page or on the reinstall page.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

class IAppInfo;
class ILoggerServer;
class IPkgInfo;

// Program Files, or the install root of the volume with the most room, when
// it has more free space than the package needs; otherwise reports
// "vInstallPathError" and returns an empty text.
std::wstring GetDefaultInstallRoot(IPkgInfo* pkg, ILoggerServer* logger);

// root\Brisol\澄明数据恢复专家.
std::wstring DefaultInstallFolder(const std::wstring& root);
// The folder holding the installed program (no trailing backslash).
std::wstring InstalledFolder(const std::wstring& installedProgram);

// The package version, polling the record up to attempts times with pauseMs
// after each pending answer; empty when it has none.
std::string WaitForPackageVersion(IPkgInfo* pkg, int attempts = 40, DWORD pauseMs = 50);

// PAGE_REINSTALL when the product is installed in a version not older than
// the package's (then isReinstall is set and "vReInstall" sent), otherwise
// PAGE_BEGIN.
int ChooseFirstPage(const std::wstring& installedProgram, IPkgInfo* pkg, IAppInfo* app,
                    ILoggerServer* logger);
