#include "app/global_settings.h"

#include <gtest/gtest.h>

#include "app/installer_state.h"

TEST(GlobalSettings, CreatedWithTheInitialValuesAndDestroyedOnce) {
    InstallerState& state = GetInstallerState();
    ASSERT_EQ(state.settings, nullptr);
    ASSERT_TRUE(CreateGlobalSettings());
    GlobalSettings* settings = state.settings;
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->uiScale, 1.0);
    EXPECT_EQ(settings->displayFactor, 1.0);
    EXPECT_EQ(settings->proxyType, 0);
    EXPECT_EQ(settings->proxyHost, "");
    EXPECT_EQ(settings->proxyPort, 0);
    EXPECT_EQ(settings->resolverMode, 0);
    EXPECT_EQ(settings->dnsServer, "");
    EXPECT_NE(settings->lock.handle(), nullptr);

    // A second call keeps the record the state already points to.
    settings->proxyType = 1;
    EXPECT_TRUE(CreateGlobalSettings());
    EXPECT_EQ(state.settings, settings);
    EXPECT_EQ(state.settings->proxyType, 1);

    DestroyGlobalSettings();
    EXPECT_EQ(state.settings, nullptr);
    DestroyGlobalSettings();  // nothing left to free
    EXPECT_EQ(state.settings, nullptr);
}

TEST(InstallerState, StartsAsAFirstInstallWithoutReinstall) {
    const InstallerState& state = GetInstallerState();
    EXPECT_TRUE(state.isFirstInstall);
    EXPECT_FALSE(state.isReinstall);
    EXPECT_EQ(state.instanceMutex, nullptr);
}
