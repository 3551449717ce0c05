// The space a package needs on the install folder's volume.
#pragma once

#include <cstdint>

#include "package/package_answer.h"
#include "package/pkg_info.h"

// The package's unpacked size; its default while the answer has not come,
// or without a record.
inline int64_t RequiredInstallSpace(IPkgInfo* pkg) { return pkg ? pkg->GetOriginSize() : kDefaultOriginSize; }
