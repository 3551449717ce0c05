// What the build puts into the installer program itself.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "build_settings.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

class InstallerImage : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = BinDir() + settings::kInstallerNameW + L".exe";
        module_ = LoadLibraryExW(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override { FreeLibrary(module_); }

    std::string Resource(const wchar_t* type, const wchar_t* name) {
        HRSRC found = FindResourceW(module_, name, type);
        if (!found) return {};
        HGLOBAL data = LoadResource(module_, found);
        return std::string(static_cast<const char*>(LockResource(data)), SizeofResource(module_, found));
    }

    std::wstring path_;
    HMODULE module_ = nullptr;
};

}  // namespace

TEST_F(InstallerImage, ManifestRequestsAdministratorRights) {
    const std::string manifest = Resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    EXPECT_NE(manifest.find("level=\"requireAdministrator\""), std::string::npos) << manifest;
}

// Windows 7 to 11 run the program in their own mode only when the manifest
// names them (otherwise Windows 8.1 and later run it as for Windows 8), and
// Microsoft asks for the DPI awareness in the manifest rather than by a call
// at run time, which comes after the system has already looked.
TEST_F(InstallerImage, ManifestNamesTheSupportedSystemsAndTheDpiAwareness) {
    const std::string manifest = Resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty());
    const struct {
        const char* system;
        const char* id;
    } systems[] = {
        {"Vista", "{e2011457-1546-43c5-a5fe-008deee3d3f0}"}, {"7", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"},
        {"8", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"},     {"8.1", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"},
        {"10 and 11", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"},
    };
    EXPECT_NE(manifest.find("<compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">"),
              std::string::npos);
    for (const auto& s : systems) {
        EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + s.id + "\"/>"), std::string::npos)
            << "Windows " << s.system;
    }
    // System awareness: the windows are scaled once by the desktop's DPI.
    EXPECT_NE(manifest.find("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>"),
              std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("<windowsSettings>"), std::string::npos);
}

TEST_F(InstallerImage, CarriesTheProgramIconAs102) {
    EXPECT_NE(FindResourceW(module_, MAKEINTRESOURCEW(102), RT_GROUP_ICON), nullptr);
    HICON icon = static_cast<HICON>(LoadImageW(module_, MAKEINTRESOURCEW(102), IMAGE_ICON, 32, 32, 0));
    EXPECT_NE(icon, nullptr);
    if (icon) DestroyIcon(icon);
}

TEST_F(InstallerImage, ProductVersionIsTheBuildSetting) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path_.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path_.c_str(), 0, size, info.data()));
    struct Translation {
        WORD language, codePage;
    }* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    ASSERT_GE(length, sizeof(Translation));
    wchar_t query[64];
    swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\ProductVersion", translation->language,
             translation->codePage);
    wchar_t* version = nullptr;
    ASSERT_TRUE(VerQueryValueW(info.data(), query, reinterpret_cast<void**>(&version), &length));
    const std::string expected = settings::kProductVersion;
    EXPECT_EQ(std::wstring(version), std::wstring(expected.begin(), expected.end()));
}
