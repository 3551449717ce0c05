#include "ui/widget_rules.h"

#include <algorithm>

UiPoint PointOfMouseParam(unsigned long lParam) {
    return {static_cast<int>(lParam & 0xFFFF), static_cast<int>((lParam >> 16) & 0xFFFF)};
}

int HitTestWidgets(const std::vector<HitCandidate>& widgets, int x, int y) {
    int fallback = 0;
    for (size_t i = 0; i < widgets.size(); ++i) {
        const HitCandidate& w = widgets[i];
        if (w.kind == RESOURCE_LAYOUT || !w.rect.Contains(x, y)) continue;
        if (w.kind == RESOURCE_BACKGROUND || w.kind == RESOURCE_MOVIE) {
            fallback = static_cast<int>(i);
            continue;
        }
        return static_cast<int>(i);
    }
    return fallback;
}

bool ApplyStateRule(int* state, bool isTarget, unsigned message) {
    int next = *state;
    if (!isTarget) {
        next = STATE_NORMAL;
    } else if (message == STATE_MSG_MOUSEMOVE) {
        next = STATE_HOVER;
    } else if (message == STATE_MSG_LBUTTONDOWN) {
        next = STATE_PRESSED;
    } else if (message == STATE_MSG_WIDGET_CLICK) {
        next = STATE_NORMAL;
    }
    const bool changed = next != *state;
    *state = next;
    return changed;
}

HoverAction HoverTracker::OnMove(int index, int kind, std::initializer_list<int> leaveKinds) {
    if (index == lastHover_) return HoverAction::None;
    const int previous = lastHover_;
    lastHover_ = index;
    if (kind == RESOURCE_BUTTON) return HoverAction::UpdateTarget;
    const bool leave = std::find(leaveKinds.begin(), leaveKinds.end(), kind) != leaveKinds.end();
    if (leave && previous != -1) return HoverAction::ResetAll;
    return HoverAction::None;
}
