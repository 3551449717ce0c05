// The signers whose setup programs run without a package MD5: hex SHA-256
// thumbprints, separated by ';'. Not part of the brisol library: every
// program links one list. The installer that ships links
// brisol_signer_pins (the product's signers only); test programs and the
// installer's test variant link brisol_signer_pins_test, which adds the
// certificate made into the build tree.
#pragma once

const char* PinnedSignerThumbprints();
