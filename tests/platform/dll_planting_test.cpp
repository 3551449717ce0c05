// DLLs of system names planted beside our programs, in the order Windows
// searches (WINEDLLOVERRIDES "n,b" makes Wine prefer a DLL beside the
// program, as Windows does for anything not on its known-DLL list): none
// of them may be loaded by the installer, Zel.exe or Zel.dll. A program
// with an ordinary import shows that the markers do get loaded otherwise.
// Without SetDefaultDllDirectories (Windows 7 without KB2533623) the
// start-up loads the DLLs that Windows' components load by name later, by
// their full paths, so that those later loads search no folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "app/single_instance.h"
#include "build_settings.h"
#include "platform/paths.h"
#include "platform/system_dlls.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

const wchar_t* const kPlantedNames[] = {L"version",  L"winhttp", L"iphlpapi", L"bcrypt",
                                        L"crypt32",  L"psapi",   L"winmm",    L"gdiplus", L"secur32"};

// The test's environment (tests/CMakeLists.txt) makes Wine prefer a DLL
// beside the program for the planted names; a child program takes the
// overrides from there (Wine reads them from the Unix environment).
bool OverriddenInEnvironment(const wchar_t* name) {
    wchar_t value[1024] = {};
    GetEnvironmentVariableW(L"WINEDLLOVERRIDES", value, 1024);
    const std::wstring overrides = value;
    return overrides.find(name) != std::wstring::npos && overrides.find(L"=n,b") != std::wstring::npos;
}

// Wine's own user32 imports version.dll, so with an override for it every
// window program would load a planted copy; on Windows user32 is a known
// DLL whose imports come from the system folder. The run of our programs
// therefore goes without that override, and the import tables show that
// they do not import it themselves.
bool IsRunWithoutOverride(const wchar_t* name) { return std::wstring(name) == L"version"; }

// The DLL names in a program's import table.
std::vector<std::wstring> StaticImportsOf(const std::wstring& program) {
    std::vector<std::wstring> names;
    HMODULE image = LoadLibraryExW(program.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (!image) return names;
    const auto* base = reinterpret_cast<const BYTE*>(image);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress != 0) {
        for (const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
             entry->Name != 0; ++entry) {
            std::wstring name;
            for (const char* c = reinterpret_cast<const char*>(base + entry->Name); *c; ++c) {
                name += static_cast<wchar_t>(towlower(static_cast<unsigned char>(*c)));
            }
            names.push_back(name);
        }
    }
    FreeLibrary(image);
    return names;
}

void PlantMarkers(const std::wstring& folder) {
    for (const wchar_t* name : kPlantedNames) {
        const std::wstring dll = std::wstring(name) + L".dll";
        ASSERT_TRUE(CopyFileW((BinDir() + L"markers\\" + dll).c_str(), (folder + dll).c_str(), FALSE)) << name;
    }
}

std::vector<std::wstring> MarkersLoaded(const std::wstring& folder) {
    std::vector<std::wstring> loaded;
    for (const wchar_t* name : kPlantedNames) {
        const std::wstring marker = folder + name + L".dll.loaded";
        if (FileExists(marker)) loaded.push_back(name);
    }
    return loaded;
}

void RemoveMarkers(const std::wstring& folder) {
    for (const wchar_t* name : kPlantedNames) {
        DeleteFileW((folder + name + L".dll").c_str());
        DeleteFileW((folder + name + L".dll.loaded").c_str());
    }
}

std::wstring Names(const std::vector<std::wstring>& names) {
    std::wstring all;
    for (const auto& name : names) all += name + L" ";
    return all;
}

DWORD RunToEnd(const std::wstring& commandLine) {
    HANDLE process = StartProcess(commandLine);
    EXPECT_NE(process, nullptr) << commandLine.c_str();
    if (!process) return 99;
    DWORD code = 99;
    EXPECT_TRUE(WaitForExit(process, 60000, &code)) << commandLine.c_str();
    CloseHandle(process);
    return code;
}

}  // namespace

TEST(DllPlanting, AProgramWithAnOrdinaryImportLoadsTheMarker) {
    TempFolder dir;
    PlantMarkers(dir.path());
    ASSERT_TRUE(OverriddenInEnvironment(L"version"));
    ASSERT_TRUE(CopyFileW((BinDir() + L"static_import_probe.exe").c_str(), (dir / L"probe.exe").c_str(), FALSE));
    RunToEnd(Quoted(dir / L"probe.exe"));
    EXPECT_EQ(MarkersLoaded(dir.path()), std::vector<std::wstring>{L"version"})
        << "the test's markers show a planted DLL being loaded";
}

