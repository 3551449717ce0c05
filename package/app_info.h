// Facts about an existing installation of the product, found through the
// uninstall key its setup program writes, and the product version of any
// program file.
#pragma once

#include <string>

// Under HKEY_LOCAL_MACHINE.
extern const wchar_t kUninstallKeyPath[];

class IAppInfo {
public:
    // Reads the installed path and version again; false only when an
    // exception interrupted it.
    virtual bool Refresh() = 0;
    // Empty when the product is not installed or its program is missing.
    virtual const std::wstring& GetInstalledPath() = 0;
    virtual const std::wstring& GetInstalledVersion() = 0;
    // ProductVersion of the file, or of the running program for an empty
    // path; empty when it cannot be read.
    virtual std::wstring GetFileVersion(const std::wstring& path) = 0;

protected:
    ~IAppInfo() = default;
};

class CAppInfo : public IAppInfo {
public:
    CAppInfo();  // runs Refresh once
    virtual ~CAppInfo() = default;

    bool Refresh() override;
    const std::wstring& GetInstalledPath() override { return installedPath_; }
    const std::wstring& GetInstalledVersion() override { return installedVersion_; }
    std::wstring GetFileVersion(const std::wstring& path) override;

private:
    std::wstring installedPath_;
    std::wstring installedVersion_;
};

// The process-wide record, made on first use (thread-safe); null when its
// construction failed, and the next call tries again.
IAppInfo* GetAppInfo();
