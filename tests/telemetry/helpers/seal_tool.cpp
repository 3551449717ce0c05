// The seal of Zel.dll for a test on the other side of the wire:
//   seal_tool LIBRARY build APIPATH HEXBODY     -> hex of the whole request
//   seal_tool LIBRARY exchange APIPATH HEXBODY [nokey]
//       prints the hex of one request, then reads answers ("data" texts,
//       in hex), one a line, from stdin until it ends, printing for each the hex of
//       what opened or "-" when nothing did. One library instance serves
//       the whole exchange, so its challenges are those of this request.
// The application id and key and the public key are the build's ("nokey":
// no public key is given). Exit code 1 when the library builds nothing.
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "build_settings.h"
#include "zel/zel_api.h"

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
    auto setPublicKey = Get<zelSetPubCertificate_t>(zel, "zelSetPubCertificate");
    auto build = Get<zelBuildHttpData_t>(zel, "zelBuildHttpData");
    auto open = Get<zelDecryptData_t>(zel, "zelDecryptData");
    if (!setKey || !setPublicKey || !build || !open || setKey(settings::kAppId, settings::kAppKey) != 0) {
        return 3;
    }
    const std::wstring command = argv[2];
    const bool withKey = !(argc == 6 && std::wstring(argv[5]) == L"nokey");
    if (withKey && setPublicKey(settings::kRsaPublicKey) != 0) return 3;
    if ((command != L"build" && command != L"exchange") || argc < 5) return 2;
    int length = 0;
    const std::string path = Narrow(argv[3]);
    const std::string body = FromHex(Narrow(argv[4]));
    const char* request = build(path.c_str(), body.data(), static_cast<int>(body.size()), &length, 0, "/v1.1");
    if (PrintHex(request, length) != 0) return 1;
    if (command == L"build") return 0;
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string sealed = FromHex(line);
        const char* plain = open(sealed.data(), static_cast<int>(sealed.size()), &length);
        if (PrintHex(plain, length) != 0) std::printf("-\n");
        std::fflush(stdout);
    }
    return 0;
}
