// The window and view base driven by real window messages: states and
// clicks, the modal loop over a real owner, resizing, and the edit field as
// a real EDIT control.
#include <algorithm>
#include <memory>

#include "app/messages.h"
#include "support/gallery.h"
#include "ui/drawing.h"
#include "ui/gdi_objects.h"
#include "ui/layout.h"
#include "ui/widgets.h"
#include "ui/ui_scale.h"
#include "support/ui_fixture.h"

using namespace testing_support;

namespace {

LPARAM At(const IBaseResource& widget) {
    return MAKELPARAM((widget.rect.left + widget.rect.right) / 2, (widget.rect.top + widget.rect.bottom) / 2);
}

UiRect WorkArea() {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return {work.left, work.top, work.right, work.bottom};
}

RECT WindowRect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

class WindowTest : public testing_support::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_unique<GalleryWindow>(skin, false);
        view = window->view.get();
        ShowAndPaint(window->hwnd);
    }
    void TearDown() override {
        window.reset();
        UiTest::TearDown();
    }
    int State(int id) const { return view->Widget(id)->state; }
    void Send(UINT message, int id) { SendMessageW(window->hwnd, message, 0, At(*view->Widget(id))); }

    std::unique_ptr<GalleryWindow> window;
    GalleryView* view = nullptr;
};

}  // namespace

