#include "platform/failure_reason.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Reads the debug channel as a debugger would: OutputDebugStringA raises
// DBG_PRINTEXCEPTION_C (its text and length as arguments), which a
// vectored handler sees first; passing it on lets the system handle it as
// it always does. Only this thread's lines are kept.
class DebugChannelCapture {
public:
    DebugChannelCapture() : thread_(GetCurrentThreadId()) {
        current_ = this;
        handler_ = AddVectoredExceptionHandler(1, &DebugChannelCapture::Handler);
    }
    ~DebugChannelCapture() {
        RemoveVectoredExceptionHandler(handler_);
        current_ = nullptr;
    }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    static LONG CALLBACK Handler(EXCEPTION_POINTERS* info) {
        const EXCEPTION_RECORD* record = info->ExceptionRecord;
        DebugChannelCapture* self = current_;
        if (self && record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2 &&
            GetCurrentThreadId() == self->thread_) {
            const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
            if (text) self->lines_.emplace_back(text);
        }
        return EXCEPTION_CONTINUE_SEARCH;
    }

    static DebugChannelCapture* current_;
    DWORD thread_;
    void* handler_ = nullptr;
    std::vector<std::string> lines_;
};
DebugChannelCapture* DebugChannelCapture::current_ = nullptr;

template <typename Throw>
void FailAndLog(const char* where, Throw fail) {
    try {
        fail();
    } catch (...) {
        LogCurrentFailure(where);
    }
}

}  // namespace

TEST(FailureReason, TheReasonOfTheCaughtFailureReachesTheDebugChannel) {
    DebugChannelCapture capture;
    FailAndLog("connect", [] { throw "Connect failed"; });
    FailAndLog("answer", [] { throw std::runtime_error("bad member"); });
    FailAndLog("other", [] { throw 42; });
    LogFailureReason("url", "invalid host");
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"connect: Connect failed\n", "answer: bad member\n",
                                                         "other: unknown failure\n", "url: invalid host\n"}));
}
