// Signed package answers. The package server signs each answer with its
// RSA private key (which never leaves the server) over the challenge of
// the request it answers and that request's body; the library checks the
// signature with the public key it was given and accepts an answer only
// for a request it built and has not seen answered yet.
#pragma once

#include <windows.h>
#include <bcrypt.h>

#include <string>
#include <vector>

namespace zel {

constexpr size_t kChallengeSize = 16;
extern const char kAnswerContext[];  // "zel-answer-v1"

// The bytes the server signs: context || 0x00 || challenge || SHA-256 of
// the plain request body || payload.
std::string SignedAnswerMessage(const std::string& challenge, const std::string& requestDigest,
                                const std::string& payload);

// An opened answer is 0x01 || challenge (16) || signature length (2 bytes,
// big-endian) || signature || payload. False when it is not that shape.
bool SplitSignedAnswer(const std::string& opened, std::string* challenge, std::string* signature,
                       std::string* payload);

// An RSA public key from Base64 of its DER SubjectPublicKeyInfo, checking
// RSASSA-PKCS1-v1_5 signatures with SHA-256.
class AnswerKey {
public:
    AnswerKey() = default;
    ~AnswerKey();
    AnswerKey(const AnswerKey&) = delete;
    AnswerKey& operator=(const AnswerKey&) = delete;

    // Replaces the key; false (and no key) when the text is not an RSA key.
    bool Load(const std::string& base64Spki);
    bool loaded() const { return key_ != nullptr; }
    bool Verify(const std::string& message, const std::string& signature) const;

private:
    void Reset();
    BCRYPT_ALG_HANDLE algorithm_ = nullptr;
    BCRYPT_KEY_HANDLE key_ = nullptr;
};

// The requests built and not yet answered: each answer is accepted once,
// and only for one of them. The oldest are forgotten past a few.
class Challenges {
public:
    // A fresh random challenge for a request with this plain body.
    bool Issue(const std::string& body, std::string* challenge);
    // True once for the challenge of an issued request; its body digest.
    bool Take(const std::string& challenge, std::string* requestDigest);

private:
    struct Issued {
        std::string challenge;
        std::string requestDigest;
    };
    static constexpr size_t kKept = 8;
    std::vector<Issued> issued_;
};

// Opens what the server sent (already unsealed): the payload, when its
// challenge is one issued, not yet taken, and the signature is good.
bool OpenSignedAnswer(const AnswerKey& key, Challenges& challenges, const std::string& opened,
                      std::string* payload);

}  // namespace zel
