#include "platform/file_digest.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <memory>

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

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

std::string HexOf(const unsigned char digest[16]) {
    char text[33];
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return std::string(text, 32);
}

}  // namespace

std::string FileMd5HexOfHandle(void* file) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0) return {};
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return {};
    Md5 md5;
    if (!md5.ok()) return {};
    unsigned char buffer[64 * 1024];
    int64_t remaining = size.QuadPart;
    while (remaining > 0) {
        const DWORD want = remaining < static_cast<int64_t>(sizeof buffer) ? static_cast<DWORD>(remaining)
                                                                           : static_cast<DWORD>(sizeof buffer);
        DWORD got = 0;
        if (!ReadFile(file, buffer, want, &got, nullptr) || got == 0) return {};
        if (!md5.Update(buffer, got)) return {};
        remaining -= got;
    }
    unsigned char digest[16];
    if (!md5.Final(digest)) return {};
    return HexOf(digest);
}

std::string FileMd5Hex(const std::wstring& path) {
    std::unique_ptr<FILE, FileCloser> file(_wfopen(path.c_str(), L"rb"));
    if (!file) return {};
    // The length is 64-bit: setup programs of 2 GiB and more have a digest too.
    if (_fseeki64(file.get(), 0, SEEK_END) != 0) return {};
    const int64_t length = _ftelli64(file.get());
    if (length <= 0 || _fseeki64(file.get(), 0, SEEK_SET) != 0) return {};

    Md5 md5;
    if (!md5.ok()) return {};
    unsigned char buffer[4096];
    int64_t remaining = length;
    while (remaining > 0) {
        const size_t want = remaining < static_cast<int64_t>(sizeof buffer)
                                ? static_cast<size_t>(remaining)
                                : sizeof buffer;
        const size_t got = std::fread(buffer, 1, want, file.get());
        if (got == 0) return {};  // shorter than its length: no digest
        if (!md5.Update(buffer, static_cast<DWORD>(got))) return {};
        remaining -= static_cast<int64_t>(got);
    }
    unsigned char digest[16];
    if (!md5.Final(digest)) return {};
    return HexOf(digest);
}
