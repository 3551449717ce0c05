// The cache folder lies in the user's own profile, where a program running
// with the user's rights can plant a link while the elevated installer
// runs: such a link is refused, never written through.
#include <gtest/gtest.h>
#include <shlobj.h>

#include "platform/paths.h"
#include "support/test_support.h"

using namespace testing_support;

TEST(CacheFolder, ALinkPlantedInItsPlaceIsRefused) {
    wchar_t appData[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE));
    const std::wstring path = WithTrailingSlash(appData) + L"BrisolPkg";
    const std::wstring kept = path + L".kept-by-test";
    const bool existed = DirectoryExists(path);
    if (existed) ASSERT_TRUE(MoveFileW(path.c_str(), kept.c_str()));
    {
        TempFolder elsewhere(L"Z:\\tmp\\");
        ASSERT_TRUE(MakeUnixSymlink(elsewhere.path(), path));
        EXPECT_EQ(GetCacheFolder(), L"") << "a cache folder that is a link";
        EXPECT_TRUE(RemoveUnixSymlink(path));
        EXPECT_FALSE(FindFirstEntry(elsewhere.path(), L"*")) << "nothing was made in the link's target";
    }
    if (existed) EXPECT_TRUE(MoveFileW(kept.c_str(), path.c_str()));
    EXPECT_EQ(GetCacheFolder(), path + L"\\") << "the plain folder is used again";
}
