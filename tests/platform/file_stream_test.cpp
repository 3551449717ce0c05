/*
 * Exercises a file stream on real files: how it opens, reads, writes, seeks, resizes, reports
 * times and closes. The mode's low hex digit selects the access and the next one the sharing. A
 * file that can't be opened makes the constructor throw a text, while a mode that isn't accepted
 * yields a stream whose calls all fail quietly. Reads, writes and seeks share one position and an
 * end-of-file flag, so the order of calls within a test matters.
 */
#include "platform/file_stream.h"

#include <gtest/gtest.h>
#include <winioctl.h>

#include <cstring>
#include <memory>

#include "support/test_support.h"

using testing_support::TempFolder;

namespace {

constexpr int64_t kGiB = 1024LL * 1024 * 1024;

// Returns the text thrown by the constructor, or an empty string when the file opens; the stream
// then closes at the end of the try block. Only a const char* is caught, so an exception of
// another type would fail the calling test.
std::string ThrownText(unsigned short mode, const std::wstring& path) {
    try {
        CFileStream stream(mode, path);
    } catch (const char* text) {
        return text;
    }
    return "";
}

// A FILETIME counts 100 ns steps from 1601, hence ten million per second plus the distance to
// 1970. For 1000000000 the sum is 126444736000000000; a year before 1970 still gives a positive
// one. The null argument leaves the creation time alone, and a failed ASSERT leaves only this
// helper, not the test.
void SetWriteAndAccessTime(const std::wstring& path, int64_t unixSeconds) {
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const int64_t ft = unixSeconds * 10000000LL + 116444736000000000LL;
    FILETIME t{static_cast<DWORD>(ft & 0xFFFFFFFF), static_cast<DWORD>(ft >> 32)};
    ASSERT_TRUE(SetFileTime(h, nullptr, &t, &t));
    CloseHandle(h);
}

}  // namespace

TEST(FileStream, OpeningFailuresThrowTheirTexts) {
    TempFolder dir;
    EXPECT_EQ(ThrownText(CFileStream::kCreate, L""), "filename can't be empty");
    EXPECT_EQ(ThrownText(CFileStream::kCreate, dir / L"missing\\x.bin"), "BrisolFileCreate failed");
    EXPECT_EQ(ThrownText(CFileStream::kOpenRead, dir / L"missing.bin"), "BrisolFileOpen failed");
    // Only creating has a text of its own for an empty name; opening reports it like a missing
    // file.
    EXPECT_EQ(ThrownText(CFileStream::kOpenRead, L""), "BrisolFileOpen failed");
}

TEST(FileStream, ModesThatAreNotAcceptedGiveADeadStreamWithoutThrowing) {
    TempFolder dir;
    const std::wstring path = dir / L"data.bin";
    testing_support::WriteFileBytes(path, "0123456789");
    for (unsigned short mode : {0x03, 0x50, 0xF2}) {  // access 3; sharing 5 and 15
        CFileStream stream(mode, path);
        char buffer[4];
        // A dead stream reads 0, not the -1 that a live one gives at the end of the file.
        EXPECT_EQ(stream.Read(buffer, 4), 0) << mode;
        EXPECT_EQ(stream.Write("ab", 2), -1) << mode;
        EXPECT_EQ(stream.Seek(0, 0), -1) << mode;
        EXPECT_EQ(stream.GetSize(), -1) << mode;
        int64_t c = 11, a = 12, w = 13;
        EXPECT_FALSE(stream.GetTimes(&c, &a, &w));
        EXPECT_EQ(c + a + w, 36);  // outputs untouched
    }
}

TEST(FileStream, OpenModesGrantTheirAccessAndSharing) {
    TempFolder dir;
    const std::wstring path = dir / L"data.bin";
    testing_support::WriteFileBytes(path, "0123456789");
    {
        CFileStream readOnly(CFileStream::kOpenRead, path);
        EXPECT_EQ(readOnly.Write("x", 1), -1);
        // Shared for reading and writing: a second writer may open it.
        CFileStream writer(0x41, path);
        EXPECT_EQ(writer.Write("AB", 2), 2);
        char buffer[3] = {};
        // Each stream has its own position: the writer has moved to 2, but this one still starts
        // at 0 and sees the new bytes. The zeroed third byte ends the string.
        EXPECT_EQ(readOnly.Read(buffer, 2), 2);
        EXPECT_STREQ(buffer, "AB");
    }
    {
        CFileStream exclusive(0x02, path);  // read and write, no sharing
        EXPECT_EQ(ThrownText(CFileStream::kOpenRead, path), "BrisolFileOpen failed");
    }
}

