// Starts a program as the install runner starts the setup program and
// tells what both saw of their start-up records:
//   startup_relay.exe <program> <arguments>
// Exit code: StartupFieldsGiven() of this process, shifted left by 8, plus
// the program's exit code (its own StartupFieldsGiven() when it is
// exit_code_helper.exe startup); 255 when it could not be run.
#include <windows.h>

#include <string>

#include "app/setup_run.h"
#include "startup_fields.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 255;
    const std::wstring program = argv[1];
    HANDLE held = CreateFileW(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    CSetupRun run(program, L"\"" + program + L"\" " + argv[2], held);
    DWORD code = 255;
    while (run.Poll(&code) == CSetupRun::State::Running) {
    }
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    if (!run.started()) return 255;
    return static_cast<int>((StartupFieldsGiven() << 8) | (code & 0xFF));
}
