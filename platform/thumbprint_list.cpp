#include "platform/thumbprint_list.h"

#include <cctype>

#include "platform/strings.h"

namespace {

constexpr size_t kSha256Size = 32;

std::string Lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

bool ThumbprintListed(const std::string& list, const std::string& digest) {
    if (digest.size() != kSha256Size) return false;
    const std::string wanted = LowerHex(digest);
    for (const std::string& entry : SplitNarrow(list, ";, \t\r\n")) {
        // wanted holds only hex digits, so equality also rejects malformed entries.
        if (Lowered(entry) == wanted) return true;
    }
    return false;
}

bool SignatureIntact(uint32_t result) {
    return result == trust_result::kTrusted || result == trust_result::kUntrustedRoot ||
           result == trust_result::kChaining;
}

bool PinnedSignatureAccepted(uint32_t result, bool signerPinned) {
    return signerPinned && SignatureIntact(result);
}
