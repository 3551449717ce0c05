// The byte and status logic under the TLS channel: records framed across
// receives, the provider's unused tail carried to the next call, plaintext
// handed out in the reader's sizes, and what each status leads to.
#include <gtest/gtest.h>

#include <string>

#include "net/tls_records.h"

namespace {

std::string Record(uint8_t type, size_t payload, char fill = 'x') {
    std::string r;
    r += static_cast<char>(type);
    r += '\x03';
    r += '\x03';
    r += static_cast<char>(payload >> 8);
    r += static_cast<char>(payload & 0xFF);
    r += std::string(payload, fill);
    return r;
}

TlsRecordFrame Frame(const std::string& bytes) {
    return FrameTlsRecord(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

TEST(TlsRecords, FramesWholePartialAndForeignBytes) {
    const std::string data = Record(23, 300);
    const struct {
        std::string bytes;
        TlsFrame frame;
        size_t size;
    } cases[] = {
        {"", TlsFrame::kPartial, 5},
        {data.substr(0, 3), TlsFrame::kPartial, 2},         // header cut
        {data.substr(0, 5), TlsFrame::kPartial, 300},       // payload missing
        {data.substr(0, 200), TlsFrame::kPartial, 105},
        {data, TlsFrame::kWhole, 305},
        {data + Record(21, 2), TlsFrame::kWhole, 305},      // the first of two
        {"HTTP/1.1 400 Bad Request\r\n", TlsFrame::kMalformed, 0},  // a plain server
        {std::string("\x17\x02", 2), TlsFrame::kMalformed, 0},      // not version 3.x
        {Record(23, 16384 + 2049), TlsFrame::kMalformed, 0},        // longer than any record
        {Record(23, 16384 + 2048), TlsFrame::kWhole, kTlsMaxRecordBytes},
    };
    for (const auto& c : cases) {
        const TlsRecordFrame frame = Frame(c.bytes);
        EXPECT_EQ(frame.frame, c.frame) << c.bytes.size();
        if (c.frame != TlsFrame::kMalformed) EXPECT_EQ(frame.size, c.size) << c.bytes.size();
    }
    EXPECT_EQ(Frame(data).contentType, 23);
}

TEST(TlsRecords, CountsOnlyWholeRecordsAndSeesForeignOnesBehindThem) {
    const std::string two = Record(22, 40) + Record(23, 10);
    bool malformed = true;
    const auto* bytes = reinterpret_cast<const uint8_t*>(two.data());
    EXPECT_EQ(WholeTlsRecords(bytes, two.size(), &malformed), two.size());
    EXPECT_FALSE(malformed);
    EXPECT_EQ(WholeTlsRecords(bytes, two.size() - 1, &malformed), 45u);
    EXPECT_FALSE(malformed);
    EXPECT_EQ(WholeTlsRecords(bytes, 4, &malformed), 0u);
    const std::string bad = Record(22, 40) + "GET / HTTP/1.1";
    EXPECT_EQ(WholeTlsRecords(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), &malformed), 45u);
    EXPECT_TRUE(malformed);
}

TEST(TlsRecords, InboxKeepsTheProvidersUnusedTailAcrossReceives) {
    TlsInbox inbox(64);
    const std::string first = "AAAAAAAAAABBBB";  // a record of ten and four bytes of the next
    first.copy(inbox.freeSpace(), first.size());
    inbox.Received(first.size());
    EXPECT_EQ(inbox.freeBytes(), 64u - first.size());
    inbox.KeepTail(4);  // SECBUFFER_EXTRA of 4
    ASSERT_EQ(inbox.size(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(inbox.data()), 4), "BBBB");
    const std::string rest = "CC";
    rest.copy(inbox.freeSpace(), rest.size());
    inbox.Received(rest.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(inbox.data()), inbox.size()), "BBBBCC");
    inbox.KeepTail(10);  // a tail longer than what is held changes nothing
    EXPECT_EQ(inbox.size(), 6u);
    inbox.Received(1000);  // never past the capacity
    EXPECT_EQ(inbox.size(), 64u);
    EXPECT_EQ(inbox.freeBytes(), 0u);
    inbox.Clear();
    EXPECT_EQ(inbox.size(), 0u);
}

TEST(TlsRecords, PlaintextIsHandedOutInTheReadersSizesAndPeeksLeaveIt) {
    TlsPlaintext plain;
    plain.Add("HTTP/1.1 206", 12);
    char buffer[8] = {};
    EXPECT_EQ(plain.Read(buffer, 4, false), 4u);
    EXPECT_EQ(std::string(buffer, 4), "HTTP");
    EXPECT_EQ(plain.size(), 12u);
    EXPECT_EQ(plain.Read(buffer, 8, true), 8u);
    EXPECT_EQ(std::string(buffer, 8), "HTTP/1.1");
    EXPECT_EQ(plain.Read(buffer, 8, true), 4u);
    EXPECT_EQ(std::string(buffer, 4), " 206");
    EXPECT_EQ(plain.size(), 0u);
    plain.Add("ab", 2);
    plain.Add("cd", 2);
    EXPECT_EQ(plain.Read(buffer, 8, true), 4u);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
}

TEST(TlsRecords, StatusesLeadToTheirSteps) {
    EXPECT_EQ(StepAfterHandshake(0), TlsHandshakeStep::kDone);
    EXPECT_EQ(StepAfterHandshake(tls_status::kContinueNeeded), TlsHandshakeStep::kContinue);
    EXPECT_EQ(StepAfterHandshake(tls_status::kIncompleteCredentials), TlsHandshakeStep::kContinue);
    EXPECT_EQ(StepAfterHandshake(tls_status::kIncompleteMessage), TlsHandshakeStep::kNeedBytes);
    EXPECT_EQ(StepAfterHandshake(0x80090308u), TlsHandshakeStep::kFailed);  // SEC_E_INVALID_TOKEN
    EXPECT_EQ(StepAfterHandshake(tls_status::kContextExpired), TlsHandshakeStep::kFailed);

    EXPECT_EQ(StepAfterDecrypt(0), TlsReadStep::kData);
    EXPECT_EQ(StepAfterDecrypt(tls_status::kIncompleteMessage), TlsReadStep::kNeedBytes);
    EXPECT_EQ(StepAfterDecrypt(tls_status::kContextExpired), TlsReadStep::kClosed);
    EXPECT_EQ(StepAfterDecrypt(tls_status::kRenegotiate), TlsReadStep::kRefused);
    EXPECT_EQ(StepAfterDecrypt(0x8009030Fu), TlsReadStep::kFailed);  // SEC_E_MESSAGE_ALTERED
}

TEST(TlsRecords, CertificateVerdictRejectsChainErrorsEvenWhenThePolicyPasses) {
    const struct {
        uint32_t chainBits;
        uint32_t policyError;
        uint32_t verdict;
    } cases[] = {
        {0, 0, 0},
        {0x40, 0, 0},          // revocation unknown: the cache had nothing
        {0x01000040, 0, 0},    // and offline revocation
        {0x10000, 0, 0x800B010Au},      // partial chain the policy let pass
        {0x20, 0, 0x800B0109u},         // untrusted root
        {0x01, 0, 0x800B0101u},         // expired
        {0x04, 0, 0x80092010u},         // revoked
        {0x10, 0, 0x800B0110u},         // not for server authentication
        {0x80, 0, 0x800B010Au},         // cyclic
        {0x21, 0x800B010Fu, 0x800B010Fu},  // the policy's reason first: wrong host name
        {0, 0x800B0101u, 0x800B0101u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CertificateVerdict(c.chainBits, c.policyError), c.verdict) << std::hex << c.chainBits;
    }
}

TEST(TlsRecords, StatusTextIsTlsAndEightHexDigits) {
    EXPECT_EQ(TlsStatusText(0x800B0109u), "tls:800b0109");
    EXPECT_EQ(TlsStatusText(0x90312u), "tls:00090312");
}
