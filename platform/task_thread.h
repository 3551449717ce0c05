// One task run once on a worker thread of its own, for work that must not
// run where it is polled: a multimedia-timer callback may only post
// messages and call the timer functions, so it starts slow work (hashing,
// signature checks, process creation) here and polls done().
#pragma once

#include <windows.h>

#include <functional>
#include <utility>

#include "platform/thread.h"

class CTaskThread final : public CBrisolBasedThread {
public:
    explicit CTaskThread(std::function<void()> task) : task_(std::move(task)) { Start(); }
    // Waits for the task.
    ~CTaskThread() override { Join(); }

    // False when the thread could not be created: the task never runs.
    bool started() const { return threadHandle() != nullptr; }
    // The task has returned (or never runs); never blocks.
    bool done() const { return !started() || WaitForSingleObject(threadHandle(), 0) == WAIT_OBJECT_0; }

private:
    int Run() override {
        task_();
        return 0;
    }

    std::function<void()> task_;
};
