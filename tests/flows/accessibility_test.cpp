// The installer as a screen reader sees it, from this separate program:
// the IAccessible of its window (AccessibleObjectFromWindow, marshalled
// from the installer's UI thread), the children's roles, names, states,
// locations and values, their default actions, and the focus, state and
// value events an out-of-context hook receives.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/gui_driver.h"
#include "support/page_layout.h"
#include "pages/begin_view.h"
#include "platform/encoding.h"
#include "support/install_flow_support.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

struct Child {
    long id = 0;
    long role = 0;
    std::wstring name;
    long state = 0;
    RECT location{};
    std::wstring value;
    std::wstring action;
};

std::wstring TakeBstr(BSTR text) {
    std::wstring result = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    SysFreeString(text);
    return result;
}

// One call of a client, shared by the caller and the thread that runs it
// (which may outlive a caller that gave up).
struct ClientTask {
    HWND window;
    std::function<bool(IAccessible*)> work;
    bool result = false;
};

DWORD WINAPI RunClientTask(void* parameter) {
    std::unique_ptr<std::shared_ptr<ClientTask>> held(static_cast<std::shared_ptr<ClientTask>*>(parameter));
    ClientTask& task = **held;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IAccessible* accessible = nullptr;
    if (SUCCEEDED(AccessibleObjectFromWindow(task.window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                             reinterpret_cast<void**>(&accessible)))) {
        task.result = task.work(accessible);
        accessible->Release();
    }
    CoUninitialize();
    return 0;
}

VARIANT ChildId(long id) {
    VARIANT child;
    VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = id;
    return child;
}

// The client of one window. A call into a window whose UI thread is busy
// blocks without a time-out of its own: each call runs on a thread of its
// own (in the multithreaded apartment) and ends the program, failed, when
// it has not returned after timeoutMs.
class AccessibleClient {
public:
    explicit AccessibleClient(HWND window) : window_(window) {}

    bool Call(const std::function<bool(IAccessible*)>& work, DWORD timeoutMs = 10000) const {
        auto* task = new std::shared_ptr<ClientTask>(new ClientTask{window_, work});
        std::shared_ptr<ClientTask> mine = *task;
        HANDLE thread = CreateThread(nullptr, 0, RunClientTask, task, 0, nullptr);
        if (!thread) {
            delete task;
            return false;
        }
        const bool ended = WaitForSingleObject(thread, timeoutMs) == WAIT_OBJECT_0;
        CloseHandle(thread);
        if (!ended) {
            // The call may still write into the caller's frame when it
            // returns: the program cannot go on safely.
            std::fprintf(stderr, "a call into the installer's window took longer than %lu ms\n", timeoutMs);
            std::fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 3);
        }
        return mine->result;
    }

    bool Children(std::vector<Child>* children) const {
        return Call([&](IAccessible* accessible) {
            long count = 0;
            if (FAILED(accessible->get_accChildCount(&count)) || count <= 0) return false;
            std::vector<VARIANT> ids(static_cast<size_t>(count));
            long got = 0;
            if (FAILED(AccessibleChildren(accessible, 0, count, ids.data(), &got))) return false;
            children->clear();
            for (long i = 0; i < got; ++i) {
                if (ids[i].vt != VT_I4) {
                    VariantClear(&ids[i]);
                    continue;
                }
                Child child;
                child.id = ids[i].lVal;
                VARIANT role, state;
                VariantInit(&role);
                VariantInit(&state);
                BSTR name = nullptr, value = nullptr, action = nullptr;
                if (FAILED(accessible->get_accRole(ids[i], &role)) || FAILED(accessible->get_accState(ids[i], &state)))
                    return false;
                child.role = role.lVal;
                child.state = state.lVal;
                accessible->get_accName(ids[i], &name);
                accessible->get_accValue(ids[i], &value);
                accessible->get_accDefaultAction(ids[i], &action);
                child.name = TakeBstr(name);
                child.value = TakeBstr(value);
                child.action = TakeBstr(action);
                long x = 0, y = 0, w = 0, h = 0;
                if (FAILED(accessible->accLocation(&x, &y, &w, &h, ids[i]))) return false;
                child.location = RECT{x, y, x + w, y + h};
                children->push_back(child);
            }
            return true;
        });
    }

    bool DoDefaultAction(long id) const {
        return Call([&](IAccessible* accessible) { return SUCCEEDED(accessible->accDoDefaultAction(ChildId(id))); });
    }

    bool TakeFocus(long id) const {
        return Call([&](IAccessible* accessible) { return accessible->accSelect(SELFLAG_TAKEFOCUS, ChildId(id)) == S_OK; });
    }

    long Focus() const {
        long id = -1;
        Call([&](IAccessible* accessible) {
            VARIANT focus;
            VariantInit(&focus);
            if (accessible->get_accFocus(&focus) != S_OK || focus.vt != VT_I4) return false;
            id = focus.lVal;
            return true;
        });
        return id;
    }

