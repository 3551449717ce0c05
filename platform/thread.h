// Base of every worker thread. The thread is created suspended by the base
// constructor and resumed by Start(), the last step of the derived
// constructor, so Run() never sees a half-built object.
#pragma once

#include <windows.h>

#include <atomic>

class CBrisolBasedThread {
public:
    virtual ~CBrisolBasedThread();
    virtual int Run() = 0;

    CBrisolBasedThread(const CBrisolBasedThread&) = delete;
    CBrisolBasedThread& operator=(const CBrisolBasedThread&) = delete;

    HANDLE threadHandle() const { return threadHandle_; }

protected:
    CBrisolBasedThread();

    void Start();

    // Waits for the thread and closes its handle. A worker that was never
    // started is resumed only to end with exit code -1 without Run().
    // Derived destructors call this after setting their stop state, so Run()
    // has ended before the derived members go away.
    void Join();
    // Join with a time limit: true when the thread ended (its handle is then
    // closed), false when it is still running.
    bool JoinFor(DWORD milliseconds);

private:
    static unsigned __stdcall ThreadProc(void* self);

    std::atomic<bool> suspended_{true};
    HANDLE threadHandle_ = nullptr;
};
