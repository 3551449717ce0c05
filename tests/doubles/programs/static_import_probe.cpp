// Imports version.dll the ordinary way (not delayed): the planting test's
// proof that a marker DLL beside a program does get loaded when nothing
// prevents it. The import is called only when asked, so that a marker,
// which has no such function, never is.
#include <windows.h>

int wmain(int argc, wchar_t**) {
    DWORD handle = 0;
    if (argc > 1) return GetFileVersionInfoSizeW(L"kernel32.dll", &handle) > 0 ? 0 : 1;
    return 0;
}
