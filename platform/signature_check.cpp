#include "platform/signature_check.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include "platform/proc_address.h"
#include "platform/signer_pins.h"
#include "platform/system_dlls.h"
#include "platform/thumbprint_list.h"
#include "platform/unique_handle.h"

namespace {

using ProvDataFromStateDataFn = CRYPT_PROVIDER_DATA*(WINAPI*)(HANDLE);
using ProvSignerFromChainFn = CRYPT_PROVIDER_SGNR*(WINAPI*)(CRYPT_PROVIDER_DATA*, DWORD, BOOL, DWORD);
using CryptHashCertificateFn = BOOL(WINAPI*)(HCRYPTPROV_LEGACY, ALG_ID, DWORD, const BYTE*, DWORD,
                                             BYTE*, DWORD*);

// One WinVerifyTrust verification; its state is closed on leaving scope.
class TrustVerification {
public:
    TrustVerification(WinVerifyTrustFunction verify, HANDLE file, const std::wstring& path)
        : verify_(verify) {
        fileInfo_.cbStruct = sizeof fileInfo_;
        fileInfo_.pcwszFilePath = path.c_str();
        fileInfo_.hFile = file;
        data_.cbStruct = sizeof data_;
        data_.dwUIChoice = WTD_UI_NONE;
        // Offline by design: no revocation check and no URL retrieval (chain
        // parts, CRLs) beyond the local cache, which could stall or reach
        // the network.
        data_.fdwRevocationChecks = WTD_REVOKE_NONE;
        data_.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL | WTD_REVOCATION_CHECK_NONE;
        data_.dwUnionChoice = WTD_CHOICE_FILE;
        data_.pFile = &fileInfo_;
        data_.dwStateAction = WTD_STATEACTION_VERIFY;
        result_ = verify_(static_cast<HWND>(INVALID_HANDLE_VALUE), &action_, &data_);
    }
    ~TrustVerification() {
        data_.dwStateAction = WTD_STATEACTION_CLOSE;
        verify_(static_cast<HWND>(INVALID_HANDLE_VALUE), &action_, &data_);
    }
    TrustVerification(const TrustVerification&) = delete;
    TrustVerification& operator=(const TrustVerification&) = delete;

    uint32_t result() const { return static_cast<uint32_t>(result_); }
    HANDLE state() const { return data_.hWVTStateData; }

private:
    WinVerifyTrustFunction verify_;
    GUID action_ = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_FILE_INFO fileInfo_{};
    WINTRUST_DATA data_{};
    LONG result_ = -1;
};

struct SignerCheck {
    uint32_t result = static_cast<uint32_t>(-1);
    std::string thumbprint;  // raw SHA-256; read only for an intact signature
};

// verify null: the system's WinVerifyTrust.
SignerCheck CheckSigner(HANDLE file, const std::wstring& path, WinVerifyTrustFunction verify) {
    SignerCheck check;
    if (file == nullptr || file == INVALID_HANDLE_VALUE) return check;
    // The caller may have read the file (its digest) through the same handle.
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return check;
    // Not known DLLs: loaded by full path from the system folder.
    const UniqueModule wintrust(LoadSystemLibrary(L"wintrust.dll"));
    const UniqueModule crypt32(LoadSystemLibrary(L"crypt32.dll"));
    if (!verify) verify = ProcAddress<WinVerifyTrustFunction>(wintrust.get(), "WinVerifyTrust");
    const auto provData = ProcAddress<ProvDataFromStateDataFn>(wintrust.get(), "WTHelperProvDataFromStateData");
    const auto provSigner = ProcAddress<ProvSignerFromChainFn>(wintrust.get(), "WTHelperGetProvSignerFromChain");
    const auto hashCertificate = ProcAddress<CryptHashCertificateFn>(crypt32.get(), "CryptHashCertificate");
    if (!verify || !provData || !provSigner || !hashCertificate) return check;

    TrustVerification verification(verify, file, path);
    check.result = verification.result();
    if (!SignatureIntact(check.result)) return check;
    // The primary signer; its chain starts with its own certificate.
    CRYPT_PROVIDER_DATA* data = provData(verification.state());
    CRYPT_PROVIDER_SGNR* signer = data ? provSigner(data, 0, FALSE, 0) : nullptr;
    if (!signer || signer->csCertChain == 0 || !signer->pasCertChain) return check;
    const CERT_CONTEXT* certificate = signer->pasCertChain[0].pCert;
    if (!certificate || !certificate->pbCertEncoded) return check;

    BYTE digest[32];
    DWORD size = sizeof digest;
    if (hashCertificate(0, CALG_SHA_256, 0, certificate->pbCertEncoded, certificate->cbCertEncoded, digest,
                        &size) &&
        size == sizeof digest) {
        check.thumbprint.assign(reinterpret_cast<const char*>(digest), size);
    }
    return check;
}

}  // namespace

std::string SignerThumbprint(HANDLE file, const std::wstring& path) {
    return CheckSigner(file, path, nullptr).thumbprint;
}

bool HasPinnedSignature(HANDLE file, const std::wstring& path, const std::string& thumbprints,
                        WinVerifyTrustFunction verify) {
    // Nothing pinned: no signature is good enough, and none is read.
    if (thumbprints.find_first_not_of(";, \t\r\n") == std::string::npos) return false;
    const SignerCheck check = CheckSigner(file, path, verify);
    return PinnedSignatureAccepted(check.result, ThumbprintListed(thumbprints, check.thumbprint));
}

bool HasPinnedSignature(HANDLE file, const std::wstring& path, const std::string& thumbprints) {
    return HasPinnedSignature(file, path, thumbprints, nullptr);
}

bool HasPinnedSignature(HANDLE file, const std::wstring& path) {
    return HasPinnedSignature(file, path, PinnedSignerThumbprints());
}
