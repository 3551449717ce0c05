// Trusts the build's test root CA in this Wine prefix only: adds the DER
// certificate named on the command line to the local machine's Root store
// (CertAddEncodedCertificateToStore; a stored certificate lasts across
// sessions of the prefix). The test harness runs it at the start of each
// session; adding it again replaces it. Exit code 0 when it is in the store.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    HANDLE file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    std::vector<BYTE> der(GetFileSize(file, nullptr));
    DWORD read = 0;
    const BOOL ok = ReadFile(file, der.data(), static_cast<DWORD>(der.size()), &read, nullptr);
    CloseHandle(file);
    if (!ok || read != der.size() || der.empty()) return 3;
    // The machine's store: on Windows a current user's Root store asks the
    // user before it takes a certificate.
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (store == nullptr) return 4;
    const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), read,
                                                        CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(store, 0);
    if (!added) {
        std::fprintf(stderr, "trust_test_root: error 0x%08lx\n", GetLastError());
        return 5;
    }
    return 0;
}
