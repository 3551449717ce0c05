// The rules of the widget list that need no Win32: kinds and states,
// hit testing, the standard state rule and the hover step. Also built
// natively and run under the sanitizers.
#pragma once

#include <initializer_list>
#include <vector>

#include "ui/geometry.h"
#include "ui/widget_messages.h"

enum ResourceKind {
    RESOURCE_BACKGROUND = 0,
    RESOURCE_IMAGE = 1,
    RESOURCE_BUTTON = 2,
    RESOURCE_CHECKBOX = 3,
    RESOURCE_MOVIE = 4,
    RESOURCE_TEXT = 5,
    RESOURCE_EDIT = 6,
    RESOURCE_PROGRESS = 7,
    RESOURCE_LAYOUT = 9,
    RESOURCE_SPACER = 10,
};

enum ResourceState {
    STATE_NORMAL = 0,
    STATE_HOVER = 1,
    STATE_PRESSED = 2,
    STATE_DISABLED = 3,
};

// The messages the state rule tells apart (their Win32 values).
enum StateMessage : unsigned {
    STATE_MSG_MOUSEMOVE = 0x0200,    // WM_MOUSEMOVE
    STATE_MSG_LBUTTONDOWN = 0x0201,  // WM_LBUTTONDOWN
    STATE_MSG_WIDGET_CLICK = MSG_WIDGET_CLICK,
};

// The client point of a mouse message's lParam: both words unsigned.
UiPoint PointOfMouseParam(unsigned long lParam);

struct HitCandidate {
    int kind;
    UiRect rect;
};
// The widget under (x, y): the first one in list order that contains the
// point, passing over layouts and remembering backgrounds and movies as a
// fallback (the last one remembered wins); 0 when nothing was hit.
int HitTestWidgets(const std::vector<HitCandidate>& widgets, int x, int y);

// The standard rule for one participating widget: at the target, a mouse
// move makes it Hover, a press makes it Pressed, a click returns it to
// Normal; every other participating widget returns to Normal. True when
// the state changed.
bool ApplyStateRule(int* state, bool isTarget, unsigned message);

// The hover step of a view on WM_MOUSEMOVE.
enum class HoverAction {
    None,          // nothing to update
    UpdateTarget,  // UpdateStates(index, WM_MOUSEMOVE): a button is under the mouse
    ResetAll,      // UpdateStates(0, WM_MOUSEMOVE): back onto a "leave" kind
};
class HoverTracker {
public:
    HoverAction OnMove(int index, int kind, std::initializer_list<int> leaveKinds);
    int lastHoverIndex() const { return lastHover_; }

private:
    int lastHover_ = -1;
};
