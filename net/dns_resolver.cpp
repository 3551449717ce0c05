#include <winsock2.h>
#include <windows.h>
#include <bcrypt.h>
#include <iphlpapi.h>
#include <mswsock.h>

#include "net/dns_resolver.h"

#include <cstring>

#include "build_settings.h"
#include "net/socket_wait.h"
#include "net/unique_socket.h"

namespace {

const char* const kPublicResolvers[] = {"114.114.114.114", "114.114.115.115", "223.5.5.5",
                                        "223.6.6.6",       "8.8.8.8",         "8.8.4.4"};

// A reply is accepted only with the query's id, so the id must not be
// guessable by anyone who sees neither: it comes from the system's RNG.
bool RandomQueryId(uint16_t* id) {
    return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(id), sizeof *id,
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

std::vector<std::string> ServerList(const char* server) {
    uint8_t address[4];
    if (server != nullptr && *server != '\0' && ParseIPv4(server, address)) return {server};
    std::vector<std::string> servers;
    GetSystemDnsServers(&servers);
    if (servers.empty()) servers.assign(std::begin(kPublicResolvers), std::end(kPublicResolvers));
    return servers;
}

// Waits until deadline (GetTickCount64 time) for the socket to be readable.
bool WaitReadable(SOCKET s, ULONGLONG deadline) {
    const ULONGLONG now = GetTickCount64();
    return now < deadline && WaitForSocket(s, false, deadline - now) == SocketWait::kReady;
}

}  // namespace

int DnsQueryA(DnsResult* result, const char* server, const char* name) {
    return DnsQuery(result, server, name, kDnsTypeA) == 0 ? 0 : -1;
}

int DnsQuery(DnsResult* result, const char* server, const char* name, uint16_t type) {
    if (result == nullptr || name == nullptr) return -1;
    result->count = 0;
    result->count6 = 0;

    const std::vector<std::string> servers = ServerList(server);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(settings::kDnsPort);
    uint8_t address[4];
    if (!ParseIPv4(servers.front().c_str(), address)) return -1;  // no usable address
    std::memcpy(&to.sin_addr, address, 4);

    const std::string labels = EncodeDnsName(name);
    if (!IsSendableDnsName(labels)) return -1;
    uint16_t id = 0;
    if (!RandomQueryId(&id)) return -1;
    const std::string query = BuildDnsQuery(id, name, type);

    UniqueSocket s(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (!s) return -1;
    // Where the control is missing or refused, JudgeDnsReceipt still waits
    // past the error.
    DisableUdpConnReset(s.get());
    if (sendto(s.get(), query.data(), static_cast<int>(query.size()), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof to) != static_cast<int>(query.size())) {
        return -1;
    }

    // Whatever is not the genuine reply is waited past (JudgeDnsReceipt), to
    // the end of the same kDnsReplyWaitMs.
    std::vector<char> reply(kDnsMessageBufferSize);
    const auto* bytes = reinterpret_cast<const uint8_t*>(reply.data());
    const ULONGLONG deadline = GetTickCount64() + kDnsReplyWaitMs;
    int received = -1;
    for (;;) {
        if (!WaitReadable(s.get(), deadline)) return -1;
        sockaddr_in from = {};
        int fromSize = sizeof from;
        received = recvfrom(s.get(), reply.data(), static_cast<int>(reply.size()), 0,
                            reinterpret_cast<sockaddr*>(&from), &fromSize);
        const int error = received == SOCKET_ERROR ? WSAGetLastError() : 0;
        const bool fromServer =
            received >= 0 && from.sin_addr.s_addr == to.sin_addr.s_addr && from.sin_port == to.sin_port;
        const DnsReceipt receipt = JudgeDnsReceipt(bytes, received, error, fromServer, id);
        if (receipt == DnsReceipt::kGiveUp) return -1;
        if (receipt == DnsReceipt::kReply) break;
    }

    // The question is taken to be as long as the one sent: QNAME, QTYPE, QCLASS.
    ParseDnsAnswers(bytes, static_cast<size_t>(received), labels.size() + 4, result);
    return (type == kDnsTypeAAAA ? result->count6 : result->count) > 0 ? 0 : 1;
}

bool DisableUdpConnReset(SOCKET s) {
    BOOL report = FALSE;
    DWORD returned = 0;
    return WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr) == 0;
}

void GetSystemDnsServers(std::vector<std::string>* servers) {
    if (servers == nullptr) return;
    servers->clear();
    // The fixed record holds one server; each further one needs more room,
    // which the first call reports.
    ULONG size = sizeof(FIXED_INFO);
    std::vector<unsigned char> buffer(size);
    DWORD status = GetNetworkParams(reinterpret_cast<FIXED_INFO*>(buffer.data()), &size);
    if (status == ERROR_BUFFER_OVERFLOW) {
        buffer.assign(size, 0);
        status = GetNetworkParams(reinterpret_cast<FIXED_INFO*>(buffer.data()), &size);
    }
    if (status != NO_ERROR) return;
    const auto* info = reinterpret_cast<const FIXED_INFO*>(buffer.data());
    for (const IP_ADDR_STRING* entry = &info->DnsServerList; entry != nullptr; entry = entry->Next) {
        if (entry->IpAddress.String[0] != '\0') servers->push_back(entry->IpAddress.String);
    }
}
