#include "platform/security_descriptor.h"

#include <sddl.h>

namespace {

// 0x00100001: SYNCHRONIZE | MUTEX_MODIFY_STATE. ML;;NW;;;ME: the medium
// mandatory label, no write up.
const wchar_t kSharedMutexSddl[] = L"D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00100001;;;AU)S:(ML;;NW;;;ME)";

}  // namespace

SddlSecurity::SddlSecurity(const wchar_t* sddl) {
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor_, nullptr)) {
        descriptor_ = nullptr;
        return;
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;
}

SddlSecurity::~SddlSecurity() {
    if (descriptor_) LocalFree(descriptor_);
}

SharedMutexSecurity::SharedMutexSecurity() : SddlSecurity(kSharedMutexSddl) {}

HANDLE CreateSharedMutex(const wchar_t* name) {
    SharedMutexSecurity security;
    // Without the descriptor the mutex would get the creator's default,
    // which a non-elevated sharer cannot open.
    if (!security.valid()) return nullptr;
    return CreateMutexExW(security.attributes(), name, 0, kSharedMutexAccess);
}
