// The installer program carries the freshly built Zel.zip as BinarySystem 105.
#include <gtest/gtest.h>
#include <windows.h>

#include "build_settings.h"
#include "support/telemetry_support.h"
#include "support/test_support.h"

using namespace testing_support;

TEST(InstallerArchive, Resource105IsTheBuiltZelZip) {
    const std::wstring installer = testing_support::BinDir() + settings::kInstallerNameW + L".exe";
    HMODULE image = LoadLibraryExW(installer.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(105), L"BinarySystem");
    ASSERT_NE(found, nullptr);
    const std::string embedded(static_cast<const char*>(LockResource(LoadResource(image, found))),
                               SizeofResource(image, found));
    FreeLibrary(image);
    const std::string built = testing_support::ReadFileBytes(ZelArchive());
    ASSERT_GT(built.size(), 1000u);
    EXPECT_TRUE(embedded == built) << embedded.size() << " bytes embedded, " << built.size() << " built";
    // Both the library and its companion are in it.
    EXPECT_NE(embedded.find("Zel.dll"), std::string::npos);
    EXPECT_NE(embedded.find("Zel.exe"), std::string::npos);
}
