// The start-up reference: a plain Win32 window built with the installer's
// toolchain that paints once. At its first paint it writes a marker file
// and closes.
//   bare_window <marker file>
// The marker holds one JSON line: the wall clock of the first paint in
// Unix milliseconds, and the milliseconds since the process was created.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

const wchar_t kClassName[] = L"BrisolBareWindow";
std::wstring g_marker;
bool g_painted = false;

int64_t UnixMilliseconds(const FILETIME& time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return static_cast<int64_t>(value.QuadPart / 10000ULL) - 11644473600000LL;
}

void WriteMarker() {
    FILETIME now, created, exited, kernel, user;
    GetSystemTimeAsFileTime(&now);
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    char line[128];
    const int length = std::snprintf(line, sizeof line, "{\"first_paint_unix_ms\":%lld,\"since_start_ms\":%lld}\n",
                                     static_cast<long long>(UnixMilliseconds(now)),
                                     static_cast<long long>(UnixMilliseconds(now) - UnixMilliseconds(created)));
    HANDLE file = CreateFileW(g_marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(file);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        DrawTextW(dc, L"bare window", -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        EndPaint(window, &paint);
        if (!g_painted) {
            g_painted = true;
            WriteMarker();
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    if (__argc < 2) return 2;
    g_marker = __wargv[1];
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kClassName;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    if (!RegisterClassW(&windowClass)) return 1;
    HWND window = CreateWindowExW(0, kClassName, L"bare window", WS_POPUP | WS_VISIBLE, 100, 100, 520, 400, nullptr,
                                  nullptr, instance, nullptr);
    if (!window) return 1;
    ShowWindow(window, show);
    UpdateWindow(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return g_painted ? 0 : 1;
}
