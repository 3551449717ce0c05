// The message seal of the package exchange, and the request that carries it.
#pragma once

#include <cstddef>
#include <string>

namespace zel {

bool RandomBytes(size_t count, std::string* bytes);

// The seal: AES-256-GCM under SHA-256("zel-seal-v1" || length || appId ||
// length || appKey) (lengths as 4 bytes, big-endian),
// a 12-byte random nonce per message, the direction text as associated
// data, and Base64 of 0x01 || nonce || ciphertext || tag as the sealed text.
extern const char kRequestDirection[];   // client to server
extern const char kResponseDirection[];  // server to client
bool SealText(const std::string& appId, const std::string& appKey, const char* direction,
              const std::string& plain, std::string* sealed);
// False for anything that does not open under this key and direction.
bool OpenText(const std::string& appId, const std::string& appKey, const char* direction,
              const std::string& sealed, std::string* plain);

// The package-service request: request line, headers and the JSON body
// {"app_id":..., "challenge":<hex of challenge>, "data":<sealed>}.
bool BuildSealedRequest(const std::string& appId, const std::string& appKey,
                        const std::string& urlVersion, const std::string& apiPath,
                        const std::string& body, const std::string& challenge, std::string* request);

}  // namespace zel