TEST_F(WindowTest, TheWindowIsAScaledCentredPopupWithTheObjectAttached) {
    const UiRect work = WorkArea();
    const RECT r = WindowRect(window->hwnd);
    EXPECT_EQ(r.right - r.left, 600);
    EXPECT_EQ(r.bottom - r.top, 400);
    EXPECT_EQ(r.left, work.left + work.Width() / 2 - 300);
    EXPECT_EQ(r.top, work.top + work.Height() / 2 - 200);
    EXPECT_DOUBLE_EQ(UiScale(), 1.0);
    EXPECT_EQ(GetPropW(window->hwnd, L"WndClassPtr"), static_cast<IBaseWindow*>(window.get()));
    EXPECT_EQ(GetWindowLongW(window->hwnd, GWL_STYLE) & WS_POPUP, static_cast<LONG>(WS_POPUP));
    EXPECT_TRUE(GetWindowLongW(window->hwnd, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    wchar_t title[64] = {};
    GetWindowTextW(window->hwnd, title, 64);
    EXPECT_STREQ(title, L"BrisolGalleryWnd");
    // The root layout fills the client area; the background gets all of it.
    EXPECT_EQ(view->widgets[0]->rect, (UiRect{0, 0, 600, 400}));
    EXPECT_EQ(view->Widget(kBackground)->rect, (UiRect{0, 0, 600, 400}));
}

TEST_F(WindowTest, MouseMessagesMoveTheStatesAndAReleasePostsTheClick) {
    // Only the plain buttons start Normal for this test.
    for (int id : {kButtonHover, kButtonPressed}) view->Widget(id)->state = STATE_NORMAL;
    Send(WM_MOUSEMOVE, kButtonNormal);
    EXPECT_EQ(State(kButtonNormal), STATE_HOVER);
    Send(WM_MOUSEMOVE, kButtonHover);
    EXPECT_EQ(State(kButtonNormal), STATE_NORMAL);
    EXPECT_EQ(State(kButtonHover), STATE_HOVER);
    Send(WM_LBUTTONDOWN, kButtonHover);
    EXPECT_EQ(State(kButtonHover), STATE_PRESSED);
    Send(WM_LBUTTONUP, kButtonHover);
    PumpMessages(50);
    ASSERT_EQ(view->clicks.size(), 1u);
    EXPECT_EQ(view->clicks[0].first, static_cast<WPARAM>(view->IndexOf(kButtonHover)));
    EXPECT_EQ(view->clicks[0].second, At(*view->Widget(kButtonHover)));
    EXPECT_EQ(State(kButtonHover), STATE_NORMAL) << "a click returns the button to Normal";
    // Onto a text ("leave" kind): every button back to Normal.
    Send(WM_MOUSEMOVE, kButtonPressed);
    EXPECT_EQ(State(kButtonPressed), STATE_HOVER);
    Send(WM_MOUSEMOVE, kProductName);
    EXPECT_EQ(State(kButtonPressed), STATE_NORMAL);
}

TEST_F(WindowTest, AButtonStaysHoveredOverTheEditFieldUntilALeaveKind) {
    Send(WM_MOUSEMOVE, kButtonNormal);
    ASSERT_EQ(State(kButtonNormal), STATE_HOVER);
    // The edit control is a child window: the view sees the mouse only
    // where the widget lies, as when it passes its edge.
    Send(WM_MOUSEMOVE, kEdit);
    EXPECT_EQ(State(kButtonNormal), STATE_HOVER);
    Send(WM_MOUSEMOVE, kLogo);
    EXPECT_EQ(State(kButtonNormal), STATE_NORMAL);
}

TEST_F(WindowTest, ADisabledButtonNeitherPressesNorClicks) {
    Send(WM_MOUSEMOVE, kButtonDisabled);
    Send(WM_LBUTTONDOWN, kButtonDisabled);
    Send(WM_LBUTTONUP, kButtonDisabled);
    PumpMessages(50);
    EXPECT_EQ(State(kButtonDisabled), STATE_DISABLED);
    EXPECT_TRUE(view->clicks.empty());
}

TEST_F(WindowTest, HitTestingOfRealMessagesFollowsTheListOrder) {
    // A hidden text is still hit; outside every widget gives 0.
    EXPECT_EQ(view->HitTest(At(*view->Widget(kHiddenText))), view->IndexOf(kHiddenText));
    EXPECT_EQ(view->HitTest(MAKELPARAM(3, 3)), view->IndexOf(kBackground));
    EXPECT_EQ(view->HitTest(MAKELPARAM(700, 500)), 0);
    // A check box click toggles its mark through the view.
    Send(WM_LBUTTONDOWN, kChecked);
    Send(WM_LBUTTONUP, kChecked);
    PumpMessages(50);
    EXPECT_EQ(view->As<CCheckboxResource>(kChecked)->checked, 0);
}

TEST_F(WindowTest, ResizeWindowRecentresAndRefusesAWindowThatIsGone) {
    const UiRect work = WorkArea();
    ASSERT_TRUE(ResizeWindow(window.get(), 400, 200));
    RECT r = WindowRect(window->hwnd);
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(r.bottom - r.top, 200);
    EXPECT_EQ(r.left, work.left + work.Width() / 2 - 200);
    EXPECT_EQ(r.top, work.top + work.Height() / 2 - 100);
    // Moved elsewhere and back to the page size: centred again.
    SetWindowPos(window->hwnd, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ASSERT_TRUE(ResizeWindow(window.get(), 600, 400));
    r = WindowRect(window->hwnd);
    EXPECT_EQ(r.left, work.left + work.Width() / 2 - 300);
    EXPECT_EQ(r.right - r.left, 600);

    HWND handle = window->hwnd;
    DestroyWindow(handle);
    EXPECT_FALSE(ResizeWindow(window.get(), 400, 200));
    EXPECT_EQ(window->designWidth, 400u);
    EXPECT_EQ(window->designHeight, 200u);
}

TEST_F(WindowTest, TheEditFieldIsARealEditControlWithTheWidgetsFontAndProcedure) {
    auto* edit = view->As<CEditResource>(kEdit);
    ASSERT_NE(edit, nullptr);
    HWND control = edit->control();
    wchar_t className[16] = {};
    GetClassNameW(control, className, 16);
    EXPECT_STREQ(className, L"Edit");
    EXPECT_EQ(GetParent(control), window->hwnd);
    EXPECT_EQ(GetDlgCtrlID(control), 5);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE)) & 0xFFFF00FFu, 0x50A00080u);
    EXPECT_TRUE(GetWindowLongW(control, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    wchar_t text[16] = {};
    GetWindowTextW(control, text, 16);
    EXPECT_STREQ(text, L"C:/");
    EXPECT_EQ(GetPropW(control, L"EditClassPtr"), static_cast<void*>(edit));
    EXPECT_NE(GetWindowLongPtrW(control, GWLP_WNDPROC), static_cast<LONG_PTR>(GetClassLongPtrW(control, GCLP_WNDPROC)));
    EXPECT_EQ(SendMessageW(control, WM_NCPAINT, 1, 0), 0);

    HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    ASSERT_EQ(font, edit->font());
    LOGFONTW logFont{};
    ASSERT_EQ(GetObjectW(font, sizeof logFont, &logFont), static_cast<int>(sizeof logFont));
    EXPECT_EQ(logFont.lfHeight, -14);
    EXPECT_EQ(logFont.lfOutPrecision, OUT_TT_PRECIS);
    EXPECT_STREQ(logFont.lfFaceName, L"Microsoft Yahei");
    // Placed across its cell (10 design pixels shorter above and below),
    // one line of its font high and centred on it: its text line's middle
    // is the cell's, where the labels beside it are centred; a 1-pixel
    // frame just around it.
    RECT placed{};
    GetWindowRect(control, &placed);
    MapWindowPoints(nullptr, window->hwnd, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.left, edit->rect.left);
    EXPECT_EQ(placed.right, edit->rect.right);
    EXPECT_LE(placed.bottom - placed.top, edit->rect.Height());
    RECT client{};
    GetClientRect(control, &client);
    MapWindowPoints(control, window->hwnd, reinterpret_cast<POINT*>(&client), 2);
    TEXTMETRICW metrics{};
    {
        HDC dc = GetDC(control);
        HGDIOBJ previous = SelectObject(dc, font);
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, previous);
        ReleaseDC(control, dc);
    }
    const double lineMiddle = client.top + metrics.tmHeight / 2.0;
    EXPECT_NEAR(lineMiddle, (edit->rect.top + edit->rect.bottom) / 2.0, 1.0);
    EXPECT_EQ(edit->frame().left, placed.left - 1);
    EXPECT_EQ(edit->frame().top, placed.top - 1);
    EXPECT_EQ(edit->frame().bottom, placed.bottom + 1);
    // Hidden by a page, shown again by the next paint.
    ShowWindow(control, SW_HIDE);
    InvalidateRect(window->hwnd, nullptr, TRUE);
    UpdateWindow(window->hwnd);
    EXPECT_TRUE(IsWindowVisible(control));
    // Chinese typed into it stays Chinese.
    SetWindowTextW(control, L"D:\\澄明数据恢复专家");
    GetWindowTextW(control, text, 16);
    EXPECT_STREQ(text, L"D:\\澄明数据恢复专家");
}

TEST_F(WindowTest, TheEditFieldsFontAndControlGoWithTheWidget) {
    auto* edit = view->As<CEditResource>(kEdit);
    HWND control = edit->control();
    HFONT font = edit->font();
    ASSERT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));
    window.reset();
    EXPECT_FALSE(IsWindow(control));
    EXPECT_EQ(GetObjectType(font), 0u) << "the font was released";
}

