// Security descriptors built from SDDL, for the objects the elevated
// installer makes where other processes reach them.
#pragma once

#include <windows.h>

class SddlSecurity {
public:
    explicit SddlSecurity(const wchar_t* sddl);
    ~SddlSecurity();
    SddlSecurity(const SddlSecurity&) = delete;
    SddlSecurity& operator=(const SddlSecurity&) = delete;

    bool valid() const { return descriptor_ != nullptr; }
    PSECURITY_DESCRIPTOR descriptor() const { return descriptor_; }
    // For the Create* calls; null when the descriptor could not be built.
    SECURITY_ATTRIBUTES* attributes() { return valid() ? &attributes_ : nullptr; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

// The mutexes the elevated installer's Zel.dll shares with a Zel.exe that
// may run without elevation: authenticated users may wait on and release
// them (SYNCHRONIZE | MUTEX_MODIFY_STATE), Administrators and SYSTEM have
// full control, and the medium integrity label with no-write-up lets a
// medium-integrity process modify them (an elevated creator's default
// label, high, would refuse it).
class SharedMutexSecurity : public SddlSecurity {
public:
    SharedMutexSecurity();
};

// What a process asks for when it creates or opens such a mutex: no more
// than the descriptor grants to every sharer (CreateMutexW asks for
// MUTEX_ALL_ACCESS and fails on a mutex another user made).
constexpr DWORD kSharedMutexAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE;

// CreateMutexExW with that descriptor and access, not owned; null on failure.
HANDLE CreateSharedMutex(const wchar_t* name);
