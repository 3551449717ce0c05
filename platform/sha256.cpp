#include "platform/sha256.h"

#include "platform/read_open_file.h"

CSha256::CSha256() {
    if (BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0 ||
        BCryptCreateHash(algorithm_, &hash_, nullptr, 0, nullptr, 0, 0) != 0) {
        failed_ = true;
    }
}

CSha256::~CSha256() {
    if (hash_) BCryptDestroyHash(hash_);
    if (algorithm_) BCryptCloseAlgorithmProvider(algorithm_, 0);
}

bool CSha256::Add(const void* bytes, size_t count) {
    if (failed_) return false;
    if (count && BCryptHashData(hash_, static_cast<PUCHAR>(const_cast<void*>(bytes)),
                                static_cast<ULONG>(count), 0) != 0) {
        failed_ = true;
    }
    return !failed_;
}

std::string CSha256::Finish() {
    if (failed_) return {};
    std::string digest(32, '\0');
    failed_ = true;  // one digest per object
    if (BCryptFinishHash(hash_, reinterpret_cast<PUCHAR>(&digest[0]), 32, 0) != 0) return {};
    return digest;
}

std::string Sha256Of(const std::string& bytes) {
    CSha256 sha;
    sha.Add(bytes.data(), bytes.size());
    return sha.Finish();
}

std::string Sha256OfOpenFile(HANDLE file) {
    CSha256 sha;
    if (ReadOpenFileFromStart(file, [&sha](const unsigned char* bytes, unsigned long count) {
            return sha.Add(bytes, count);
        }) < 0) {
        return {};
    }
    return sha.Finish();
}
