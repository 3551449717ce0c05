/*
 * Checks MD5 and SHA-256 digests of files against known values, for files named by path and for
 * files already open. Each content goes into a temporary folder first, and most of the open
 * handles are moved off byte 0 to show that hashing restarts there. Sizes lie on both sides of 1
 * MiB, where a read loop that drops or repeats a block would show. A failure is an empty string
 * for both digests, but they part on an empty file: MD5 gives the empty string there too, SHA-256
 * the real digest of zero bytes.
 */
#include "platform/file_digest.h"

#include <gtest/gtest.h>

#include "platform/file_stream.h"
#include "platform/sha256.h"
#include "platform/strings.h"
#include "support/test_support.h"

using namespace testing_support;

TEST(FileMd5Hex, DigestsOfKnownContents) {
    TempFolder dir;
    const struct {
        std::string content;
        const char* md5;
    } cases[] = {
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        // Sizes around a small read size, should one come back.
        {std::string(4096, 'x'), "20439f79e4e9dc95be34b21029221f80"},
        {std::string(4097, 'x'), "88751dd296563726278c2d57ab7549e4"},
    };
    // Numbers the files f0, f1 and so on, so that no case reuses the file of an earlier one.
    int n = 0;
    for (const auto& c : cases) {
        const std::wstring path = dir / (L"f" + std::to_wstring(n++));
        WriteFileBytes(path, c.content);
        EXPECT_EQ(FileMd5Hex(path), c.md5) << c.content.size() << " bytes";
        // The same through an open handle whose position is elsewhere.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        // With the position at 1, a digest taken from there would cover "bc" instead of "abc" and
        // miss the expected value.
        SetFilePointer(file, 1, nullptr, FILE_BEGIN);
        EXPECT_EQ(FileMd5HexOfHandle(file), c.md5) << c.content.size() << " bytes";
        CloseHandle(file);
    }
}

TEST(FileMd5Hex, FilesAroundTheReadSize) {
    // One byte short of a 1 MiB read, exactly one, one byte past it, and
    // several reads; byte i is (i * 131) >> 7 (digests from Python's hashlib).
    TempFolder dir;
    const struct {
        size_t size;
        const char* md5;
    } cases[] = {
        {(1u << 20) - 1, "ceb0796f1a6eb0c2bd5eacb6ba165d6b"},
        {1u << 20, "158fd3644a833ec0c159ad138ee79ab7"},
        {(1u << 20) + 1, "38d58ac46d72e6529353e05bb5d78640"},
        {(3u << 20) + 5, "b017a16ee074452557f74fd33982651b"},
    };
    for (const auto& c : cases) {
        std::string content(c.size, '\0');
        // The value grows by a little more than one per byte and wraps at 256: byte 42 is 42, byte
        // 43 is 44. The largest product, 3145732 * 131 = 412090892, still fits a 32-bit size_t.
        for (size_t i = 0; i < c.size; ++i) content[i] = static_cast<char>((i * 131) >> 7);
        const std::wstring path = dir / (L"r" + std::to_wstring(c.size));
        WriteFileBytes(path, content);
        EXPECT_EQ(FileMd5Hex(path), c.md5) << c.size;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        EXPECT_EQ(FileMd5HexOfHandle(file), c.md5) << c.size;
        CloseHandle(file);
    }
}

// MD5 does define a digest for zero bytes, yet the empty string is expected here, so a caller
// can't tell an empty file from a missing one, a folder or an invalid handle by the result.
TEST(FileMd5Hex, EmptyAndMissingFilesHaveNoDigest) {
    TempFolder dir;
    WriteFileBytes(dir / L"empty", "");
    EXPECT_EQ(FileMd5Hex(dir / L"empty"), "");
    EXPECT_EQ(FileMd5Hex(dir / L"missing"), "");
    EXPECT_EQ(FileMd5Hex(dir.path()), "");  // a folder
    HANDLE empty = CreateFileW((dir / L"empty").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                               nullptr);
    EXPECT_EQ(FileMd5HexOfHandle(empty), "");
    CloseHandle(empty);
    EXPECT_EQ(FileMd5HexOfHandle(INVALID_HANDLE_VALUE), "");
}

TEST(FileMd5Hex, FilesOfTwoGibibytesAndMoreHaveADigest) {
    // 2 GiB + 1 byte of zeros, sparse: the digest of that many zero bytes.
    TempFolder dir;
    const std::wstring path = dir / L"big.bin";
    {
        // The inner block destroys the stream, which closes the file before FileMd5Hex opens it by
        // path. The size, 2147483649, is above the largest signed 32-bit number.
        CFileStream stream(CFileStream::kCreate, path);
        ASSERT_TRUE(stream.SetSize((2LL << 30) + 1));
    }
    const std::string digest = FileMd5Hex(path);
    // The length is checked apart from the text: 0 here means that no digest was made, 32 with a
    // mismatch below means wrong bytes were hashed.
    EXPECT_EQ(digest.size(), 32u);
    EXPECT_EQ(digest, "97cdd4bb45c3d5d652c0079901fb4eec");
}

TEST(Sha256, OfBytesAndOfOpenFilesThroughTheSameReadLoop) {
    // Digests from Python's hashlib; byte i of the long ones is (i * 131) >> 7.
    TempFolder dir;
    const struct {
        size_t size;  // 0 with content: the content itself
        std::string content;
        const char* sha256;
    } cases[] = {
        {0, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {0, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {(1u << 20) - 1, "", "03b39ffe214351162da259a119b48fff2ed24e8ce19d3c1ce8f8beab8c2b0ebf"},
        {(1u << 20) + 1, "", "cd92bec691302ff1833a363ddc45f790d62ddcfdfa3f5eaf89afba12e2973558"},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string content = c.content;
        // Size 0 keeps the literal content, which may itself be empty; any other size replaces it
        // with the generated pattern.
        if (c.size) {
            content.resize(c.size);
            for (size_t i = 0; i < c.size; ++i) content[i] = static_cast<char>((i * 131) >> 7);
        }
        EXPECT_EQ(LowerHex(Sha256Of(content)), c.sha256) << content.size() << " bytes";
        const std::wstring path = dir / (L"s" + std::to_wstring(n++));
        WriteFileBytes(path, content);
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        // From the start, wherever the handle's position was.
        SetFilePointer(file, 1, nullptr, FILE_BEGIN);
        EXPECT_EQ(LowerHex(Sha256OfOpenFile(file)), c.sha256) << content.size() << " bytes";
        CloseHandle(file);
    }
    // The failure result is empty even before LowerHex, unlike the 32 raw bytes an empty file
    // yields.
    EXPECT_EQ(Sha256OfOpenFile(INVALID_HANDLE_VALUE), "");
}
