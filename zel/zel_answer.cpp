#include "zel/zel_answer.h"

#include <wincrypt.h>

#include <algorithm>
#include <cstring>

#include "platform/sha256.h"
#include "zel/seal.h"
#include "zel/text.h"

namespace zel {

namespace {

constexpr NTSTATUS kStatusSuccess = 0;
constexpr unsigned char kAnswerVersion = 0x01;

// The modulus and exponent of a DER SubjectPublicKeyInfo, big-endian, as
// bcrypt wants them (CryptoAPI decodes them little-endian).
bool DecodeRsaPublicKey(const std::string& der, std::string* blob) {
    CERT_PUBLIC_KEY_INFO* info = nullptr;
    DWORD infoSize = 0;
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO,
                             reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()),
                             CRYPT_DECODE_ALLOC_FLAG, nullptr, &info, &infoSize)) {
        return false;
    }
    bool ok = false;
    BYTE* csp = nullptr;
    DWORD cspSize = 0;
    if (std::strcmp(info->Algorithm.pszObjId, szOID_RSA_RSA) == 0 &&
        CryptDecodeObjectEx(X509_ASN_ENCODING, RSA_CSP_PUBLICKEYBLOB, info->PublicKey.pbData,
                            info->PublicKey.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &csp, &cspSize) &&
        cspSize >= sizeof(PUBLICKEYSTRUC) + sizeof(RSAPUBKEY)) {
        const auto* rsa = reinterpret_cast<const RSAPUBKEY*>(csp + sizeof(PUBLICKEYSTRUC));
        const DWORD modulusSize = rsa->bitlen / 8;
        if (rsa->bitlen >= 2048 && rsa->bitlen % 8 == 0 &&
            cspSize >= sizeof(PUBLICKEYSTRUC) + sizeof(RSAPUBKEY) + modulusSize) {
            std::string exponent;
            for (DWORD e = rsa->pubexp; e != 0; e >>= 8) exponent.insert(exponent.begin(), static_cast<char>(e & 0xFF));
            std::string modulus(reinterpret_cast<const char*>(csp + sizeof(PUBLICKEYSTRUC) + sizeof(RSAPUBKEY)),
                                modulusSize);
            std::reverse(modulus.begin(), modulus.end());
            BCRYPT_RSAKEY_BLOB header{};
            header.Magic = BCRYPT_RSAPUBLIC_MAGIC;
            header.BitLength = rsa->bitlen;
            header.cbPublicExp = static_cast<ULONG>(exponent.size());
            header.cbModulus = modulusSize;
            *blob = std::string(reinterpret_cast<const char*>(&header), sizeof header) + exponent + modulus;
            ok = !exponent.empty();
        }
    }
    if (csp) LocalFree(csp);
    LocalFree(info);
    return ok;
}

}  // namespace

const char kAnswerContext[] = "zel-answer-v1";

std::string SignedAnswerMessage(const std::string& challenge, const std::string& requestDigest,
                                const std::string& payload) {
    return std::string(kAnswerContext) + std::string(1, '\0') + challenge + requestDigest + payload;
}

bool SplitSignedAnswer(const std::string& opened, std::string* challenge, std::string* signature,
                       std::string* payload) {
    const size_t head = 1 + kChallengeSize + 2;
    if (opened.size() < head || static_cast<unsigned char>(opened[0]) != kAnswerVersion) return false;
    const size_t signatureSize = (static_cast<unsigned char>(opened[1 + kChallengeSize]) << 8) |
                                 static_cast<unsigned char>(opened[2 + kChallengeSize]);
    if (signatureSize == 0 || opened.size() - head < signatureSize) return false;
    *challenge = opened.substr(1, kChallengeSize);
    *signature = opened.substr(head, signatureSize);
    *payload = opened.substr(head + signatureSize);
    return true;
}

AnswerKey::~AnswerKey() { Reset(); }

void AnswerKey::Reset() {
    if (key_) BCryptDestroyKey(key_);
    if (algorithm_) BCryptCloseAlgorithmProvider(algorithm_, 0);
    key_ = nullptr;
    algorithm_ = nullptr;
}

bool AnswerKey::Load(const std::string& base64Spki) {
    Reset();
    std::string der, blob;
    if (!Base64Decode(base64Spki, &der) || der.empty() || !DecodeRsaPublicKey(der, &blob)) return false;
    if (BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_RSA_ALGORITHM, nullptr, 0) != kStatusSuccess) {
        algorithm_ = nullptr;
        return false;
    }
    if (BCryptImportKeyPair(algorithm_, nullptr, BCRYPT_RSAPUBLIC_BLOB, &key_,
                            reinterpret_cast<PUCHAR>(&blob[0]), static_cast<ULONG>(blob.size()),
                            0) != kStatusSuccess) {
        key_ = nullptr;
        Reset();
        return false;
    }
    return true;
}

bool AnswerKey::Verify(const std::string& message, const std::string& signature) const {
    if (!key_ || signature.empty()) return false;
    std::string digest = Sha256Of(message);
    if (digest.empty()) return false;
    BCRYPT_PKCS1_PADDING_INFO padding{BCRYPT_SHA256_ALGORITHM};
    return BCryptVerifySignature(key_, &padding, reinterpret_cast<PUCHAR>(&digest[0]),
                                 static_cast<ULONG>(digest.size()),
                                 reinterpret_cast<PUCHAR>(const_cast<char*>(signature.data())),
                                 static_cast<ULONG>(signature.size()), BCRYPT_PAD_PKCS1) == kStatusSuccess;
}

bool Challenges::Issue(const std::string& body, std::string* challenge) {
    Issued entry;
    if (!RandomBytes(kChallengeSize, &entry.challenge)) return false;
    entry.requestDigest = Sha256Of(body);
    if (entry.requestDigest.empty()) return false;
    if (issued_.size() == kKept) issued_.erase(issued_.begin());
    issued_.push_back(entry);
    *challenge = entry.challenge;
    return true;
}

bool Challenges::Take(const std::string& challenge, std::string* requestDigest) {
    for (auto it = issued_.begin(); it != issued_.end(); ++it) {
        if (it->challenge == challenge) {
            *requestDigest = it->requestDigest;
            issued_.erase(it);
            return true;
        }
    }
    return false;
}

bool OpenSignedAnswer(const AnswerKey& key, Challenges& challenges, const std::string& opened,
                      std::string* payload) {
    payload->clear();
    std::string challenge, signature, body;
    if (!key.loaded() || !SplitSignedAnswer(opened, &challenge, &signature, &body)) return false;
    // Peek first: a forged answer must not use up the challenge of the
    // request whose real answer may still come.
    Challenges probe = challenges;
    std::string requestDigest;
    if (!probe.Take(challenge, &requestDigest) ||
        !key.Verify(SignedAnswerMessage(challenge, requestDigest, body), signature)) {
        return false;
    }
    challenges = probe;
    *payload = body;
    return true;
}

}  // namespace zel
