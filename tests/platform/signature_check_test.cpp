// Authenticode pinning on real signed programs: the build signs copies of
// a helper with the pinned and with the other certificate (cmake/CodeSigning.cmake).
#include "platform/signature_check.h"

#include <softpub.h>
#include <wintrust.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "build_settings.h"
#include "platform/encoding.h"
#include "platform/signer_pins.h"
#include "platform/system_dlls.h"
#include "platform/thumbprint_list.h"
#include "platform/unique_handle.h"
#include "support/test_support.h"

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
    const std::string pinned = PinnedSignerThumbprints();
    EXPECT_NE(pinned.find(BRISOL_PINNED_THUMBPRINT), std::string::npos)
        << "configure with -DBRISOL_PIN_BUILD_CERTIFICATE=ON (./run build does)";
    EXPECT_EQ(pinned.find(BRISOL_OTHER_THUMBPRINT), std::string::npos);
}

// The build certificate's key lies unprotected in the build tree: the
// installer that ships must not accept what it signs. Its image is searched
// for the thumbprint as text and as bytes; the installer's test variant
// (bin\pinned\), which pins it, shows that the search finds it.
TEST(SignatureCheck, TheShippedInstallerCarriesNoBuildThumbprint) {
    const std::string lower = BRISOL_PINNED_THUMBPRINT;
    std::string upper = lower;
    std::string bytes;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (size_t i = 0; i + 1 < lower.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(lower.substr(i, 2), nullptr, 16));
    }
    ASSERT_EQ(bytes.size(), 32u);
    const auto carries = [&](const std::string& image) {
        return image.find(lower) != std::string::npos || image.find(upper) != std::string::npos ||
               image.find(bytes) != std::string::npos;
    };
    const std::wstring name = std::wstring(settings::kInstallerNameW) + L".exe";
    const std::string installer = ReadFileBytes(BinDir() + name);
    ASSERT_GT(installer.size(), 100000u);
    EXPECT_FALSE(carries(installer));
    EXPECT_TRUE(carries(ReadFileBytes(BinDir() + L"pinned\\" + name))) << "the test variant pins it";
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

namespace {

// Wine's WinVerifyTrust accepts a self-signed signer that Windows reports
// as CERT_E_UNTRUSTEDROOT (after the digest check), so the test passes the
// real call through and, where it answered 0, reports what Windows would
// say for such a chain. It also keeps what the call was asked.
struct RecordedTrustCall {
    LONG answerInsteadOfSuccess = 0;
    DWORD provFlags = 0;
    DWORD revocationChecks = 0;
    DWORD uiChoice = 0;
    int verifications = 0;
    int closes = 0;
};
RecordedTrustCall recorded;

LONG WINAPI RecordingWinVerifyTrust(HWND window, GUID* action, LPVOID data) {
    static const auto real = reinterpret_cast<WinVerifyTrustFunction>(
        reinterpret_cast<void*>(GetProcAddress(LoadSystemLibrary(L"wintrust.dll"), "WinVerifyTrust")));
    auto* trust = static_cast<WINTRUST_DATA*>(data);
    const LONG result = real(window, action, data);
    if (trust->dwStateAction == WTD_STATEACTION_CLOSE) {
        ++recorded.closes;
        return result;
    }
    ++recorded.verifications;
    recorded.provFlags = trust->dwProvFlags;
    recorded.revocationChecks = trust->fdwRevocationChecks;
    recorded.uiChoice = trust->dwUIChoice;
    return result == ERROR_SUCCESS ? recorded.answerInsteadOfSuccess : result;
}

bool PinnedAsWindowsAnswers(const std::wstring& probe, LONG windowsAnswer, const std::string& list) {
    recorded = RecordedTrustCall{};
    recorded.answerInsteadOfSuccess = windowsAnswer;
    const std::wstring path = BinDir() + probe;
    const UniqueFileHandle file = OpenForCheck(path);
    EXPECT_TRUE(file.valid());
    const bool pinned = HasPinnedSignature(file.get(), path, list, &RecordingWinVerifyTrust);
    EXPECT_EQ(recorded.verifications, 1);
    EXPECT_EQ(recorded.closes, 1) << "the verification's state is closed";
    return pinned;
}

}  // namespace

TEST(SignatureCheck, APinnedSignerNeedsNoTrustedChain) {
    const std::string pinned = BRISOL_PINNED_THUMBPRINT;
    const struct {
        const std::wstring& probe;
        LONG windowsAnswer;
        bool passes;
    } cases[] = {
        {kPinnedProbe, ERROR_SUCCESS, true},
        {kPinnedProbe, CERT_E_UNTRUSTEDROOT, true},
        {kPinnedProbe, CERT_E_CHAINING, true},
        {kPinnedProbe, CERT_E_EXPIRED, false},
        {kPinnedProbe, CERT_E_REVOKED, false},
        {kPinnedProbe, TRUST_E_EXPLICIT_DISTRUST, false},
        {kPinnedProbe, TRUST_E_BAD_DIGEST, false},
        {kPinnedProbe, TRUST_E_NOSIGNATURE, false},
        {kOtherProbe, ERROR_SUCCESS, false},
        {kOtherProbe, CERT_E_UNTRUSTEDROOT, false},
        {kOtherProbe, CERT_E_CHAINING, false},
        // Wine's own answer (no signature) stays whatever is asked.
        {kUnsignedProbe, CERT_E_UNTRUSTEDROOT, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PinnedAsWindowsAnswers(c.probe, c.windowsAnswer, pinned), c.passes)
            << WideToUtf8(c.probe) << std::hex << " answered 0x" << static_cast<unsigned long>(c.windowsAnswer);
    }
}

TEST(SignatureCheck, AsksOfflineAndWithoutUi) {
    // Cache-only URL retrieval and no revocation check: neither a missing
    // intermediate nor a CRL is fetched, so the check never waits on the
    // network (WINTRUST_DATA's documented dwProvFlags).
    EXPECT_TRUE(PinnedAsWindowsAnswers(kPinnedProbe, CERT_E_UNTRUSTEDROOT, BRISOL_PINNED_THUMBPRINT));
    EXPECT_EQ(recorded.provFlags & WTD_CACHE_ONLY_URL_RETRIEVAL, static_cast<DWORD>(WTD_CACHE_ONLY_URL_RETRIEVAL));
    EXPECT_EQ(recorded.provFlags & WTD_REVOCATION_CHECK_NONE, static_cast<DWORD>(WTD_REVOCATION_CHECK_NONE));
    EXPECT_EQ(recorded.revocationChecks, static_cast<DWORD>(WTD_REVOKE_NONE));
    EXPECT_EQ(recorded.uiChoice, static_cast<DWORD>(WTD_UI_NONE));
}
