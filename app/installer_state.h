// The process-wide installer state, kept with the pages, the lowest floor
// that reads it (they report whether this run reinstalls).
#pragma once

#include "pages/installer_state.h"
