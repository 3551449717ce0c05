// The list of pinned signer thumbprints, as the build writes it. No Win32
// here: built natively too.
#pragma once

#include <string>

// True when digest (the raw 32 SHA-256 bytes of a certificate's DER) is one
// of the hex thumbprints in list. Entries are separated by ';', ',' or
// blanks, in upper or lower case. An empty list, a digest that is not 32
// bytes or an entry that is not 64 hex digits never matches.
bool ThumbprintListed(const std::string& list, const std::string& digest);

// Lower-case hex of raw bytes.
std::string LowerHex(const std::string& bytes);
