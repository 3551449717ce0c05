// The toolkit's two scale factors, kept in GlobalSettings: uiScale, by which
// every design-pixel quantity is multiplied, and displayFactor, the screen's
// display scaling. Both are 1.0 while the settings record does not exist.
#pragma once

double UiScale();
void SetUiScale(double scale);
double DisplayFactor();
void SetDisplayFactor(double factor);
