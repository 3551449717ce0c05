// One running installer per session of a user.
#pragma once

#include <windows.h>

extern const wchar_t kInstanceMutexName[];
extern const wchar_t kMainWindowClass[];

// Creates the named mutex, owned, into *mutex. When another installer
// holds it already: closes the handle (*mutex = null), lets the process of
// the first window of the main-window class come to the foreground, posts
// MSG_ACTIVATE_INSTANCE to that window, and returns false.
bool ClaimSingleInstance(HANDLE* mutex);
