#include "platform/file_digest.h"

#include <windows.h>
#include <wincrypt.h>

#include "platform/read_open_file.h"
#include "platform/strings.h"
#include "platform/unique_handle.h"

namespace {

// The platform's MD5 through CryptoAPI, which every supported Windows has.
class Md5 {
public:
    Md5() {
        if (CryptAcquireContextW(&provider_, nullptr, nullptr, PROV_RSA_FULL,
                                 CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) {
            if (!CryptCreateHash(provider_, CALG_MD5, 0, 0, &hash_)) hash_ = 0;
        }
    }
    ~Md5() {
        if (hash_) CryptDestroyHash(hash_);
        if (provider_) CryptReleaseContext(provider_, 0);
    }
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    bool ok() const { return hash_ != 0; }
    bool Update(const unsigned char* data, DWORD size) {
        return CryptHashData(hash_, data, size, 0) != FALSE;
    }
    bool Final(unsigned char digest[16]) {
        DWORD size = 16;
        return CryptGetHashParam(hash_, HP_HASHVAL, digest, &size, 0) && size == 16;
    }

private:
    HCRYPTPROV provider_ = 0;
    HCRYPTHASH hash_ = 0;
};

}  // namespace

std::string FileMd5HexOfHandle(void* file) {
    Md5 md5;
    if (!md5.ok()) return {};
    if (ReadOpenFileFromStart(file, [&md5](const unsigned char* bytes, unsigned long count) {
            return md5.Update(bytes, count);
        }) <= 0) {
        return {};
    }
    unsigned char digest[16];
    if (!md5.Final(digest)) return {};
    return LowerHex(std::string(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string FileMd5Hex(const std::wstring& path) {
    // Shared as a C runtime open would share it; a folder does not open.
    // The length is 64-bit: setup programs of 2 GiB and more have a digest too.
    UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return {};
    return FileMd5HexOfHandle(file.get());
}