private:
    HWND window_;
};

const Child* Named(const std::vector<Child>& children, const std::wstring& name) {
    for (const Child& child : children) {
        if (child.name == name) return &child;
    }
    return nullptr;
}

// Waits until the children of the window satisfy the condition.
bool WaitForChildren(const AccessibleClient& client, const std::function<bool(const std::vector<Child>&)>& condition,
                     DWORD timeoutMs = 15000) {
    return testing_support::WaitUntil(
        [&] {
            std::vector<Child> children;
            return client.Children(&children) && condition(children);
        },
        timeoutMs);
}

// The events of the installer's process, as a screen reader's hook gets
// them (out of context: delivered to this thread's message loop).
struct WinEvent {
    DWORD event;
    HWND window;
    LONG object;
    LONG child;
};
std::vector<WinEvent>* recorded = nullptr;

void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
    if (recorded) recorded->push_back({event, window, object, child});
}

class EventRecorder {
public:
    explicit EventRecorder(DWORD pid) {
        recorded = &events_;
        hook_ = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_VALUECHANGE, nullptr, OnWinEvent, pid, 0,
                                WINEVENT_OUTOFCONTEXT);
    }
    ~EventRecorder() {
        if (hook_) UnhookWinEvent(hook_);
        recorded = nullptr;
    }
    bool ok() const { return hook_ != nullptr; }

    // Serves the hook while waiting for an event of the window's client.
    bool WaitFor(DWORD event, HWND window, LONG child, DWORD timeoutMs = 10000) {
        const DWORD start = GetTickCount();
        for (;;) {
            for (const WinEvent& e : events_) {
                if (e.event == event && e.window == window && e.object == OBJID_CLIENT && e.child == child) return true;
            }
            if (GetTickCount() - start > timeoutMs) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        }
    }

private:
    std::vector<WinEvent> events_;
    HWINEVENTHOOK hook_ = nullptr;
};

using Accessibility = InstallFlowTest;

}  // namespace

