// The DNS messages of the own resolver: the A query it sends and the reader
// of the reply. No Win32 here: these bytes come from the network, so the
// reader is also built natively with sanitizers and fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// At most this many answer records are read from a reply.
constexpr int kDnsMaxAnswers = 20;
// Longest name in label form (RFC 1035), the terminating zero included.
constexpr size_t kDnsMaxNameBytes = 255;
// The query and the reply each fit into one buffer of this size.
constexpr size_t kDnsMessageBufferSize = 65536;

// Query types the own resolver asks for.
constexpr uint16_t kDnsTypeA = 1;
constexpr uint16_t kDnsTypeAAAA = 28;

struct DnsResult {
    int count = 0;
    uint8_t addresses[kDnsMaxAnswers][4] = {};  // network byte order
    int count6 = 0;  // the AAAA records, in the order of the reply
    uint8_t addresses6[kDnsMaxAnswers][16] = {};
};

// Strict dotted decimal: four parts of 0..255, leading zeros allowed.
bool ParseIPv4(const char* text, uint8_t address[4]);
// Dotted decimal without leading zeros; null when size is below 16.
const char* FormatIPv4(const uint8_t address[4], char* buffer, size_t size);

// Label form of name: one length byte before each dot-separated part and a
// final zero byte. One trailing dot is dropped (it names the same host).
std::string EncodeDnsName(const std::string& name);

// True when every label of the label form is 1..63 bytes, the only empty
// label is the final one, and the whole is at most kDnsMaxNameBytes: the
// only names a query may carry (not the empty name, not "a..b").
bool IsSendableDnsName(const std::string& labelForm);

// The A/IN (or type/IN) query for name with the given id: the datagram to send.
std::string BuildDnsQuery(uint16_t id, const std::string& name, uint16_t type = kDnsTypeA);

// Decodes the possibly compressed name at position of the reply of length
// bytes. consumed receives the bytes the name takes at position (up to and
// including the first pointer, or up to the zero byte). A name that runs
// past the reply, points outside it, follows more pointers than a name can
// hold or is longer than kDnsMaxNameBytes is malformed: false.
bool ReadDnsName(const uint8_t* reply, size_t length, size_t position, std::string* name,
                 size_t* consumed);

// Reads the A and the AAAA records of a reply to query (whose question the
// reply is taken to repeat), at most kDnsMaxAnswers records in all. Any
// malformed part gives no result at all: both counts 0.
// The id and the sender are the caller's to check.
void ParseDnsAnswers(const uint8_t* reply, size_t length, size_t questionBytes, DnsResult* result);

// The id of a reply, as it stands in its first two bytes; false when the
// reply is too short to hold a header.
bool DnsReplyId(const uint8_t* reply, size_t length, uint16_t* id);

// The socket error (WSAECONNRESET) Windows gives the next receive of a UDP
// socket after an ICMP port-unreachable for one of its earlier datagrams.
constexpr int kDnsPortUnreachableError = 10054;

enum class DnsReceipt { kReply, kWaitOn, kGiveUp };

// One receive of the reply wait: received bytes (or -1 with the socket
// error), whether they came from the queried server's address and port,
// and the query's id. The reply is the server's datagram with the query's
// id; a stray, stale or forged datagram is waited past, and so is the
// port-unreachable report, which belongs to an earlier datagram and not to
// the reply; any other error ends the wait.
DnsReceipt JudgeDnsReceipt(const uint8_t* reply, int received, int socketError, bool fromServer,
                           uint16_t queryId);
