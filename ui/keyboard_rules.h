// The keyboard rules of the widget lists that need no Win32: the focus
// order in reading order, the step of Tab and Shift+Tab, what Enter, Space
// and Esc do, and when the focus ring shows. Also built natively and run
// under the sanitizers.
#pragma once

#include <vector>

#include "ui/geometry.h"

struct FocusCandidate {
    bool focusable;  // clickable, visible and not Disabled
    UiRect rect;
};

// The focusable indices in reading order: rows from top to bottom (a widget
// whose vertical centre lies within a row's first widget joins that row),
// each row from left to right.
std::vector<int> FocusOrder(const std::vector<FocusCandidate>& widgets);

// The index Tab (forward) or Shift+Tab moves to from current, wrapping at
// both ends; from an index outside the order (none, or a widget that lost
// its focusability), the first or the last. -1 when nothing is focusable.
int NextFocus(const std::vector<int>& order, int current, bool forward);

// The keys a page or dialog takes (their Win32 virtual-key codes).
enum KeyCode : unsigned {
    KEY_TAB = 0x09,     // VK_TAB
    KEY_RETURN = 0x0D,  // VK_RETURN
    KEY_ESCAPE = 0x1B,  // VK_ESCAPE
    KEY_SPACE = 0x20,   // VK_SPACE
};

enum class KeyAction {
    None,
    FocusNext,
    FocusPrevious,
    ActivateFocused,  // what a click on the focused widget does
    ActivateDefault,  // the page's main button, the dialog's default one
    Escape,           // the close button, the dialog's second button
};

// Enter activates the focused widget, or the default one when no widget
// has the focus or the focused one has no action of its own (the edit
// field); Space activates only a focused widget with an action.
KeyAction ActionForKey(unsigned key, bool shift, bool focusedHasAction);

// Whether focus cues show, as the system keeps it per window:
// WM_UPDATEUISTATE with UIS_SET or UIS_CLEAR of UISF_HIDEFOCUS hides or
// shows them; UIS_INITIALIZE shows them after keyboard input and hides
// them after mouse input. Windows start with them hidden unless the user asked the
// system to always show them.
class FocusCues {
public:
    // The Win32 values of the message's low and high words.
    enum Action : unsigned { SET = 1, CLEAR = 2, INITIALIZE = 3 };
    static constexpr unsigned kHideFocus = 0x1;  // UISF_HIDEFOCUS

    explicit FocusCues(bool alwaysShown = false) : shown_(alwaysShown), always_(alwaysShown) {}
    // True when the cues changed.
    bool OnUpdateUiState(unsigned action, unsigned flags, bool lastInputKeyboard);
    bool shown() const { return shown_; }

private:
    bool shown_;
    bool always_;
};
