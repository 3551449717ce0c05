// SHA-256 through bcrypt, incrementally.
#pragma once

#include <windows.h>
#include <bcrypt.h>

#include <string>

class CSha256 {
public:
    CSha256();
    ~CSha256();
    CSha256(const CSha256&) = delete;
    CSha256& operator=(const CSha256&) = delete;
    bool Add(const void* bytes, size_t count);
    // The 32-byte digest; empty after any failure.
    std::string Finish();

private:
    BCRYPT_ALG_HANDLE algorithm_ = nullptr;
    BCRYPT_HASH_HANDLE hash_ = nullptr;
    bool failed_ = false;
};

// The 32-byte digest of bytes; empty when the system cannot hash.
std::string Sha256Of(const std::string& bytes);

// Digest of an open file from its start; empty on a read failure.
std::string Sha256OfOpenFile(HANDLE file);
