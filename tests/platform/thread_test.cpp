#include "platform/mutex.h"
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A worker that keeps a duplicate of its thread handle, so the exit code
// can be read after the object is gone.
class ProbeThread : public CBrisolBasedThread {
public:
    ProbeThread(bool start, int result, bool throws = false) : result_(result), throws_(throws) {
        DuplicateHandle(GetCurrentProcess(), threadHandle(), GetCurrentProcess(), &observer_, 0,
                        FALSE, DUPLICATE_SAME_ACCESS);
        if (start) Start();
    }
    ~ProbeThread() override { Join(); }

    int Run() override {
        runThread_ = GetCurrentThreadId();
        ran_ = true;
        if (throws_) throw "worker failed";
        return result_;
    }

    HANDLE observer() const { return observer_; }
    bool ran() const { return ran_; }
    DWORD runThread() const { return runThread_; }

private:
    int result_;
    bool throws_;
    HANDLE observer_ = nullptr;
    std::atomic<bool> ran_{false};
    std::atomic<DWORD> runThread_{0};
};

DWORD ExitCodeAfterDestruction(std::unique_ptr<ProbeThread> thread) {
    HANDLE observer = thread->observer();
    thread.reset();
    DWORD code = 0;
    EXPECT_EQ(WaitForSingleObject(observer, 0), WAIT_OBJECT_0);  // ended, not left behind
    GetExitCodeThread(observer, &code);
    CloseHandle(observer);
    return code;
}

class FailedMutex : public CXMutex {
public:
    FailedMutex() : CXMutex(nullptr) {}
};

}  // namespace

TEST(BrisolBasedThread, AWorkerDestroyedBeforeItsStartEndsWithMinusOneWithoutRun) {
    auto thread = std::make_unique<ProbeThread>(false, 7);
    Sleep(50);  // a thread that was resumed too early would have run by now
    EXPECT_FALSE(thread->ran());
    EXPECT_EQ(ExitCodeAfterDestruction(std::move(thread)), static_cast<DWORD>(-1));
}

TEST(BrisolBasedThread, AStartedWorkerRunsOnItsOwnThreadAndEndsWithRunsResult) {
    auto thread = std::make_unique<ProbeThread>(true, 42);
    ASSERT_EQ(WaitForSingleObject(thread->observer(), 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(thread->ran());
    EXPECT_NE(thread->runThread(), GetCurrentThreadId());
    EXPECT_EQ(ExitCodeAfterDestruction(std::move(thread)), 42u);
}

TEST(BrisolBasedThread, AnExceptionInRunEndsTheThreadWithMinusOne) {
    auto thread = std::make_unique<ProbeThread>(true, 5, true);
    ASSERT_EQ(WaitForSingleObject(thread->observer(), 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(thread->ran());
    EXPECT_EQ(ExitCodeAfterDestruction(std::move(thread)), static_cast<DWORD>(-1));
}

TEST(XMutex, IsRecursiveForItsOwnerAndExcludesOthers) {
    CXMutex mutex;
    ASSERT_NE(mutex.handle(), nullptr);
    mutex.Lock();
    mutex.Lock();
    auto otherCanTake = [&] {
        bool taken = false;
        std::thread other([&] {
            const DWORD r = WaitForSingleObject(mutex.handle(), 0);
            taken = (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED);
            if (taken) ReleaseMutex(mutex.handle());
        });
        other.join();
        return taken;
    };
    EXPECT_FALSE(otherCanTake());
    mutex.Unlock();
    EXPECT_FALSE(otherCanTake());  // still held once
    mutex.Unlock();
    EXPECT_TRUE(otherCanTake());
}

TEST(XMutex, SerialisesReadModifyWriteAcrossThreads) {
    CXMutex mutex;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                CXMutexLock lock(mutex);
                const int seen = counter;
                if (i % 64 == 0) Sleep(0);  // invite a switch inside the section
                counter = seen + 1;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 8000);
}

TEST(XMutex, AMutexWhoseCreationFailedLetsEveryLockPass) {
    FailedMutex mutex;
    EXPECT_EQ(mutex.handle(), nullptr);
    std::atomic<bool> done{false};
    std::thread other([&] {
        mutex.Lock();
        mutex.Lock();
        mutex.Unlock();
        done = true;
    });
    mutex.Lock();
    other.join();
    mutex.Unlock();
    EXPECT_TRUE(done);
}
