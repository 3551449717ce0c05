// Crash dumps: an unhandled exception writes a minidump into the library's
// folder and hands its path to the program's callback.
#pragma once

#include "zel/zel_api.h"

namespace zel {

// Installs the crash filter; 0 when dumps can be written.
int EnableCrashReport(ZelCrashCallback callback, void* user);

}  // namespace zel