// The GDI objects a process holds, measured where the system counts them
// (GetGuiResources) and, where it does not (Wine answers 0), by the highest
// handle slot that 64 new objects need: freed slots are reused, so it only
// climbs when objects are left behind.
DWORD GdiHandleHighWater() {
    std::vector<HGDIOBJ> probes;
    DWORD highest = 0;
    for (int i = 0; i < 64; ++i) {
        HGDIOBJ brush = CreateSolidBrush(RGB(i, 0, 0));
        highest = std::max<DWORD>(highest, LOWORD(reinterpret_cast<UINT_PTR>(brush)));
        probes.push_back(brush);
    }
    for (HGDIOBJ brush : probes) DeleteObject(brush);
    return highest;
}

// The lowest of a few high-water marks a moment apart: an object another
// thread holds only for a moment (a paint in progress on a busy machine)
// raises one mark, an object left behind raises them all.
DWORD SettledGdiHandleHighWater() {
    DWORD lowest = MAXDWORD;
    for (int i = 0; i < 3; ++i) {
        lowest = std::min(lowest, GdiHandleHighWater());
        Sleep(50);
    }
    return lowest;
}

TEST_F(WindowTest, TheGdiObjectCountStaysFlatOverManyGalleries) {
    auto counted = [] { return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS); };
    window.reset();
    // Warm up: the first galleries load pictures and fonts once.
    for (int i = 0; i < 3; ++i) {
        GalleryWindow warm(skin, false);
        ShowAndPaint(warm.hwnd);
    }
    const DWORD countBefore = counted(), markBefore = SettledGdiHandleHighWater();
    std::vector<HFONT> fonts;
    for (int i = 0; i < 40; ++i) {
        GalleryWindow cycle(skin, i % 2 == 1);
        ShowAndPaint(cycle.hwnd, 20);
        if (!cycle.view->layered) fonts.push_back(cycle.view->As<CEditResource>(kEdit)->font());
    }
    const DWORD countAfter = counted(), markAfter = SettledGdiHandleHighWater();
    printf("GDI objects counted %lu -> %lu, handle high-water %lu -> %lu over 40 galleries\n", countBefore,
           countAfter, markBefore, markAfter);
    if (countBefore > 0) EXPECT_LE(countAfter, countBefore + 2);
    EXPECT_LE(markAfter, markBefore + 4);
    for (HFONT font : fonts) EXPECT_EQ(GetObjectType(font), 0u) << "the edit field's font was released";

    // The measure sees a leak of the size the fonts would have been.
    std::vector<HFONT> leaked;
    for (int i = 0; i < 40; ++i) leaked.push_back(CreateFontW(-14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, L"Tahoma"));
    const DWORD markLeaking = GdiHandleHighWater();
    for (HFONT font : leaked) DeleteObject(font);
    printf("with 40 fonts left alive the high-water is %lu\n", markLeaking);
    EXPECT_GE(markLeaking, markAfter + 30);
}

