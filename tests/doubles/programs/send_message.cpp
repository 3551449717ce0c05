// Posts or sends one window message to the first top-level window of a
// class, for what no click reaches (the notification icon's callback):
//   send_message.exe <class> <message> [wParam [lParam [post|send]]]
// Numbers are decimal or 0x hex. Exit code 0 when the window was found and
// the message went out.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    HWND window = FindWindowW(argv[1], nullptr);
    if (!window) return 1;
    const UINT message = static_cast<UINT>(wcstoul(argv[2], nullptr, 0));
    const WPARAM wParam = argc > 3 ? static_cast<WPARAM>(wcstoul(argv[3], nullptr, 0)) : 0;
    const LPARAM lParam = argc > 4 ? static_cast<LPARAM>(wcstoul(argv[4], nullptr, 0)) : 0;
    if (argc > 5 && wcscmp(argv[5], L"send") == 0) {
        DWORD_PTR result = 0;
        return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result) ? 0 : 3;
    }
    return PostMessageW(window, message, wParam, lParam) ? 0 : 3;
}