TEST(DllPlanting, TheInstallerAndTheLibraryItUnpacksLoadNoneOfThem) {
    ASSERT_TRUE(InTestHarness());
    for (const wchar_t* name : kPlantedNames) {
        ASSERT_EQ(OverriddenInEnvironment(name), !IsRunWithoutOverride(name)) << name;
    }
    TempFolder dir;
    PlantMarkers(dir.path());
    const std::wstring installer = dir / (std::wstring(settings::kInstallerNameW) + L".exe");
    ASSERT_TRUE(CopyFileW((BinDir() + settings::kInstallerNameW + L".exe").c_str(), installer.c_str(), FALSE));
    // The same names where the library is unpacked: the user's own folder.
    const std::wstring library = GetCacheFolder() + L"Zel\\";
    ASSERT_TRUE(CreateDirectoryTree(library));
    PlantMarkers(library);

    {
        DWORD processId = 0;
        HANDLE process = StartProcess(Quoted(installer), &processId);
        ASSERT_NE(process, nullptr);
        // The window shows after the start: telemetry loaded, the package
        // worker asking (its failed connects ask for the user's proxy).
        const bool shown = WaitUntil([] { return FindWindowW(kMainWindowClass, nullptr) != nullptr; }, 30000);
        EXPECT_TRUE(shown);
        Sleep(1500);
        TerminateProcess(process, 0);
        WaitForSingleObject(process, 10000);
        CloseHandle(process);

        // Zel.exe, as unpacked beside the library.
        EXPECT_TRUE(FileExists(library + L"Zel.exe"));
        RunToEnd(Quoted(library + L"Zel.exe") + L" show");
    }
    const std::vector<std::wstring> beside = MarkersLoaded(dir.path());
    const std::vector<std::wstring> inLibrary = MarkersLoaded(library);
    RemoveMarkers(library);
    EXPECT_TRUE(beside.empty()) << "loaded beside the installer: " << Names(beside).c_str();
    EXPECT_TRUE(inLibrary.empty()) << "loaded beside Zel.dll and Zel.exe: " << Names(inLibrary).c_str();
}

TEST(DllPlanting, OurProgramsImportNoneOfThemDirectly) {
    const std::wstring programs[] = {BinDir() + settings::kInstallerNameW + L".exe", BinDir() + L"zel\\Zel.exe",
                                     BinDir() + L"zel\\Zel.dll"};
    for (const std::wstring& program : programs) {
        const std::vector<std::wstring> imports = StaticImportsOf(program);
        EXPECT_FALSE(imports.empty()) << program.c_str();
        EXPECT_NE(std::find(imports.begin(), imports.end(), L"kernel32.dll"), imports.end()) << program.c_str();
        for (const wchar_t* name : kPlantedNames) {
            EXPECT_EQ(std::find(imports.begin(), imports.end(), std::wstring(name) + L".dll"), imports.end())
                << program.c_str() << " imports " << name;
        }
    }
}

namespace {

// Planted beside late_load_probe.exe; the test's environment makes Wine
// prefer a DLL beside the program for them (tests/CMakeLists.txt).
const wchar_t* const kLaterLoaded[] = {L"uxtheme", L"dwmapi", L"propsys"};

std::vector<std::wstring> LaterLoadedMarkersAfter(const std::wstring& mode) {
    TempFolder dir;
    for (const wchar_t* name : kLaterLoaded) {
        const std::wstring dll = std::wstring(name) + L".dll";
        EXPECT_TRUE(CopyFileW((BinDir() + L"markers\\" + dll).c_str(), (dir / dll).c_str(), FALSE)) << name;
    }
    EXPECT_TRUE(CopyFileW((BinDir() + L"late_load_probe.exe").c_str(), (dir / L"probe.exe").c_str(), FALSE));
    std::wstring commandLine = Quoted(dir / L"probe.exe") + L" " + mode;
    for (const wchar_t* name : kLaterLoaded) commandLine += L" " + std::wstring(name) + L".dll";
    EXPECT_EQ(RunToEnd(commandLine), 0u) << "a listed DLL was not loaded from the system folder";
    std::vector<std::wstring> loaded;
    for (const wchar_t* name : kLaterLoaded) {
        if (FileExists(dir / (std::wstring(name) + L".dll.loaded"))) loaded.push_back(name);
    }
    return loaded;
}

}  // namespace

// Windows' rule: a DLL loaded by bare name is searched in the program's
// folder first, unless SetDefaultDllDirectories narrowed the search, or a
// module of that name is loaded already (then no folder is searched).
TEST(DllPlanting, LaterLoadsByNameFindTheSystemCopyLoadedAtStart) {
    for (const wchar_t* name : kLaterLoaded) ASSERT_TRUE(OverriddenInEnvironment(name)) << name;
    const std::vector<std::wstring> plain = LaterLoadedMarkersAfter(L"plain");
    EXPECT_EQ(plain.size(), std::size(kLaterLoaded)) << "the markers beside a program are loaded by name: "
                                                     << Names(plain).c_str();
    const std::vector<std::wstring> fallback = LaterLoadedMarkersAfter(L"fallback");
    EXPECT_TRUE(fallback.empty()) << "loaded beside the program: " << Names(fallback).c_str();
}
