#include "platform/thread.h"

#include <process.h>

#include "platform/failure_reason.h"

CBrisolBasedThread::CBrisolBasedThread() {
    // The C runtime's routine sets up its per-thread data.
    threadHandle_ = reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, 0, &CBrisolBasedThread::ThreadProc, this, CREATE_SUSPENDED, nullptr));
}

CBrisolBasedThread::~CBrisolBasedThread() { Join(); }

void CBrisolBasedThread::Start() {
    if (threadHandle_ == nullptr) return;
    suspended_ = false;
    ResumeThread(threadHandle_);
}

void CBrisolBasedThread::Join() {
    if (threadHandle_ == nullptr) return;
    if (suspended_) ResumeThread(threadHandle_);
    WaitForSingleObject(threadHandle_, INFINITE);
    CloseHandle(threadHandle_);
    threadHandle_ = nullptr;
}

bool CBrisolBasedThread::JoinFor(DWORD milliseconds) {
    if (threadHandle_ == nullptr) return true;
    if (suspended_) ResumeThread(threadHandle_);
    if (WaitForSingleObject(threadHandle_, milliseconds) != WAIT_OBJECT_0) return false;
    CloseHandle(threadHandle_);
    threadHandle_ = nullptr;
    return true;
}

unsigned __stdcall CBrisolBasedThread::ThreadProc(void* self) {
    auto* thread = static_cast<CBrisolBasedThread*>(self);
    int code = -1;
    if (!thread->suspended_) {
        // No exception may unwind into the system's thread start frame.
        try {
            code = thread->Run();
        } catch (...) {
            LogCurrentFailure("worker thread");
            code = -1;
        }
    }
    _endthreadex(static_cast<unsigned>(code));
    return static_cast<unsigned>(code);
}