TEST_F(Accessibility, TheBeginPageIsListedTickedAndInstalledThroughDefaultActions) {
    Serve(L"demo_setup_slow");
    InstallerRun run;
    HWND window = WaitForDrawnPage(run);
    ASSERT_NE(window, nullptr);
    EventRecorder events(run.pid());
    ASSERT_TRUE(events.ok());
    const AccessibleClient client(window);

    std::vector<Child> children;
    ASSERT_TRUE(client.Children(&children));
    struct Expected {
        const wchar_t* name;
        long role;
    } const expected[] = {
        {L"关闭", ROLE_SYSTEM_PUSHBUTTON},          {L"澄明数据恢复专家", ROLE_SYSTEM_STATICTEXT},
        {L"立即安装", ROLE_SYSTEM_PUSHBUTTON},      {L"我已阅读并同意", ROLE_SYSTEM_CHECKBUTTON},
        {L"用户使用协议", ROLE_SYSTEM_LINK},         {L"自定义安装", ROLE_SYSTEM_LINK},
    };
    // (Failure messages in ASCII: the test's console loses what follows
    // other bytes.)
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Child* child = Named(children, expected[i].name);
        ASSERT_NE(child, nullptr) << "expected child " << i << " of " << children.size();
        EXPECT_EQ(child->role, expected[i].role) << "expected child " << i;
        EXPECT_TRUE(child->state & STATE_SYSTEM_FOCUSABLE || child->role == ROLE_SYSTEM_STATICTEXT)
            << "expected child " << i;
    }
    // The hint under a ticked box is not shown, so not listed.
    EXPECT_EQ(Named(children, L"（勾选已阅读用户协议后才能安装）"), nullptr);
    const Child install = *Named(children, L"立即安装");
    const Child box = *Named(children, L"我已阅读并同意");
    EXPECT_TRUE(box.state & STATE_SYSTEM_CHECKED);
    EXPECT_TRUE(install.action == L"Press");
    // Where the page draws it, on the screen.
    const RECT drawn = PageLayout::RectOf(CBeginView::ID_INSTALL);
    const RECT screen = ScreenRect(window);
    EXPECT_EQ(install.location.left, screen.left + drawn.left);
    EXPECT_EQ(install.location.top, screen.top + drawn.top);
    EXPECT_EQ(install.location.right, screen.left + drawn.right);
    EXPECT_EQ(install.location.bottom, screen.top + drawn.bottom);

    // Unticked by its default action: the box says so, the main button is
    // unavailable, and both changes are announced.
    ASSERT_TRUE(client.DoDefaultAction(box.id));
    ASSERT_TRUE(events.WaitFor(EVENT_OBJECT_STATECHANGE, window, box.id));
    ASSERT_TRUE(WaitForChildren(client, [](const std::vector<Child>& now) {
        const Child* b = Named(now, L"我已阅读并同意");
        const Child* i = Named(now, L"立即安装");
        return b && i && !(b->state & STATE_SYSTEM_CHECKED) && (i->state & STATE_SYSTEM_UNAVAILABLE);
    }));
    // The unavailable button has no action now.
    EXPECT_FALSE(client.DoDefaultAction(install.id));
    ASSERT_TRUE(client.DoDefaultAction(box.id));
    ASSERT_TRUE(WaitForChildren(client, [](const std::vector<Child>& now) {
        const Child* b = Named(now, L"我已阅读并同意");
        const Child* i = Named(now, L"立即安装");
        return b && i && (b->state & STATE_SYSTEM_CHECKED) && !(i->state & STATE_SYSTEM_UNAVAILABLE);
    }));

    // The focus moved by the screen reader, announced and read back.
    ASSERT_TRUE(client.TakeFocus(install.id));
    EXPECT_TRUE(events.WaitFor(EVENT_OBJECT_FOCUS, window, install.id));
    EXPECT_EQ(client.Focus(), install.id);

    // Installed through the main button's default action: the progress
    // page's bar, its value moving on and announced.
    ASSERT_TRUE(client.DoDefaultAction(install.id));
    long barId = 0;
    ASSERT_TRUE(WaitForChildren(client, [&](const std::vector<Child>& now) {
        for (const Child& c : now) {
            if (c.role == ROLE_SYSTEM_PROGRESSBAR) barId = c.id;
        }
        return barId != 0 && Named(now, L"隐藏窗口") != nullptr;
    }));
    EXPECT_EQ(Named(children, L"隐藏窗口"), nullptr);
    ASSERT_TRUE(WaitForChildren(
        client,
        [&](const std::vector<Child>& now) {
            for (const Child& c : now) {
                if (c.id == barId && c.role == ROLE_SYSTEM_PROGRESSBAR && !c.value.empty() && c.value != L"0%")
                    return true;
            }
            return false;
        },
        60000))
        << StoryText(run);
    EXPECT_TRUE(events.WaitFor(EVENT_OBJECT_VALUECHANGE, window, barId));
    ASSERT_TRUE(run.WaitForEvent("vSoftInstallResult", 90000)) << StoryText(run);

    // The finished page's close button by its name.
    ASSERT_TRUE(WaitForChildren(client, [](const std::vector<Child>& now) { return Named(now, L"立即体验") != nullptr; }));
    ASSERT_TRUE(client.Children(&children));
    const Child* close = Named(children, L"关闭");
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(client.DoDefaultAction(close->id));
    DWORD code = 99;
    EXPECT_TRUE(run.WaitForExit(20000, &code));
    EXPECT_EQ(code, 0u);
}
