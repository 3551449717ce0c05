/*
 * Exercises the hex writer and the thumbprint list lookup. The lookup gets the raw bytes of a
 * digest and a list written in hex, so both sides of a match are built from one shared counting
 * digest and its hex forms.
 */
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
// Differs from the counting hex in its first byte alone, so a comparison that skipped the start
// would show up as a false match.
const char kOtherHex[] = "ff0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

}  // namespace

TEST(LowerHex, WritesTwoLowerCaseDigitsPerByte) {
    EXPECT_EQ(LowerHex(""), "");
    // The explicit length of 4 is needed because the literal starts with a NUL byte; built without
    // it, the string would be empty.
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
    // The added blank is byte 0x20, so the list holds exactly the hex of this 33-byte digest and
    // only its size can refuse it.
    EXPECT_FALSE(ThumbprintListed(std::string(kCountingHex) + "20", CountingDigest() + " "));
    // An empty digest against an empty entry: still no match.
    EXPECT_FALSE(ThumbprintListed(";", ""));
}
