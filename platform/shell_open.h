// Opening a file, a program or a web address the way the shell's "open"
// does, for the pages and dialogs and for the SDK library.
#pragma once

#include <windows.h>

#include <string>

// ShellExecuteExW "open" of target with the show command. The call returns
// only once the shell has handed the target over (SEE_MASK_NOASYNC): the
// installer often ends right after, and an execution still pending on
// another thread would end with it. It raises no error box of its own
// (SEE_MASK_FLAG_NO_UI); false when nothing was opened. The calling thread
// must be in a single-threaded apartment, as the UI thread is: the shell
// may hand the target to COM objects.
bool OpenWithShell(const std::wstring& target, int show);
