#include "platform/signer_pins.h"

// BRISOL_SIGNER_PINS is set by the build (cmake/CodeSigning.cmake).
const char* PinnedSignerThumbprints() { return BRISOL_SIGNER_PINS; }
