// The installer's page numbers and the window messages (WM_APP range) the
// pages, dialogs and workers post; the toolkit's own two are in
// ui/widget_messages.h.
#pragma once

#include "ui/widget_messages.h"

enum PageId {
    PAGE_REINSTALL = 0,
    PAGE_BEGIN = 1,
    PAGE_CUSTOM = 2,
    PAGE_PROGRESS = 3,
    PAGE_FINISHED = 4,
};

enum InstallerMessage : unsigned {
    MSG_SHOW_PAGE = 0x806A,
    MSG_TRAY_NOTIFY = 0x806E,
    MSG_CANCEL_CONFIRMED = 0x8072,
    MSG_RETRY_CHOSEN = 0x8073,
    MSG_DOWNLOAD_FAILED = 0x8076,
    MSG_SETUP_FAILED = 0x8077,
    MSG_PROGRESS_TICK = 0x807B,
    MSG_ACTIVATE_INSTANCE = 0x80FF,
};
