#include "ui/ui_scale.h"

#include "app/global_settings.h"
#include "app/installer_state.h"

double UiScale() {
    const GlobalSettings* settings = GetInstallerState().settings;
    return settings ? settings->uiScale : 1.0;
}

void SetUiScale(double scale) {
    if (GlobalSettings* settings = GetInstallerState().settings) settings->uiScale = scale;
}

double DisplayFactor() {
    const GlobalSettings* settings = GetInstallerState().settings;
    return settings ? settings->displayFactor : 1.0;
}

void SetDisplayFactor(double factor) {
    if (GlobalSettings* settings = GetInstallerState().settings) settings->displayFactor = factor;
}
