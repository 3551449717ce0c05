#include "app/global_settings.h"

#include <gtest/gtest.h>

#include "app/installer_state.h"
#include "build_settings.h"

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

// The record's parts are what the toolkit and the network clients read:
// published while the record lives, none once it is destroyed.
TEST(GlobalSettings, ItsPartsReachTheToolkitAndTheClientsWhileItLives) {
    ASSERT_TRUE(CreateGlobalSettings());
    GlobalSettings* settings = GetInstallerState().settings;
    EXPECT_EQ(settings->fallbackDnsServer, settings::kDnsFallbackServer);
    SetUiScale(1.5);
    EXPECT_EQ(settings->uiScale, 1.5);
    settings->displayFactor = 2.0;
    EXPECT_EQ(DisplayFactor(), 2.0);
    {
        SharedStateUse use;
        EXPECT_EQ(use.settings(), static_cast<NetworkFallbacks*>(settings));
    }

    DestroyGlobalSettings();
    EXPECT_EQ(UiScale(), 1.0);
    EXPECT_EQ(DisplayFactor(), 1.0);
    SetUiScale(3.0);  // no record: nothing to write
    EXPECT_EQ(UiScale(), 1.0);
    SharedStateUse use;
    EXPECT_EQ(use.settings(), nullptr);
}
