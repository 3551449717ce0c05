// The installer's window messages (WM_APP range) and page numbers.
#pragma once

enum PageId {
    PAGE_REINSTALL = 0,
    PAGE_BEGIN = 1,
    PAGE_CUSTOM = 2,
    PAGE_PROGRESS = 3,
    PAGE_FINISHED = 4,
};

enum InstallerMessage : unsigned {
    MSG_SHOW_PAGE = 0x806A,
    MSG_WIDGET_CLICK = 0x806B,
    MSG_TRAY_NOTIFY = 0x806E,
    MSG_CANCEL_CONFIRMED = 0x8072,
    MSG_RETRY_CHOSEN = 0x8073,
    MSG_DOWNLOAD_FAILED = 0x8076,
    MSG_SETUP_FAILED = 0x8077,
    MSG_PROGRESS_TICK = 0x807B,
    MSG_ANIMATION_FRAME = 0x807C,
    MSG_ACTIVATE_INSTANCE = 0x80FF,
};