namespace {

constexpr UINT kResult = MSG_CANCEL_CONFIRMED;

// A dialog with no view: it ends the loop on its result message, or after
// a bound of its own so a broken loop cannot hang the suite.
class TestDialog : public IBaseWindow {
public:
    explicit TestDialog(HWND owner) : IBaseWindow(400, 200, owner, L"BrisolGalleryDialog") {
        SetTimer(hwnd, 1, 5000, nullptr);
    }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        received.push_back(message);
        if (message == kResult || message == WM_TIMER) {
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    std::vector<UINT> received;
};

bool Received(const std::vector<UINT>& messages, UINT message) {
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

}  // namespace

TEST_F(WindowTest, TheModalLoopRunsOnlyTheDialogAndEndsOnItsQuit) {
    TestDialog dialog(window->hwnd);
    EXPECT_TRUE(GetWindowLongW(dialog.hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_EQ(GetWindow(dialog.hwnd, GW_OWNER), window->hwnd);
    window->received.clear();
    PostMessageW(window->hwnd, MSG_PROGRESS_TICK, 0, 0);
    PostMessageW(window->hwnd, MSG_ANIMATION_FRAME, 0, 0);
    PostMessageW(dialog.hwnd, WM_APP + 9, 0, 0);
    PostMessageW(dialog.hwnd, kResult, 0, 0);
    InvalidateRect(window->hwnd, nullptr, TRUE);

    EXPECT_TRUE(RunModalDialog(window->hwnd, dialog, kResult));
    EXPECT_TRUE(IsWindowVisible(dialog.hwnd));
    EXPECT_TRUE(Received(dialog.received, WM_APP + 9));
    EXPECT_TRUE(Received(dialog.received, kResult));
    EXPECT_FALSE(Received(dialog.received, WM_TIMER)) << "ended by the result, not the bound";
    // What was posted to the owner was dropped, not delayed.
    EXPECT_FALSE(Received(window->received, MSG_PROGRESS_TICK));
    EXPECT_FALSE(Received(window->received, MSG_ANIMATION_FRAME));
    PumpMessages(50);
    EXPECT_FALSE(Received(window->received, MSG_PROGRESS_TICK));
    // Centred over the owner.
    const RECT owner = WindowRect(window->hwnd), own = WindowRect(dialog.hwnd);
    EXPECT_EQ(own.left, owner.left + (600 - 400) / 2);
    EXPECT_EQ(own.top, owner.top + (400 - 200) / 2);
    EXPECT_EQ(own.right - own.left, 400);
}

TEST_F(WindowTest, AModalLoopWithoutTheResultEndsOnQuitAndKeepsTheDialogInTheWorkArea) {
    const UiRect work = WorkArea();
    // The owner sticks out beyond the right edge of the work area.
    SetWindowPos(window->hwnd, nullptr, work.right - 300, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    const RECT ownerBefore = WindowRect(window->hwnd);
    TestDialog dialog(window->hwnd);
    PostMessageW(dialog.hwnd, WM_QUIT, 0, 0);
    EXPECT_FALSE(RunModalDialog(window->hwnd, dialog, kResult));
    const RECT own = WindowRect(dialog.hwnd);
    EXPECT_EQ(own.right, work.right);
    EXPECT_EQ(own.top, ownerBefore.top + 100);
    const RECT ownerAfter = WindowRect(window->hwnd);
    EXPECT_EQ(ownerAfter.left, ownerBefore.left) << "the owner does not move";
}

TEST_F(WindowTest, ALayoutPlacesItsChildrenAndThenItsBackgroundOrNothingAtAll) {
    CLayoutResource row(LAYOUT_HORIZONTAL, kLayout);
    row.margins = {10, 5, 10, 5};
    row.spacing = 4;
    CTextResource first(1, nullptr, L"a"), second(2, nullptr, L"b");
    CImageResource background(3, nullptr, RESOURCE_BACKGROUND);
    CSpacerResource spacer(kSpacer);
    EXPECT_EQ(first.rect, (UiRect{0, 0, 50, 20})) << "a new widget's rectangle";
    EXPECT_EQ(spacer.rect, (UiRect{0, 0, 0, 0}));
    row.AddChild(&first, 1);
    row.AddChild(&spacer, 2);
    row.AddChild(&second, 1);
    row.background = &background;
    ASSERT_TRUE(row.Place(0, 0, 128, 30));
    EXPECT_EQ(first.rect, (UiRect{10, 5, 35, 25}));
    EXPECT_EQ(spacer.rect, (UiRect{39, 5, 89, 25}));
    EXPECT_EQ(second.rect, (UiRect{93, 5, 118, 25}));
    EXPECT_EQ(background.rect, (UiRect{0, 0, 128, 30})) << "margins included";

    // Lists of different lengths: nothing moves, not even the background.
    row.weights.pop_back();
    EXPECT_FALSE(row.Place(0, 0, 256, 60));
    EXPECT_EQ(second.rect, (UiRect{93, 5, 118, 25}));
    EXPECT_EQ(background.rect, (UiRect{0, 0, 128, 30}));
    EXPECT_EQ(row.rect, (UiRect{0, 0, 256, 60})) << "the layout keeps the rectangle it was given";

    // At scale 1.5 margins and spacing grow with it.
    row.weights.push_back(1);
    SetUiScale(1.5);
    ASSERT_TRUE(row.Place(0, 0, 192, 45));
    EXPECT_EQ(first.rect, (UiRect{15, 8, 53, 38}));
    SetUiScale(1.0);
}

TEST_F(WindowTest, WidgetsPlaceWithOutsetsAspectAndTheirPictures) {
    CButtonResource close(2, L"", nullptr);
    close.aspect = 1.0;
    close.SetStatePicture(STATE_NORMAL, skin->GetImage(L"global_btn_close_normal.png"));
    ASSERT_TRUE(close.Place(560, 24, 580, 40));
    EXPECT_EQ(close.rect, (UiRect{562, 24, 578, 40}));
    EXPECT_EQ(close.iconRect, (UiRect{562, 24, 578, 40}));

    ResourceStyleSet right;
    for (ResourceStyle& s : right) s.iconSide = 1;
    CButtonResource custom(4, L"自定义安装", &right);
    custom.SetStatePicture(STATE_NORMAL, skin->GetImage(L"main_word_custom_normal.png"));
    ASSERT_TRUE(custom.Place(100, 10, 300, 46));
    EXPECT_EQ(custom.iconRect, (UiRect{264, 10, 300, 46})) << "a 36 x 36 square at the right end";

    CImageResource banner(3, nullptr, RESOURCE_IMAGE);
    banner.SetPicture(skin->GetImage(L"install_banner.png"));
    ASSERT_TRUE(banner.Place(0, 0, 600, 320));
    EXPECT_EQ(banner.pictureRect, (UiRect{0, 9, 600, 311}));

    CProgressResource bar(nullptr);
    EXPECT_EQ(bar.id, 2);
    ASSERT_TRUE(bar.Place(48, 300, 552, 312));
    ASSERT_TRUE(bar.SetPercent(33));
    EXPECT_EQ(bar.barRect, (UiRect{48, 300, 214, 312}));

    CTextResource text(8, nullptr, L"t");
    text.outsetY = -4;
    ASSERT_TRUE(text.Place(0, 100, 200, 124));
    EXPECT_EQ(text.rect, (UiRect{0, 104, 200, 120}));
    EXPECT_EQ(text.styles[STATE_NORMAL].backColor, 0xFFFFFFFFu) << "no style set: an opaque white box";
    ResourceStyleSet given;
    CTextResource styled(8, &given, L"t");
    EXPECT_EQ(styled.styles[STATE_NORMAL].backColor, 0x00FFFFFFu) << "a given set stays transparent";
    EXPECT_EQ(styled.styles[STATE_NORMAL].fontFamily, L"Microsoft Yahei");
}

TEST_F(WindowTest, ShowActiveShowsRaisesAndFocuses) {
    ShowWindow(window->hwnd, SW_HIDE);
    EXPECT_EQ(view->ShowActive(window->hwnd, true), 0);
    EXPECT_TRUE(IsWindowVisible(window->hwnd));
    EXPECT_TRUE(GetWindowLongW(window->hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(GetFocus(), window->hwnd);
    EXPECT_EQ(view->ShowActive(window->hwnd, false), 0);
    EXPECT_FALSE(GetWindowLongW(window->hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

namespace {

// A window of the thread that is neither the host nor the dialog, as the
// input method's, OLE's or the shell's DDE window is.
class OtherWindow {
public:
    OtherWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &OtherWindow::Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"BrisolOtherWindow";
        RegisterClassW(&wc);
        hwnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~OtherWindow() { DestroyWindow(hwnd); }
    HWND hwnd = nullptr;
    std::vector<UINT> received;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<OtherWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self) self->received.push_back(message);
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

// Timer procedures of the thread (SetTimer without a window): the first
// counts, the second ends the dialog once the first has run.
UINT timerProcCalls = 0;
HWND dialogToEnd = nullptr;
void CALLBACK CountTimer(HWND, UINT, UINT_PTR, DWORD) { ++timerProcCalls; }
void CALLBACK EndAfterTheCount(HWND, UINT, UINT_PTR id, DWORD) {
    if (timerProcCalls == 0) return;
    KillTimer(nullptr, id);
    PostMessageW(dialogToEnd, kResult, 0, 0);
}

}  // namespace

// The dialog is modal over the host only: the thread's other windows (IME,
// OLE, DDE answers to ShellExecuteExW) and its timer procedures go on
// during the loop, while the host's input stays dropped.
TEST_F(WindowTest, TheModalLoopServesTheThreadsOtherWindowsButNotTheHostsInput) {
    OtherWindow other;
    ASSERT_NE(other.hwnd, nullptr);
    TestDialog dialog(window->hwnd);
    window->received.clear();
    timerProcCalls = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, &CountTimer);
    PostMessageW(other.hwnd, WM_APP + 5, 0, 0);
    PostMessageW(window->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    PostMessageW(window->hwnd, WM_KEYDOWN, VK_RETURN, 0);
    // The result only once the timer procedure ran inside the loop.
    dialogToEnd = dialog.hwnd;
    const UINT_PTR endTimer = SetTimer(nullptr, 0, 20, &EndAfterTheCount);

    EXPECT_TRUE(RunModalDialog(window->hwnd, dialog, kResult));
    KillTimer(nullptr, timer);
    KillTimer(nullptr, endTimer);
    EXPECT_TRUE(Received(other.received, WM_APP + 5)) << "posted to another window of the thread";
    EXPECT_GT(timerProcCalls, 0u);
    EXPECT_FALSE(Received(dialog.received, WM_TIMER)) << "ended by the result, not the bound";
    EXPECT_FALSE(Received(window->received, WM_LBUTTONDOWN));
    EXPECT_FALSE(Received(window->received, WM_KEYDOWN));
}

namespace {

// A layered window whose view holds a half-transparent box over its left
// half and a half-transparent text over its right half.
class HalfTransparentView : public IBaseView {
public:
    explicit HalfTransparentView(HWND host) : IBaseView(host, nullptr) {
        ResourceStyleSet box;
        box[STATE_NORMAL].backColor = 0x80FF8040;
        box[STATE_NORMAL].borderWidth = 0;
        Add<CImageResource>(1, &box, RESOURCE_IMAGE)->Place(0, 0, 200, 200);
        ResourceStyleSet text;
        text[STATE_NORMAL].backColor = 0x00FFFFFF;
        text[STATE_NORMAL].textColor = 0x8000A0FF;
        text[STATE_NORMAL].fontSize = 40;
        Add<CTextResource>(2, &text, L"澄明")->Place(200, 0, 400, 200);
    }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_PAINT) return PaintLayered();
        return DefWindowProcW(host, message, wParam, lParam);
    }
};

class HalfTransparentWindow : public IBaseWindow {
public:
    HalfTransparentWindow() : IBaseWindow(400, 200, nullptr, L"BrisolHalfTransparent", true) {
        view = std::make_unique<HalfTransparentView>(hwnd);
    }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_ERASEBKGND) return 0;
        return view ? view->HandleMessage(message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
    }
    std::unique_ptr<HalfTransparentView> view;
};

int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

}  // namespace

// UpdateLayeredWindow with AC_SRC_ALPHA takes premultiplied colours: no
// colour channel above the alpha. Wine shows partial alpha opaque, so the
// picture handed over is read from the call itself.
TEST_F(WindowTest, TheLayeredPictureIsPremultiplied) {
    LayeredUpdateRecorder recorder;
    ASSERT_TRUE(recorder.active());
    HalfTransparentWindow layered;
    EXPECT_TRUE(GetWindowLongW(layered.hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) << "layered from its creation";
    layered.view->PresentLayered();
    const auto updates = recorder.Of(layered.hwnd);
    ASSERT_EQ(updates.size(), 1u);
    const LayeredUpdateRecorder::Update& picture = *updates[0];
    ASSERT_EQ(picture.width, 400);
    ASSERT_EQ(picture.height, 200);

    int above = 0, textPixels = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t p = picture.At(x, y);
            const int alpha = Channel(p, 24);
            if (Channel(p, 16) > alpha || Channel(p, 8) > alpha || Channel(p, 0) > alpha) ++above;
            if (x >= 200 && alpha > 0) ++textPixels;
        }
    }
    EXPECT_EQ(above, 0) << "pixels with a colour channel above their alpha";
    EXPECT_GT(textPixels, 50) << "the text was drawn";
    // The box: 0x80FF8040 premultiplied.
    const uint32_t box = picture.At(100, 100);
    EXPECT_NEAR(Channel(box, 24), 0x80, 1);
    EXPECT_NEAR(Channel(box, 16), 0x80, 2);
    EXPECT_NEAR(Channel(box, 8), 0x40, 2);
    EXPECT_NEAR(Channel(box, 0), 0x20, 2);
    EXPECT_EQ(picture.At(399, 199), 0u) << "nothing drawn there: fully transparent";
}

// Under Wine a graphics on the DIB's DC happens to keep premultiplied alpha
// too; on Windows it does not, hence the canvas. What the widgets draw on a
// canvas's DC lands in its premultiplied bitmap over the given bits, and
// not on the DC itself.
TEST_F(WindowTest, WidgetsDrawingOnALayeredCanvasDrawIntoItsPremultipliedBits) {
    UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    std::vector<uint32_t> bits(8 * 6, 0);
    ResourceStyleSet box;
    box[STATE_NORMAL].backColor = 0x80FF8040;
    box[STATE_NORMAL].borderWidth = 0;
    CImageResource widget(1, &box, RESOURCE_IMAGE);
    widget.Place(0, 0, 8, 4);
    {
        LayeredCanvas canvas(dc.get(), bits.data(), 8, 6);
        widget.Draw(dc.get());
    }
    // Bottom-up: row y is row 5 - y in memory; the last row is untouched.
    EXPECT_EQ(bits[0], 0u);
    const uint32_t drawn = bits[(5 - 2) * 8 + 3];  // inside the box's outline
    EXPECT_NEAR(Channel(drawn, 24), 0x80, 1);
    EXPECT_NEAR(Channel(drawn, 16), 0x80, 2);
    EXPECT_NEAR(Channel(drawn, 8), 0x40, 2);
    EXPECT_NEAR(Channel(drawn, 0), 0x20, 2);
    // Without a canvas the same DC gets a graphics of its own.
    std::vector<uint32_t> before = bits;
    widget.Draw(dc.get());
    EXPECT_EQ(bits, before);
}

TEST_F(WindowTest, AClippedLabelEndsWithAnEllipsis) {
    // The agreement box's label in a cell too narrow for it: its last ink
    // is the ellipsis, three dots on the baseline, not half a glyph.
    ResourceStyleSet styles;
    styles[STATE_NORMAL].textColor = 0xFF4D4D4D;
    styles[STATE_NORMAL].fontSize = 14;
    CCheckboxResource box(1, &styles, L"我已阅读并同意", nullptr, nullptr);
    box.Place(0, 0, 64, 24);
    const testing_support::Ink ink = testing_support::DrawnAlone(64, 24, [&](HDC dc) { box.Draw(dc); });
    int right = -1;
    for (int x = 0; x < ink.width; ++x) {
        for (int y = 0; y < ink.height; ++y) {
            if (ink.Alpha(x, y) > 64) right = x;
        }
    }
    ASSERT_GT(right, 20) << "the label is drawn";
    int top = ink.height, bottom = -1;
    for (int x = std::max(0, right - 4); x <= right; ++x) {
        for (int y = 0; y < ink.height; ++y) {
            if (ink.Alpha(x, y) > 64) top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    EXPECT_LE(bottom - top, 3) << "the last ink spans rows " << top << " to " << bottom;
    EXPECT_GE(top, ink.height / 3) << "the dots sit on the baseline";
}

TEST_F(WindowTest, AntiAliasingProbeOfPathFillsAndDrawnStrings) {
    // Texts without underline are filled paths, links are drawn strings;
    // both with anti-aliasing asked for. The probe draws the same text both
    // ways and counts the edge pixels that are neither empty nor full.
    // Measured under Wine 8: the drawn string has soft edges, the filled
    // path none (Wine's GDI+ fills paths aliased whatever the smoothing
    // mode). A drawn string has other glyph shapes than the path on Windows,
    // so the widgets keep their paths.
    const auto count = [](const testing_support::Ink& ink, int* partial, int* full) {
        *partial = *full = 0;
        for (int y = 0; y < ink.height; ++y) {
            for (int x = 0; x < ink.width; ++x) {
                const int alpha = ink.Alpha(x, y);
                *partial += alpha > 0 && alpha < 255;
                *full += alpha == 255;
            }
        }
    };
    const auto drawn = [](bool underline) {
        return testing_support::DrawnAlone(120, 30, [underline](HDC dc) {
            std::unique_ptr<Gdiplus::Graphics> graphics = GraphicsFor(dc);
            graphics->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
            Gdiplus::StringFormat format;
            DrawResourceText(L"立即安装", 0xFF000000, format, Gdiplus::RectF(0, 0, 120, 30), L"Microsoft Yahei", 20,
                             underline, graphics.get());
        });
    };
    int pathPartial = 0, pathFull = 0, stringPartial = 0, stringFull = 0;
    count(drawn(false), &pathPartial, &pathFull);
    count(drawn(true), &stringPartial, &stringFull);
    std::printf("anti-aliasing probe: path %d partial %d full, string %d partial %d full\n", pathPartial, pathFull,
                stringPartial, stringFull);
    RecordProperty("path_partial_pixels", pathPartial);
    RecordProperty("string_partial_pixels", stringPartial);
    EXPECT_GT(pathFull + pathPartial, 100) << "the path text is drawn";
    EXPECT_GT(stringPartial, 20) << "a drawn string has soft edges";
}
