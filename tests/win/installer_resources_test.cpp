// What the build puts into the installer program itself.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "build_settings.h"
#include "win/test_support.h"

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