TEST(FileStream, EndOfFileIsSetByReadAndClearedByWriteAndSeek) {
    TempFolder dir;
    CFileStream stream(CFileStream::kCreate, dir / L"eof.bin");
    ASSERT_EQ(stream.Write("0123456789", 10), 10);
    EXPECT_EQ(stream.Tell(), 10);
    ASSERT_EQ(stream.SeekTo(4), 4);
    char buffer[32] = {};
    // From position 4 of 10 bytes only 6 are left. The flag waits for a read that finds nothing,
    // so a loop must go on until -1 rather than stop at a short count.
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 6);  // short read, not the end yet
    EXPECT_FALSE(stream.IsEof());
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), -1);
    EXPECT_TRUE(stream.IsEof());
    EXPECT_EQ(stream.Read(buffer, 0), 0);
    EXPECT_EQ(stream.Read(nullptr, 4), 0);
    EXPECT_TRUE(stream.IsEof());  // untouched by the empty reads
    EXPECT_EQ(stream.Write(buffer, 0), 0);
    EXPECT_FALSE(stream.IsEof());  // any Write clears it
    EXPECT_EQ(stream.Read(buffer, 1), -1);
    EXPECT_TRUE(stream.IsEof());
    // The second argument is the origin: 0 the start, 1 the current position, 2 the end. Here 10 -
    // 1 = 9, the last byte.
    EXPECT_EQ(stream.Seek(-1, 2), 9);
    EXPECT_FALSE(stream.IsEof());
    EXPECT_EQ(stream.Read(buffer, 1), 1);
    EXPECT_EQ(buffer[0], '9');
}

TEST(FileStream, CreateTruncatesAnExistingFile) {
    TempFolder dir;
    const std::wstring path = dir / L"old.bin";
    testing_support::WriteFileBytes(path, "old content");
    CFileStream stream(CFileStream::kCreate, path);
    EXPECT_EQ(stream.GetSize(), 0);
}

TEST(FileStream, SetSizeTruncatesAndRewinds) {
    TempFolder dir;
    CFileStream stream(CFileStream::kCreate, dir / L"size.bin");
    ASSERT_EQ(stream.Write("0123456789", 10), 10);
    EXPECT_TRUE(stream.SetSize(4));
    // The write left the position at 10, beyond the new end; SetSize moves it to 0, so the read
    // below needs no seek.
    EXPECT_EQ(stream.Tell(), 0);
    EXPECT_EQ(stream.GetSize(), 4);
    char buffer[8] = {};
    EXPECT_EQ(stream.Read(buffer, 8), 4);
    EXPECT_STREQ(buffer, "0123");
    EXPECT_FALSE(stream.SetSize(-1));
}

TEST(FileStream, PositionsAndSizesAre64Bit) {
    TempFolder dir;
    const std::wstring path = dir / L"big.bin";
    CFileStream stream(CFileStream::kCreate, path);
    // Sparse where the file system allows, so 5 GiB cost no disk.
    {
        DWORD ignored = 0;
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        // The flag is set before SetSize grows the file, since it is the growth that would take
        // disk space. The result goes unchecked: without the flag the test only costs more.
        DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
        CloseHandle(h);
    }
    ASSERT_TRUE(stream.SetSize(5 * kGiB));
    // SetFilePointer returns 0xFFFFFFFF as the low half on failure, so a stream judging by that
    // half alone would take this valid position for an error. It also lies past the 5 GiB end.
    const int64_t lowAllOnes = 0x1FFFFFFFFLL;  // low 32 bits 0xFFFFFFFF
    EXPECT_EQ(stream.SeekTo(lowAllOnes), lowAllOnes);
    EXPECT_EQ(stream.Tell(), lowAllOnes);
    EXPECT_EQ(stream.GetSize(), 5 * kGiB);
    EXPECT_EQ(stream.Tell(), lowAllOnes);  // GetSize leaves the position alone
    ASSERT_EQ(stream.Write("Z", 1), 1);
    EXPECT_EQ(stream.Seek(-1, 1), lowAllOnes);
    char c = 0;
    EXPECT_EQ(stream.Read(&c, 1), 1);
    EXPECT_EQ(c, 'Z');
    // The byte written at lowAllOnes makes the size lowAllOnes + 1, exactly 8 GiB, and two back
    // from there is lowAllOnes - 1.
    EXPECT_EQ(stream.Seek(-2, 2), lowAllOnes - 1);  // the write grew the file
}

TEST(FileStream, TimesAreSecondsSince1970AndNegativeBefore) {
    TempFolder dir;
    const std::wstring path = dir / L"times.bin";
    testing_support::WriteFileBytes(path, "x");
    // The second value is too large for a signed 32-bit number, and the third lies 365 days before
    // 1970.
    for (int64_t seconds : {int64_t{1000000000}, int64_t{4102444800}, int64_t{-31536000}}) {
        SetWriteAndAccessTime(path, seconds);
        CFileStream stream(CFileStream::kOpenRead, path);
        int64_t created = 0, accessed = 0, written = 0;
        ASSERT_TRUE(stream.GetTimes(&created, &accessed, &written));
        EXPECT_EQ(written, seconds);
        EXPECT_EQ(accessed, seconds);
    }
}

TEST(FileStream, ReleaseDestroysAHeapStreamAndClosesTheFile) {
    TempFolder dir;
    const std::wstring path = dir / L"release.bin";
    IBrisolStream* stream = new CFileStream(CFileStream::kCreate, path);
    EXPECT_EQ(stream->Write("abc", 3), 3);
    // Release stands in for delete; the pointer is dead afterwards.
    stream->Release();
    EXPECT_TRUE(DeleteFileW(path.c_str()));  // no handle is left open
}
