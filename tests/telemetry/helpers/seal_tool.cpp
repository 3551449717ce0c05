// The seal of Zel.dll for a test on the other side of the wire:
//   seal_tool LIBRARY build APIPATH HEXBODY  -> hex of the whole request
//   seal_tool LIBRARY open SEALED            -> hex of the plain text
// (the application id and key are the build's). Exit code 1 when the
// library gives nothing.
#include <windows.h>

#include <cstdio>
#include <string>

#include "build_settings.h"
#include "tools/zel/zel_api.h"

namespace {

std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; *text; ++text) out += static_cast<char>(*text);
    return out;
}

std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

int PrintHex(const char* bytes, int length) {
    if (!bytes || length <= 0) return 1;
    for (int i = 0; i < length; ++i) std::printf("%02x", static_cast<unsigned char>(bytes[i]));
    std::printf("\n");
    return 0;
}

template <typename F>
F Get(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) return 2;
    HMODULE zel = LoadLibraryW(argv[1]);
    if (!zel) return 3;
    auto setKey = Get<zelSetApplyKey_t>(zel, "zelSetApplyKey");
    auto build = Get<zelBuildHttpData_t>(zel, "zelBuildHttpData");
    auto open = Get<zelDecryptData_t>(zel, "zelDecryptData");
    if (!setKey || !build || !open || setKey(settings::kAppId, settings::kAppKey) != 0) return 3;
    const std::wstring command = argv[2];
    int length = 0;
    if (command == L"build" && argc == 5) {
        const std::string path = Narrow(argv[3]);
        const std::string body = FromHex(Narrow(argv[4]));
        const char* request = build(path.c_str(), body.data(), static_cast<int>(body.size()), &length, 0, "/v1.1");
        return PrintHex(request, length);
    }
    if (command == L"open" && argc == 4) {
        const std::string sealed = Narrow(argv[3]);
        const char* plain = open(sealed.data(), static_cast<int>(sealed.size()), &length);
        return PrintHex(plain, length);
    }
    return 2;
}
