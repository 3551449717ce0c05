#include "platform/thumbprint_list.h"

#include <gtest/gtest.h>

namespace {

// 32 bytes 0x00, 0x01, ... 0x1f and its hex.
std::string CountingDigest() {
    std::string digest;
    for (int i = 0; i < 32; ++i) digest += static_cast<char>(i);
    return digest;
}
const char kCountingHex[] = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const char kCountingHexUpper[] = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";
const char kOtherHex[] = "ff0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

}  // namespace

TEST(LowerHex, WritesTwoLowerCaseDigitsPerByte) {
    EXPECT_EQ(LowerHex(""), "");
    EXPECT_EQ(LowerHex(std::string("\x00\xff\x0a\xB7", 4)), "00ff0ab7");
    EXPECT_EQ(LowerHex(CountingDigest()), kCountingHex);
}

TEST(ThumbprintListed, MatchesOnlyAWholeListedThumbprint) {
    const std::string counting = kCountingHex;
    const struct {
        std::string list;
        bool listed;
    } cases[] = {
        {"", false},
        {";;, ", false},
        {counting, true},
        {kCountingHexUpper, true},
        {std::string(kOtherHex) + ";" + counting, true},
        {std::string(kOtherHex) + ", " + counting + "\n", true},
        {" " + counting + " ", true},
        {kOtherHex, false},
        // A prefix, an extension or a grouped form is not the thumbprint.
        {counting.substr(0, 62), false},
        {counting + "00", false},
        {counting.substr(0, 32) + ":" + counting.substr(32), false},
        {counting.substr(0, 32) + " " + counting.substr(32), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ThumbprintListed(c.list, CountingDigest()), c.listed) << '"' << c.list << '"';
    }
}

TEST(ThumbprintListed, NeverMatchesADigestOfTheWrongSize) {
    EXPECT_FALSE(ThumbprintListed(kCountingHex, ""));
    EXPECT_FALSE(ThumbprintListed(kCountingHex, CountingDigest().substr(0, 31)));
    EXPECT_FALSE(ThumbprintListed(std::string(kCountingHex) + "20", CountingDigest() + " "));
    // An empty digest against an empty entry: still no match.
    EXPECT_FALSE(ThumbprintListed(";", ""));
}

// WinVerifyTrust on Windows checks the digest and the signature before the
// chain: a self-signed or offline-rooted signer gets CERT_E_UNTRUSTEDROOT or
// CERT_E_CHAINING for an intact file. The pin accepts those for a pinned
// signer only; every other result refuses, pinned or not.
TEST(PinnedSignatureAccepted, TheResultsTable) {
    const struct {
        uint32_t result;
        const char* name;
        bool pinned;
        bool notPinned;
    } cases[] = {
        {0x00000000, "ERROR_SUCCESS", true, false},
        {0x800B0109, "CERT_E_UNTRUSTEDROOT", true, false},
        {0x800B010A, "CERT_E_CHAINING", true, false},
        {0x80096010, "TRUST_E_BAD_DIGEST", false, false},
        {0x800B0100, "TRUST_E_NOSIGNATURE", false, false},
        {0x800B0101, "CERT_E_EXPIRED", false, false},
        {0x800B010C, "CERT_E_REVOKED", false, false},
        {0x800B0110, "CERT_E_WRONG_USAGE", false, false},
        {0x800B0111, "TRUST_E_EXPLICIT_DISTRUST", false, false},
        {0x800B0004, "TRUST_E_SUBJECT_NOT_TRUSTED", false, false},
        {0x800B0001, "TRUST_E_PROVIDER_UNKNOWN", false, false},
        {0x80092026, "CRYPT_E_SECURITY_SETTINGS", false, false},
        {0x80096004, "TRUST_E_CERT_SIGNATURE", false, false},
        {0x80092012, "CRYPT_E_NO_REVOCATION_CHECK", false, false},
        {0x800B010F, "CERT_E_CN_NO_MATCH", false, false},
        {0x80070005, "E_ACCESSDENIED", false, false},
        {0x00000001, "a positive code", false, false},
        {0xFFFFFFFF, "-1", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PinnedSignatureAccepted(c.result, true), c.pinned) << c.name << " pinned";
        EXPECT_EQ(PinnedSignatureAccepted(c.result, false), c.notPinned) << c.name << " not pinned";
        EXPECT_EQ(SignatureIntact(c.result), c.pinned) << c.name;
    }
}
