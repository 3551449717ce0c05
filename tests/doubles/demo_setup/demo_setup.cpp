// The demo setup program: a stand-in for the product's silent setup
// program, built with the project. It honours the switches the installer
// passes (/SILENT /VERYSILENT /SP- /NOICONS /DIR="..." and the product's own
// -noexperience and -nowelcome), installs the demo product into the folder,
// writes the product's uninstall key and records the command line it got in
// a file beside itself. Copied into the folder as unins000.exe it also
// removes the product again (/UNINSTALL).
//
// Exit codes: 0 installed; 1 a command line it does not understand; 2 the
// user declined the opening prompt; 5 an install step failed. A variant of
// the build exits with DEMO_SETUP_EXIT_CODE instead, after
// DEMO_SETUP_DELAY_MS, without installing anything. A held variant
// (DEMO_SETUP_HELD) first waits while a test holds the demo::kSetupHoldEvent
// event unset.
#include <windows.h>
#include <shlobj.h>
#include <shellapi.h>

#include <string>

#include "demo_product_names.h"
#include "platform/encoding.h"
#include "platform/paths.h"
#include "platform/unique_handle.h"

#ifndef DEMO_SETUP_EXIT_CODE
#define DEMO_SETUP_EXIT_CODE 0
#endif
#ifndef DEMO_SETUP_DELAY_MS
#define DEMO_SETUP_DELAY_MS 0
#endif
#ifndef DEMO_SETUP_HELD
#define DEMO_SETUP_HELD 0
#endif

namespace {

constexpr int kProductResource = 201;
constexpr DWORD kExitBadCommandLine = 1;
constexpr DWORD kExitDeclined = 2;
constexpr DWORD kExitInstallFailed = 5;
constexpr wchar_t kUninstallerName[] = L"unins000.exe";
constexpr wchar_t kOptionsFileName[] = L"product.ini";
// A held run never outlives a test that forgot to let it go by long.
constexpr DWORD kLongestHoldMs = 5 * 60 * 1000;

struct SetupOptions {
    bool silent = false;
    bool verySilent = false;
    bool noStartPrompt = false;  // /SP-
    bool noIcons = false;
    bool noExperience = false;
    bool noWelcome = false;
    bool uninstall = false;
    std::wstring dir;
};

bool SameSwitch(const std::wstring& argument, const wchar_t* name) {
    return _wcsicmp(argument.c_str(), name) == 0;
}

// Switches are case-insensitive, as Windows setup programs take them. The
// argument list is split by CommandLineToArgvW, so /DIR="a b" arrives as
// /DIR=a b.
bool ParseOptions(int argc, wchar_t** argv, SetupOptions* options) {
    const std::wstring dirPrefix = L"/DIR=";
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        if (SameSwitch(argument, L"/SILENT")) options->silent = true;
        else if (SameSwitch(argument, L"/VERYSILENT")) options->verySilent = true;
        else if (SameSwitch(argument, L"/SP-")) options->noStartPrompt = true;
        else if (SameSwitch(argument, L"/NOICONS")) options->noIcons = true;
        else if (SameSwitch(argument, L"-noexperience")) options->noExperience = true;
        else if (SameSwitch(argument, L"-nowelcome")) options->noWelcome = true;
        else if (SameSwitch(argument, L"/UNINSTALL")) options->uninstall = true;
        else if (argument.size() > dirPrefix.size() &&
                 _wcsnicmp(argument.c_str(), dirPrefix.c_str(), dirPrefix.size()) == 0) {
            options->dir = argument.substr(dirPrefix.size());
        } else {
            return false;
        }
    }
    return true;
}

std::wstring OwnPath() {
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH * 4);
    return std::wstring(buffer, length);
}

bool WriteBytes(const std::wstring& path, const void* bytes, DWORD size, DWORD disposition) {
    UniqueFileHandle file(CreateFileW(path.c_str(), disposition == OPEN_ALWAYS ? FILE_APPEND_DATA : GENERIC_WRITE,
                                      FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    return WriteFile(file.get(), bytes, size, &written, nullptr) && written == size;
}

// One UTF-8 line per run in "<own path>.command-line.txt", so a test reads
// exactly what the setup program was given, also over several runs. With
// BRISOL_SETUP_RECORDS set (a folder) the line goes to
// "<that folder>\<own name>.command-line.txt" instead: a flow reads it
// there after the copy that ran has gone with the installer's work folder.
void RecordCommandLine(const std::wstring& ownPath) {
    const std::string line = WideToUtf8(GetCommandLineW()) + "\n";
    std::wstring record = ownPath + L".command-line.txt";
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"BRISOL_SETUP_RECORDS", folder, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        record = WithTrailingSlash(folder) + ownPath.substr(ownPath.find_last_of(L'\\') + 1) + L".command-line.txt";
    }
    WriteBytes(record, line.data(), static_cast<DWORD>(line.size()), OPEN_ALWAYS);
}

std::wstring DefaultInstallFolder() {
    wchar_t folder[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, folder))) return L"";
    return WithTrailingSlash(folder) + demo::kProductName;
}

