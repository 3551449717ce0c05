// What Zel.exe does, inside the library: Zel.exe is a small launcher that
// loads the Zel.dll beside it and hands its command line to this export,
// so the archive carries the library's code once.
#define ZEL_BUILDING_LIBRARY
#include "zel/zel_api.h"

#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/encoding.h"
#include "zel/delivery.h"
#include "zel/held_folder.h"
#include "zel/outbox.h"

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

ZEL_EXPORT int ZEL_CALL zelCompanionMain(int argc, wchar_t** argv) {
    try {
        // The outbox of the program's folder, as the library keeps it there.
        const std::wstring folder = zel::ModuleFolder(nullptr);
        zel::Outbox outbox(folder);
        const std::wstring command = argc > 1 ? argv[1] : L"";
        if (command == L"show" && argc == 2) return Show(outbox);
        if (command == L"send" && argc == 5) {
            zel::Endpoint endpoint;
            endpoint.host = WideToUtf8(argv[2]);
            endpoint.port = _wtoi(argv[3]);
            endpoint.path = WideToUtf8(argv[4]);
            return Send(outbox, endpoint, folder);
        }
        std::fprintf(stderr, "usage: Zel.exe show | Zel.exe send HOST PORT PATH\n");
        return 2;
    } catch (...) {
        return 1;
    }
}
