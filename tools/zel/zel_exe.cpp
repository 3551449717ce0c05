// Zel.exe, the library's companion program: shows the outbox that Zel.dll
// keeps in this program's folder, or delivers it to a collector now (for
// a machine where the installer ran while the collector was unreachable).
//   Zel.exe show
//   Zel.exe send HOST PORT PATH
// Exit code 0 on success, 1 when the collector could not be reached, 2 for
// a wrong command line.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/system_dlls.h"
#include "tools/zel/zel_core.h"

namespace {

int Show(zel::Outbox& outbox) {
    const std::string all = outbox.ReadAll();
    fwrite(all.data(), 1, all.size(), stdout);
    return 0;
}

int Send(zel::Outbox& outbox, const zel::Endpoint& endpoint, const std::wstring& folder) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    HANDLE delivery = zel::CreateDeliveryMutex(folder);
    if (delivery) WaitForSingleObject(delivery, INFINITE);
    int total = 0;
    int result = 0;
    while ((result = zel::DeliverBatch(outbox, endpoint, 3000)) > 0) total += result;
    if (delivery) {
        ReleaseMutex(delivery);
        CloseHandle(delivery);
    }
    std::printf("delivered %d\n", total);
    return result < 0 ? 1 : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // It lies in the user's folder: DLLs from the system folder only.
    RestrictDllSearchToSystemFolder();
    try {
        const std::wstring folder = zel::ModuleFolder(nullptr);
        zel::Outbox outbox(folder);
        const std::wstring command = argc > 1 ? argv[1] : L"";
        if (command == L"show" && argc == 2) return Show(outbox);
        if (command == L"send" && argc == 5) {
            zel::Endpoint endpoint;
            endpoint.host = zel::WideToUtf8Text(argv[2]);
            endpoint.port = _wtoi(argv[3]);
            endpoint.path = zel::WideToUtf8Text(argv[4]);
            return Send(outbox, endpoint, folder);
        }
        std::fprintf(stderr, "usage: Zel.exe show | Zel.exe send HOST PORT PATH\n");
        return 2;
    } catch (...) {
        return 1;
    }
}
