#include "zel/seal.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdint>
#include <cstring>

#include <json/json.h>

#include "platform/encoding.h"
#include "platform/sha256.h"
#include "platform/strings.h"
#include "zel/json_line.h"
#include "zel/text.h"

namespace zel {

namespace {

constexpr NTSTATUS kStatusSuccess = 0;

class BcryptAlgorithm {
public:
    explicit BcryptAlgorithm(const wchar_t* id) {
        if (BCryptOpenAlgorithmProvider(&handle_, id, nullptr, 0) != kStatusSuccess) handle_ = nullptr;
    }
    ~BcryptAlgorithm() {
        if (handle_) BCryptCloseAlgorithmProvider(handle_, 0);
    }
    BcryptAlgorithm(const BcryptAlgorithm&) = delete;
    BcryptAlgorithm& operator=(const BcryptAlgorithm&) = delete;
    BCRYPT_ALG_HANDLE get() const { return handle_; }

private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};

class BcryptKey {
public:
    BcryptKey() = default;
    ~BcryptKey() {
        if (handle_) BCryptDestroyKey(handle_);
    }
    BcryptKey(const BcryptKey&) = delete;
    BcryptKey& operator=(const BcryptKey&) = delete;
    BCRYPT_KEY_HANDLE* out() { return &handle_; }
    BCRYPT_KEY_HANDLE get() const { return handle_; }

private:
    BCRYPT_KEY_HANDLE handle_ = nullptr;
};

constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr unsigned char kSealVersion = 0x01;

// A text with its length in front (4 bytes, big-endian), so that joined
// texts tell where each one ends.
std::string LengthPrefixed(const std::string& text) {
    const uint32_t n = static_cast<uint32_t>(text.size());
    const char length[4] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                            static_cast<char>(n)};
    return std::string(length, 4) + text;
}

// The GCM key of an application: SHA-256 of its id and key, each with its
// length, so that no two (id, key) pairs share a key.
bool SealKey(const std::string& appId, const std::string& appKey, BCRYPT_ALG_HANDLE aes,
             BcryptKey* key) {
    if (appId.empty() || appKey.empty()) return false;
    std::string digest = Sha256Of("zel-seal-v1" + LengthPrefixed(appId) + LengthPrefixed(appKey));
    if (digest.empty()) return false;
    return BCryptGenerateSymmetricKey(aes, key->out(), nullptr, 0,
                                      reinterpret_cast<PUCHAR>(&digest[0]),
                                      static_cast<ULONG>(digest.size()), 0) == kStatusSuccess;
}

bool OpenGcm(BcryptAlgorithm& aes) {
    if (!aes.get()) return false;
    return BCryptSetProperty(aes.get(), BCRYPT_CHAINING_MODE,
                             reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM)),
                             sizeof(BCRYPT_CHAIN_MODE_GCM), 0) == kStatusSuccess;
}

void InitAuthInfo(BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO* info, std::string& nonce,
                  const char* direction, std::string& tag) {
    std::memset(info, 0, sizeof(*info));
    info->cbSize = sizeof(*info);
    info->dwInfoVersion = BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO_VERSION;
    info->pbNonce = reinterpret_cast<PUCHAR>(&nonce[0]);
    info->cbNonce = static_cast<ULONG>(nonce.size());
    info->pbAuthData = reinterpret_cast<PUCHAR>(const_cast<char*>(direction));
    info->cbAuthData = static_cast<ULONG>(std::strlen(direction));
    info->pbTag = reinterpret_cast<PUCHAR>(&tag[0]);
    info->cbTag = static_cast<ULONG>(tag.size());
}

}  // namespace

bool RandomBytes(size_t count, std::string* bytes) {
    bytes->assign(count, '\0');
    return count == 0 || BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&(*bytes)[0]),
                                         static_cast<ULONG>(count),
                                         BCRYPT_USE_SYSTEM_PREFERRED_RNG) == kStatusSuccess;
}

