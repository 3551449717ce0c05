// The toolkit's two scale factors, part of the process-wide settings:
// uiScale, by which every design-pixel quantity is multiplied, and
// displayFactor, the screen's display scaling. Both belong to the UI
// thread and are not guarded.
#pragma once

struct UiScaleFactors {
    double uiScale = 1.0;
    double displayFactor = 1.0;
};

// Makes factors the record the toolkit reads and writes, or none for null;
// the program publishes it when it makes the settings and withdraws it
// before freeing them.
void PublishUiScale(UiScaleFactors* factors);

// Both are 1.0 while no record is published; setting one then is a no-op.
double UiScale();
void SetUiScale(double scale);
double DisplayFactor();
void SetDisplayFactor(double factor);
