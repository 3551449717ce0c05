// Authenticode pinning on real signed programs: the build signs copies of
// a helper with the pinned and with the other certificate (cmake/CodeSigning.cmake).
#include "platform/signature_check.h"

#include <gtest/gtest.h>

#include "build_settings.h"
#include "platform/encoding.h"
#include "platform/thumbprint_list.h"
#include "platform/unique_handle.h"
#include "win/test_support.h"

using testing_support::BinDir;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

namespace {

UniqueFileHandle OpenForCheck(const std::wstring& path) {
    return UniqueFileHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool Pinned(const std::wstring& path) {
    const UniqueFileHandle file = OpenForCheck(path);
    EXPECT_TRUE(file.valid()) << "cannot open the probe";
    return HasPinnedSignature(file.get(), path);
}

std::string Thumbprint(const std::wstring& path) {
    const UniqueFileHandle file = OpenForCheck(path);
    EXPECT_TRUE(file.valid()) << "cannot open the probe";
    return LowerHex(SignerThumbprint(file.get(), path));
}

const std::wstring kPinnedProbe = L"signed_pinned_probe.exe";
const std::wstring kOtherProbe = L"signed_other_probe.exe";
const std::wstring kUnsignedProbe = L"unsigned_probe.exe";

}  // namespace

TEST(SignatureCheck, TheTestBuildPinsItsOwnCertificateOnly) {
    const std::string pinned = settings::kSignerThumbprints;
    EXPECT_NE(pinned.find(BRISOL_PINNED_THUMBPRINT), std::string::npos)
        << "configure with -DBRISOL_PIN_BUILD_CERTIFICATE=ON (./run build does)";
    EXPECT_EQ(pinned.find(BRISOL_OTHER_THUMBPRINT), std::string::npos);
}

TEST(SignatureCheck, ReportsTheSignerCertificatesSha256) {
    // The build computed these from the certificates' DER with CMake's SHA256.
    EXPECT_EQ(Thumbprint(BinDir() + kPinnedProbe), BRISOL_PINNED_THUMBPRINT);
    EXPECT_EQ(Thumbprint(BinDir() + kOtherProbe), BRISOL_OTHER_THUMBPRINT);
    EXPECT_EQ(Thumbprint(BinDir() + kUnsignedProbe), "");
}

TEST(SignatureCheck, OnlyTheProgramSignedByThePinnedKeyPasses) {
    EXPECT_TRUE(Pinned(BinDir() + kPinnedProbe));
    EXPECT_FALSE(Pinned(BinDir() + kOtherProbe));
    EXPECT_FALSE(Pinned(BinDir() + kUnsignedProbe));
}

TEST(SignatureCheck, ATamperedCopyOfTheSignedProgramFails) {
    TempFolder folder;
    std::string bytes = ReadFileBytes(BinDir() + kPinnedProbe);
    ASSERT_GT(bytes.size(), 4096u);
    const std::wstring intact = folder / L"intact.exe";
    WriteFileBytes(intact, bytes);
    // A byte inside the code, well before the signature appended at the end.
    bytes[bytes.size() / 3] = static_cast<char>(bytes[bytes.size() / 3] ^ 0x01);
    const std::wstring tampered = folder / L"tampered.exe";
    WriteFileBytes(tampered, bytes);

    EXPECT_TRUE(Pinned(intact));
    EXPECT_FALSE(Pinned(tampered));
    EXPECT_EQ(Thumbprint(tampered), "");
}

TEST(SignatureCheck, TheListDecides) {
    const struct {
        const std::wstring& probe;
        std::string list;
        bool passes;
    } cases[] = {
        {kPinnedProbe, "", false},
        {kPinnedProbe, " ; ", false},
        {kOtherProbe, "", false},
        {kPinnedProbe, BRISOL_OTHER_THUMBPRINT, false},
        {kOtherProbe, BRISOL_OTHER_THUMBPRINT, true},
        {kOtherProbe, std::string(BRISOL_PINNED_THUMBPRINT) + ";" + BRISOL_OTHER_THUMBPRINT, true},
        {kUnsignedProbe, std::string(BRISOL_PINNED_THUMBPRINT) + ";" + BRISOL_OTHER_THUMBPRINT, false},
    };
    for (const auto& c : cases) {
        const std::wstring path = BinDir() + c.probe;
        const UniqueFileHandle file = OpenForCheck(path);
        ASSERT_TRUE(file.valid());
        EXPECT_EQ(HasPinnedSignature(file.get(), path, c.list), c.passes)
            << "list \"" << c.list << "\" probe " << WideToUtf8(c.probe);
    }
}

TEST(SignatureCheck, ReadsTheFileFromItsStartWhereverItsPointerIs) {
    const std::wstring path = BinDir() + kPinnedProbe;
    const UniqueFileHandle file = OpenForCheck(path);
    ASSERT_TRUE(file.valid());
    // As after the caller read the whole file for its digest: the downloader
    // checks digest and signature through one held handle.
    LARGE_INTEGER end{};
    ASSERT_TRUE(SetFilePointerEx(file.get(), end, nullptr, FILE_END));
    EXPECT_TRUE(HasPinnedSignature(file.get(), path));
    EXPECT_TRUE(HasPinnedSignature(file.get(), path));
}

TEST(SignatureCheck, NoFileNoPass) {
    EXPECT_FALSE(HasPinnedSignature(INVALID_HANDLE_VALUE, BinDir() + kPinnedProbe));
    EXPECT_FALSE(HasPinnedSignature(nullptr, BinDir() + kPinnedProbe));
}