const char kRequestDirection[] = "zel-seal-v1 request";
const char kResponseDirection[] = "zel-seal-v1 response";

bool SealText(const std::string& appId, const std::string& appKey, const char* direction,
              const std::string& plain, std::string* sealed) {
    BcryptAlgorithm aes(BCRYPT_AES_ALGORITHM);
    BcryptKey key;
    if (!OpenGcm(aes) || !SealKey(appId, appKey, aes.get(), &key)) return false;
    std::string nonce;
    if (!RandomBytes(kNonceSize, &nonce)) return false;
    std::string tag(kTagSize, '\0');
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
    InitAuthInfo(&info, nonce, direction, tag);
    // GCM wants a buffer even for an empty text.
    std::string input = plain.empty() ? std::string(1, '\0') : plain;
    std::string cipher(input.size(), '\0');
    ULONG written = 0;
    if (BCryptEncrypt(key.get(), reinterpret_cast<PUCHAR>(&input[0]), static_cast<ULONG>(plain.size()),
                      &info, nullptr, 0, reinterpret_cast<PUCHAR>(&cipher[0]),
                      static_cast<ULONG>(cipher.size()), &written, 0) != kStatusSuccess ||
        written != plain.size()) {
        return false;
    }
    cipher.resize(plain.size());
    *sealed = Base64Encode(std::string(1, static_cast<char>(kSealVersion)) + nonce + cipher + tag);
    return true;
}

bool OpenText(const std::string& appId, const std::string& appKey, const char* direction,
              const std::string& sealed, std::string* plain) {
    plain->clear();
    std::string raw;
    if (!Base64Decode(sealed, &raw) || raw.size() < 1 + kNonceSize + kTagSize ||
        static_cast<unsigned char>(raw[0]) != kSealVersion) {
        return false;
    }
    BcryptAlgorithm aes(BCRYPT_AES_ALGORITHM);
    BcryptKey key;
    if (!OpenGcm(aes) || !SealKey(appId, appKey, aes.get(), &key)) return false;
    std::string nonce = raw.substr(1, kNonceSize);
    std::string tag = raw.substr(raw.size() - kTagSize);
    std::string cipher = raw.substr(1 + kNonceSize, raw.size() - 1 - kNonceSize - kTagSize);
    const size_t length = cipher.size();
    if (cipher.empty()) cipher.push_back('\0');
    std::string output(cipher.size(), '\0');
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
    InitAuthInfo(&info, nonce, direction, tag);
    ULONG written = 0;
    if (BCryptDecrypt(key.get(), reinterpret_cast<PUCHAR>(&cipher[0]), static_cast<ULONG>(length), &info,
                      nullptr, 0, reinterpret_cast<PUCHAR>(&output[0]), static_cast<ULONG>(output.size()),
                      &written, 0) != kStatusSuccess ||
        written != length) {
        return false;
    }
    output.resize(length);
    *plain = output;
    return true;
}

bool BuildSealedRequest(const std::string& appId, const std::string& appKey,
                        const std::string& urlVersion, const std::string& apiPath,
                        const std::string& body, const std::string& challenge, std::string* request) {
    if (apiPath.empty() || apiPath[0] != '/') return false;
    for (char c : urlVersion + apiPath) {
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;  // no room to split the line
    }
    std::string sealed;
    if (!SealText(appId, appKey, kRequestDirection, body, &sealed)) return false;
    Json::Value envelope(Json::objectValue);
    envelope["app_id"] = IsValidUtf8(appId) ? appId : std::string();
    envelope["challenge"] = LowerHex(challenge);
    envelope["data"] = sealed;
    const std::string content = CompactJson(envelope);
    *request = "POST " + urlVersion + apiPath + " HTTP/1.0\r\n"
               "Content-Type: application/json\r\n"
               "Content-Length: " + std::to_string(content.size()) + "\r\n"
               "Connection: close\r\n"
               "\r\n" + content;
    return true;
}

}  // namespace zel
