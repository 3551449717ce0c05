// The list of pinned signer thumbprints, as the build writes it. No Win32
// here: built natively too.
#pragma once

#include <cstdint>
#include <string>

// LowerHex, which callers of the list use for the digests they compare.
#include "platform/strings.h"

// True when digest (the raw 32 SHA-256 bytes of a certificate's DER) is one
// of the hex thumbprints in list. Entries are separated by ';', ',' or
// blanks, in upper or lower case. An empty list, a digest that is not 32
// bytes or an entry that is not 64 hex digits never matches.
bool ThumbprintListed(const std::string& list, const std::string& digest);

// WinVerifyTrust results the pin rule names (HRESULTs as unsigned values).
namespace trust_result {
constexpr uint32_t kTrusted = 0;
constexpr uint32_t kNoSignature = 0x800B0100;   // TRUST_E_NOSIGNATURE
constexpr uint32_t kBadDigest = 0x80096010;     // TRUST_E_BAD_DIGEST
constexpr uint32_t kUntrustedRoot = 0x800B0109;  // CERT_E_UNTRUSTEDROOT
constexpr uint32_t kChaining = 0x800B010A;       // CERT_E_CHAINING
}  // namespace trust_result

// True when WinVerifyTrust has checked the file's digest and signature,
// whatever it then found about the signer's chain: the result is 0, or the
// chain ends in a root this machine does not trust or cannot be built (a
// self-signed certificate; an offline machine whose roots come by automatic
// root update). Only then is the primary signer's certificate worth reading.
bool SignatureIntact(uint32_t result);

// Whether a signature counts: the primary signer's certificate must be
// pinned, and then the pin stands in for the chain, so an intact signature
// is enough. An unpinned signer never counts, trusted chain or not.
bool PinnedSignatureAccepted(uint32_t result, bool signerPinned);