bool ExtractProduct(const std::wstring& target) {
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(kProductResource), RT_RCDATA);
    if (resource == nullptr) return false;
    HGLOBAL loaded = LoadResource(nullptr, resource);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) return false;
    return WriteBytes(target, bytes, SizeofResource(nullptr, resource), CREATE_ALWAYS);
}

// The product's own switches, kept where the product reads its options.
bool WriteProductOptions(const std::wstring& folder, const SetupOptions& options) {
    const std::wstring ini = folder + kOptionsFileName;
    return WritePrivateProfileStringW(L"Options", L"JoinPlan", options.noExperience ? L"0" : L"1", ini.c_str()) &&
           WritePrivateProfileStringW(L"Options", L"ShowWelcome", options.noWelcome ? L"0" : L"1", ini.c_str());
}

std::wstring StartMenuFolder() {
    wchar_t folder[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, folder))) return L"";
    return WithTrailingSlash(folder) + demo::kProductName;
}

bool CreateStartMenuShortcut(const std::wstring& programPath) {
    const std::wstring folder = StartMenuFolder();
    if (folder.empty() || !CreateDirectoryTree(folder)) return false;
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return false;
    bool saved = false;
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        link->SetPath(programPath.c_str());
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            const std::wstring linkPath = WithTrailingSlash(folder) + demo::kProductName + L".lnk";
            saved = SUCCEEDED(file->Save(linkPath.c_str(), TRUE));
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return saved;
}

std::wstring UninstallKeyPath() {
    return std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + demo::kSetupId + L"_is1";
}

bool SetText(HKEY key, const wchar_t* name, const std::wstring& value) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// The 32-bit view, where a 32-bit setup program's key lands on a 64-bit
// system and where the installer looks for it.
bool WriteUninstallKey(const std::wstring& folder) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, UninstallKeyPath().c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const bool written = SetText(key, L"DisplayIcon", folder + demo::kProductExe) &&
                         SetText(key, L"DisplayVersion", demo::kProductVersion) &&
                         SetText(key, L"DisplayName", demo::kProductName) &&
                         SetText(key, L"UninstallString", L"\"" + folder + kUninstallerName + L"\" /UNINSTALL") &&
                         SetText(key, L"InstallLocation", folder);
    RegCloseKey(key);
    return written;
}

DWORD Install(const std::wstring& ownPath, const SetupOptions& options) {
    const bool quiet = options.silent || options.verySilent;
    if (!options.noStartPrompt &&
        MessageBoxW(nullptr, (std::wstring(L"这将安装 ") + demo::kProductName + L"。是否继续？").c_str(),
                    demo::kProductName, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return kExitDeclined;
    }
    const std::wstring folder = WithTrailingSlash(options.dir.empty() ? DefaultInstallFolder() : options.dir);
    if (folder.size() < 2 || !CreateDirectoryTree(folder)) return kExitInstallFailed;
    const std::wstring program = folder + demo::kProductExe;
    if (!ExtractProduct(program) || !CopyFileW(ownPath.c_str(), (folder + kUninstallerName).c_str(), FALSE) ||
        !WriteProductOptions(folder, options) || (!options.noIcons && !CreateStartMenuShortcut(program)) ||
        !WriteUninstallKey(folder)) {
        return kExitInstallFailed;
    }
    if (!quiet) MessageBoxW(nullptr, L"安装完成。", demo::kProductName, MB_OK | MB_ICONINFORMATION);
    return 0;
}

// Run as unins000.exe from the install folder: removes what Install wrote
// except itself (a running program cannot delete its own file).
DWORD Uninstall(const std::wstring& ownPath) {
    const std::wstring folder = WithTrailingSlash(DirectoryOfPath(ownPath));
    DeleteFilePath(folder + demo::kProductExe);
    DeleteFilePath(folder + kOptionsFileName);
    DeleteDirectoryTree(StartMenuFolder());
    const LSTATUS removed = RegDeleteKeyExW(HKEY_LOCAL_MACHINE, UninstallKeyPath().c_str(), KEY_WOW64_32KEY, 0);
    return removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND ? 0 : kExitInstallFailed;
}

// Without the event nobody holds this run, and it goes on at once.
void WaitWhileHeld() {
    UniqueHandle hold(OpenEventW(SYNCHRONIZE, FALSE, demo::kSetupHoldEvent));
    if (hold) WaitForSingleObject(hold.get(), kLongestHoldMs);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const std::wstring ownPath = OwnPath();
    RecordCommandLine(ownPath);
    if (DEMO_SETUP_HELD) WaitWhileHeld();
    if (DEMO_SETUP_DELAY_MS > 0) Sleep(DEMO_SETUP_DELAY_MS);
    if (DEMO_SETUP_EXIT_CODE != 0) return static_cast<int>(static_cast<DWORD>(DEMO_SETUP_EXIT_CODE));

    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    SetupOptions options;
    const bool understood = argv != nullptr && ParseOptions(argc, argv, &options);
    LocalFree(argv);
    if (!understood) return kExitBadCommandLine;
    return static_cast<int>(options.uninstall ? Uninstall(ownPath) : Install(ownPath, options));
}
