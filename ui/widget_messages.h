// The window messages the toolkit itself posts (WM_APP range): a click on
// a widget to its view's host, and a new frame of an animated image.
#pragma once

enum WidgetMessage : unsigned {
    MSG_WIDGET_CLICK = 0x806B,
    MSG_ANIMATION_FRAME = 0x807C,
};
