// The receive ceiling of this machine: N connections, each receiving its
// share of a file with a ranged GET in 1 KiB recv calls, as bare as a
// download can be. Prints one JSON line.
//   recv_loop <IPv4 address> <port> <path> <file size> <connections>
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kReceiveSize = 1024;

struct Share {
    int64_t first = 0;
    int64_t last = 0;
    int64_t bodyBytes = 0;
    bool ok = false;
};

std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; *text; ++text) out += static_cast<char>(*text);
    return out;
}

void Receive(const std::string& address, uint16_t port, const std::string& path, Share* share) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = inet_addr(address.c_str());
    if (connect(s, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        closesocket(s);
        return;
    }
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + address + "\r\nRange: bytes=" +
                                std::to_string(share->first) + "-" + std::to_string(share->last) +
                                "\r\nConnection: close\r\n\r\n";
    send(s, request.data(), static_cast<int>(request.size()), 0);
    char buffer[kReceiveSize];
    std::string head;
    bool inBody = false;
    for (;;) {
        const int n = recv(s, buffer, kReceiveSize, 0);
        if (n <= 0) break;
        if (inBody) {
            share->bodyBytes += n;
            continue;
        }
        head.append(buffer, n);
        const size_t end = head.find("\r\n\r\n");
        if (end != std::string::npos) {
            inBody = true;
            share->bodyBytes += static_cast<int64_t>(head.size() - end - 4);
        }
    }
    closesocket(s);
    share->ok = share->bodyBytes == share->last - share->first + 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: recv_loop <address> <port> <path> <size> <connections>\n");
        return 2;
    }
    const std::string address = Narrow(argv[1]);
    const auto port = static_cast<uint16_t>(std::wcstoul(argv[2], nullptr, 10));
    const std::string path = Narrow(argv[3]);
    const int64_t size = std::wcstoll(argv[4], nullptr, 10);
    const int connections = static_cast<int>(std::wcstol(argv[5], nullptr, 10));
    if (size <= 0 || connections <= 0 || connections > size) return 2;

    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
    std::vector<Share> shares(connections);
    const int64_t part = size / connections;
    for (int i = 0; i < connections; ++i) {
        shares[i].first = i * part;
        shares[i].last = i + 1 == connections ? size - 1 : (i + 1) * part - 1;
    }
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    std::vector<std::thread> threads;
    for (auto& share : shares) threads.emplace_back(Receive, address, port, path, &share);
    for (auto& thread : threads) thread.join();
    QueryPerformanceCounter(&end);
    WSACleanup();

    int64_t bytes = 0;
    bool ok = true;
    for (const auto& share : shares) {
        bytes += share.bodyBytes;
        ok = ok && share.ok;
    }
    const double seconds = static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart;
    std::printf("{\"ok\":%s,\"connections\":%d,\"bytes\":%lld,\"seconds\":%.3f}\n", ok ? "true" : "false",
                connections, static_cast<long long>(bytes), seconds);
    return ok ? 0 : 1;
}
