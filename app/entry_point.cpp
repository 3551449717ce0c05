#include <windows.h>

#include "app/installer.h"
#include "platform/failure_reason.h"
#include "platform/system_dlls.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // Before anything loads a DLL (the work folder's initialiser has done
    // the same, as it runs earlier).
    RestrictDllSearchToSystemFolder();
    try {
        return RunInstaller(instance);
    } catch (...) {
        LogCurrentFailure("installer");
        return 0;
    }
}
