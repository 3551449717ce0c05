#include "ui/ui_scale.h"

namespace {

UiScaleFactors* g_factors = nullptr;

}  // namespace

void PublishUiScale(UiScaleFactors* factors) { g_factors = factors; }

double UiScale() { return g_factors ? g_factors->uiScale : 1.0; }

void SetUiScale(double scale) {
    if (g_factors) g_factors->uiScale = scale;
}

double DisplayFactor() { return g_factors ? g_factors->displayFactor : 1.0; }

void SetDisplayFactor(double factor) {
    if (g_factors) g_factors->displayFactor = factor;
}
