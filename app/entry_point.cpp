#include <windows.h>

#include "app/installer.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    try {
        return RunInstaller(instance);
    } catch (...) {
        return 0;
    }
}
