// The machine identifier: 32 hex digits of a hash of the machine GUID.
#pragma once

#include <string>

namespace zel {

std::string MachineId(int version, int variant);

}  // namespace zel
