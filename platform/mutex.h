// A process-local lock over an unnamed Win32 mutex. Recursive: the owning
// thread may lock again and must unlock as often.
#pragma once

#include <windows.h>

class CXMutex {
public:
    CXMutex() : handle_(CreateMutexW(nullptr, FALSE, nullptr)) {}
    virtual ~CXMutex() {
        if (handle_ != nullptr) CloseHandle(handle_);
        handle_ = nullptr;
    }

    CXMutex(const CXMutex&) = delete;
    CXMutex& operator=(const CXMutex&) = delete;

    // A mutex whose creation failed lets both pass at once.
    void Lock() {
        if (handle_ != nullptr) WaitForSingleObject(handle_, INFINITE);
    }
    // Lock within waitMs; false when another owner kept it that long.
    bool TryLock(DWORD waitMs) {
        if (handle_ == nullptr) return true;
        const DWORD result = WaitForSingleObject(handle_, waitMs);
        return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    }
    void Unlock() {
        if (handle_ != nullptr) ReleaseMutex(handle_);
    }

    HANDLE handle() const { return handle_; }

protected:
    // For tests of a mutex whose creation failed.
    explicit CXMutex(HANDLE handle) : handle_(handle) {}

private:
    HANDLE handle_;
};

class CXMutexLock {
public:
    explicit CXMutexLock(CXMutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
    ~CXMutexLock() { mutex_.Unlock(); }
    CXMutexLock(const CXMutexLock&) = delete;
    CXMutexLock& operator=(const CXMutexLock&) = delete;

private:
    CXMutex& mutex_;
};
