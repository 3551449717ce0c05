#include "ui/keyboard_rules.h"

#include <algorithm>

std::vector<int> FocusOrder(const std::vector<FocusCandidate>& widgets) {
    std::vector<int> byCentre;
    for (size_t i = 0; i < widgets.size(); ++i) {
        if (widgets[i].focusable) byCentre.push_back(static_cast<int>(i));
    }
    const auto centre = [&](int i) { return widgets[i].rect.top + widgets[i].rect.bottom; };  // twice the centre
    std::stable_sort(byCentre.begin(), byCentre.end(), [&](int a, int b) { return centre(a) < centre(b); });
    std::vector<int> order;
    size_t rowStart = 0;
    while (rowStart < byCentre.size()) {
        const UiRect& first = widgets[byCentre[rowStart]].rect;
        size_t rowEnd = rowStart + 1;
        while (rowEnd < byCentre.size() && centre(byCentre[rowEnd]) < 2 * first.bottom) ++rowEnd;
        std::vector<int> row(byCentre.begin() + rowStart, byCentre.begin() + rowEnd);
        std::stable_sort(row.begin(), row.end(),
                         [&](int a, int b) { return widgets[a].rect.left < widgets[b].rect.left; });
        order.insert(order.end(), row.begin(), row.end());
        rowStart = rowEnd;
    }
    return order;
}

int NextFocus(const std::vector<int>& order, int current, bool forward) {
    if (order.empty()) return -1;
    const auto at = std::find(order.begin(), order.end(), current);
    if (at == order.end()) return forward ? order.front() : order.back();
    const size_t position = static_cast<size_t>(at - order.begin());
    const size_t count = order.size();
    return order[forward ? (position + 1) % count : (position + count - 1) % count];
}

KeyAction ActionForKey(unsigned key, bool shift, bool focusedHasAction) {
    switch (key) {
        case KEY_TAB:
            return shift ? KeyAction::FocusPrevious : KeyAction::FocusNext;
        case KEY_RETURN:
            return focusedHasAction ? KeyAction::ActivateFocused : KeyAction::ActivateDefault;
        case KEY_SPACE:
            return focusedHasAction ? KeyAction::ActivateFocused : KeyAction::None;
        case KEY_ESCAPE:
            return KeyAction::Escape;
        default:
            return KeyAction::None;
    }
}

bool FocusCues::OnUpdateUiState(unsigned action, unsigned flags, bool lastInputKeyboard) {
    const bool before = shown_;
    if (flags & kHideFocus) {
        if (action == SET) shown_ = false;
        if (action == CLEAR) shown_ = true;
    }
    if (action == INITIALIZE) shown_ = lastInputKeyboard;
    if (always_) shown_ = true;
    return shown_ != before;
}
