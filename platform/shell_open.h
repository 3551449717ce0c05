// Opening a file, a program or a web address the way the shell's "open"
// does, for the pages and dialogs and for the SDK library.
//
// The installer runs elevated. What it opens for the person (a web page,
// the installed product) must run with that person's own rights, not the
// installer's: the registered http handler is whatever a program of the
// user put under HKCU\Software\Classes. An elevated process therefore
// hands such targets to the desktop shell's own process and, when that
// cannot be reached, opens nothing.
#pragma once

#include <windows.h>

#include <string>

// ShellExecuteExW "open" of target with the show command, with this
// process's own rights. The call returns only once the shell has handed the
// target over (SEE_MASK_NOASYNC): the installer often ends right after, and
// an execution still pending on another thread would end with it. It
// raises no error box of its own (SEE_MASK_FLAG_NO_UI); false when nothing
// was opened. The calling thread must be in a single-threaded apartment,
// as the UI thread is: the shell may hand the target to COM objects.
bool OpenWithShell(const std::wstring& target, int show);

// Whether this process's token is elevated (TokenElevation); a token that
// cannot be asked counts as elevated.
bool ProcessIsElevated();

// Has the desktop shell's process open target ("open", the show command):
// IShellWindows finds the desktop's window (SWC_DESKTOP), whose shell view's
// IShellFolderViewDual leads to the shell's IShellDispatch2::ShellExecute,
// run in the shell's process with the signed-in person's rights. False when
// there is no desktop shell or it refuses. Needs an apartment, as above.
bool OpenOnDesktop(const std::wstring& target, int show);

// The two answers OpenAsUser acts on; a test puts in its own.
struct ShellRoute {
    bool (*elevated)() = ProcessIsElevated;
    bool (*openOnDesktop)(const std::wstring& target, int show) = OpenOnDesktop;
};

// Opens target with the rights of the person at the desk: not elevated,
// the direct OpenWithShell is already that; elevated, only the desktop
// shell opens it, and when it cannot nothing is opened (never the
// elevated OpenWithShell).
bool OpenAsUser(const std::wstring& target, int show, const ShellRoute& route = ShellRoute());

// OpenAsUser for web addresses only (IsWebAddress); anything else is
// refused without asking the shell.
bool OpenWebAddress(const std::wstring& address, int show, const ShellRoute& route = ShellRoute());
