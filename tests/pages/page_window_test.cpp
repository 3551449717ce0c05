// The progress page's notification-area icon, the dialogs' first picture
// and the shell calls of the pages, built in this test program on real
// windows: the Windows rules that Wine lets pass are read from the calls
// the code makes (recorded through the program's import table) and, where
// Wine can show it, from the system itself (the icon's presence in Wine's
// notification area).
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>
#include <exdisp.h>
#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "app/messages.h"
#include "support/gallery.h"
#include "support/gui_driver.h"
#include "pages/begin_view.h"
#include "pages/dialogs.h"
#include "pages/page_builder.h"
#include "pages/progress_view.h"
#include "platform/encoding.h"
#include "platform/shell_open.h"
#include "platform/work_folder.h"
#include "zel/zel_api.h"
#include "ui/base_window.h"
#include "ui/layout.h"
#include "ui/scaled_copy.h"
#include "ui/skin_preparation.h"
#include "support/ui_fixture.h"
#include "support/import_patch.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// The main window's part here: every message to the page on show.
class PageHost : public IBaseWindow {
public:
    PageHost() : IBaseWindow(600, 400, nullptr, L"BrisolTestPageHost") {}
    ~PageHost() override { view.reset(); }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_ERASEBKGND) return 0;
        return view ? view->HandleMessage(message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
    }
    std::unique_ptr<IBaseView> view;
};

// A runner whose install goes on until the test ends.
class RunningInstall : public IProgressRunner {
public:
    bool Start(const std::wstring&, bool) override { return true; }
    void Stop() override {}
    bool TakeFinished() override { return false; }
    int Percent() override { return 40; }
    std::string DownloadAddress() override { return {}; }
    std::wstring SetupPath() override { return {}; }
};

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The icon of a window is in the notification area: only an icon that is
// there can be modified.
bool IconPresent(HWND window) {
    NOTIFYICONDATAW probe{};
    probe.cbSize = sizeof probe;
    probe.hWnd = window;
    probe.uID = 0;
    probe.uFlags = NIF_TIP;
    wcscpy_s(probe.szTip, L"星岚软件已最小化，点击弹出");
    return Shell_NotifyIconW(NIM_MODIFY, &probe) != FALSE;
}

// The icon calls of the page; NIM_ADD fails while refuseAdds is set, as
// when no taskbar is there.
struct IconCall {
    DWORD message;
    SIZE iconSize;
};
std::vector<IconCall> iconCalls;
bool refuseAdds = false;
ImportPatch* iconPatch = nullptr;

SIZE IconSize(HICON icon) {
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) return {0, 0};
    BITMAP bitmap{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return {bitmap.bmWidth, info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2};
}

BOOL WINAPI RecordIconCall(DWORD message, PNOTIFYICONDATAW data) {
    iconCalls.push_back({message, message == NIM_ADD ? IconSize(data->hIcon) : SIZE{0, 0}});
    if (message == NIM_ADD && refuseAdds) return FALSE;
    return iconPatch->original<decltype(&Shell_NotifyIconW)>()(message, data);
}

class ProgressTray : public testing_support::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        iconCalls.clear();
        refuseAdds = false;
        patch_ = std::make_unique<ImportPatch>("shell32.dll", "Shell_NotifyIconW",
                                               reinterpret_cast<void*>(&RecordIconCall));
        ASSERT_TRUE(patch_->active());
        iconPatch = patch_.get();
        host_ = std::make_unique<PageHost>();
        auto page = std::make_unique<CProgressView>(host_->hwnd, skin, std::make_unique<RunningInstall>());
        page_ = page.get();
        host_->view = std::move(page);
        ShowWindow(host_->hwnd, SW_SHOW);
        UpdateWindow(host_->hwnd);
        page_->StartDownloadAndInstall(L"C:\\Program Files\\Brisol");
    }
    void TearDown() override {
        host_.reset();
        patch_.reset();
        UiTest::TearDown();
    }
    HWND host() const { return host_->hwnd; }
    void ClickHide() {
        for (size_t i = 0; i < page_->widgets.size(); ++i) {
            if (page_->widgets[i]->id == CProgressView::ID_HIDE) {
                SendMessageW(host(), MSG_WIDGET_CLICK, i, 0);
                return;
            }
        }
        ADD_FAILURE() << "no hide link";
    }
    int Adds() const {
        int n = 0;
        for (const IconCall& call : iconCalls) n += call.message == NIM_ADD;
        return n;
    }

    std::unique_ptr<ImportPatch> patch_;
    std::unique_ptr<PageHost> host_;
    CProgressView* page_ = nullptr;
};

}  // namespace

TEST_F(ProgressTray, HidesOnlyOnceTheIconIsThereAtTheSmallIconSize) {
    ClickHide();
    ASSERT_EQ(Adds(), 1);
    EXPECT_FALSE(IsWindowVisible(host()));
    EXPECT_TRUE(IconPresent(host()));
    EXPECT_EQ(iconCalls[0].iconSize.cx, GetSystemMetrics(SM_CXSMICON));
    EXPECT_EQ(iconCalls[0].iconSize.cy, GetSystemMetrics(SM_CYSMICON));
    // A click on the icon brings the window back and takes the icon away.
    PostMessageW(host(), MSG_TRAY_NOTIFY, 0, WM_LBUTTONUP);
    Pump();
    EXPECT_TRUE(IsWindowVisible(host()));
    EXPECT_FALSE(IconPresent(host()));
}

TEST_F(ProgressTray, TheLinkPressedByTheMouseIsNormalWhenTheWindowComesBack) {
    IBaseResource* link = page_->FindResourceById(CProgressView::ID_HIDE);
    ASSERT_NE(link, nullptr);
    const LPARAM at = MAKELPARAM((link->rect.left + link->rect.right) / 2, (link->rect.top + link->rect.bottom) / 2);
    SendMessageW(host(), WM_MOUSEMOVE, 0, at);
    SendMessageW(host(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    EXPECT_EQ(link->state, STATE_PRESSED);
    SendMessageW(host(), WM_LBUTTONUP, 0, at);
    Pump();
    ASSERT_FALSE(IsWindowVisible(host()));
    PostMessageW(host(), MSG_TRAY_NOTIFY, 0, WM_LBUTTONUP);
    Pump();
    ASSERT_TRUE(IsWindowVisible(host()));
    EXPECT_EQ(link->state, STATE_NORMAL);
    // The mouse over it again shows the hover colour.
    SendMessageW(host(), WM_MOUSEMOVE, 0, at);
    EXPECT_EQ(link->state, STATE_HOVER);
}

using ProgramIcon = testing_support::UiTest;

TEST_F(ProgramIcon, MainWindowAndDialogsCarryItAtTheSystemsSizes) {
    PageHost page;
    ErrorWindow dialog(page.hwnd, skin, L"BrisolTestIconDialog");
    for (HWND window : {page.hwnd, dialog.hwnd}) {
        const auto big = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0));
        const auto small = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0));
        ASSERT_NE(big, nullptr);
        ASSERT_NE(small, nullptr);
        EXPECT_EQ(IconSize(big).cx, GetSystemMetrics(SM_CXICON));
        EXPECT_EQ(IconSize(big).cy, GetSystemMetrics(SM_CYICON));
        EXPECT_EQ(IconSize(small).cx, GetSystemMetrics(SM_CXSMICON));
        EXPECT_EQ(IconSize(small).cy, GetSystemMetrics(SM_CYSMICON));
    }
}

TEST_F(ProgramIcon, HoldsTheLargeImages) {
    // The icon's own images: 64 and 256 pixels for large taskbars and views.
    for (int side : {16, 32, 48, 64, 256}) {
        const auto icon = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(102), IMAGE_ICON, side, side, 0));
        ASSERT_NE(icon, nullptr) << side;
        EXPECT_EQ(IconSize(icon).cx, side);
        DestroyIcon(icon);
    }
    // The group lists each size as an image of its own (no scaling).
    HRSRC group = FindResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(102), RT_GROUP_ICON);
    ASSERT_NE(group, nullptr);
    const auto* directory = static_cast<const WORD*>(LockResource(LoadResource(GetModuleHandleW(nullptr), group)));
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(directory[2], 5);
}

namespace {

// The relative luminance and contrast ratio of the web's accessibility
// guidelines, of 0x..RRGGBB colours.
double Luminance(uint32_t rgb) {
    double sum = 0;
    const double weights[3] = {0.0722, 0.7152, 0.2126};  // blue, green, red
    for (int i = 0; i < 3; ++i) {
        const double c = ((rgb >> (8 * i)) & 0xFF) / 255.0;
        sum += weights[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return sum;
}

double Contrast(uint32_t a, uint32_t b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

TEST_F(ProgressTray, TheHideLinkReadsOnTheBannerInAllItsColours) {
    // The banner and the link drawn alone as the page places them; the
    // banner's pixels under the link's text (and a pixel around it) are
    // what each of the link's colours must stand out from.
    auto* banner = static_cast<CImageResource*>(page_->FindResourceById(CProgressView::ID_BANNER));
    auto* link = static_cast<CButtonResource*>(page_->FindResourceById(CProgressView::ID_HIDE));
    ASSERT_NE(banner, nullptr);
    ASSERT_NE(link, nullptr);
    RECT client{};
    GetClientRect(host(), &client);
    const testing_support::Ink picture = testing_support::DrawnAlone(client.right, client.bottom, [&](HDC dc) { banner->Draw(dc); });
    const testing_support::Ink text = testing_support::DrawnAlone(client.right, client.bottom, [&](HDC dc) { link->Draw(dc); });
    std::vector<uint32_t> under;
    for (int y = 1; y + 1 < text.height; ++y) {
        for (int x = 1; x + 1 < text.width; ++x) {
            bool underText = false;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) underText |= text.Alpha(x + dx, y + dy) > 0;
            }
            if (underText) under.push_back(picture.Pixel(x, y) & 0xFFFFFF);
        }
    }
    ASSERT_GT(under.size(), 50u) << "the link's text is drawn";
    // The greens of hover and press reach 4.5:1 on no background at all
    // (2.66 and 3.87 on white): the corner is as light as they need to get
    // within a few per cent of their best.
    for (int state : {STATE_NORMAL, STATE_HOVER, STATE_PRESSED}) {
        const uint32_t colour = link->styles[state].textColor & 0xFFFFFF;
        double worst = 100;
        for (uint32_t background : under) worst = std::min(worst, Contrast(colour, background));
        std::printf("hide link state %d colour %06X: contrast %.2f (on white %.2f)\n", state, colour, worst,
                    Contrast(colour, 0xFFFFFF));
        EXPECT_GE(worst, 0.95 * Contrast(colour, 0xFFFFFF)) << "state " << state;
        if (state == STATE_NORMAL) EXPECT_GE(worst, 4.5);
    }
}

TEST_F(ProgressTray, TheBannerFillsItsCellInsideThePagesFrame) {
    RECT client{};
    GetClientRect(host(), &client);
    const testing_support::Ink page = testing_support::DrawnAlone(client.right, client.bottom, [&](HDC dc) {
        for (const auto& widget : page_->widgets) widget->Draw(dc);
    });
    const auto rgb = [&](int x, int y) { return page.Pixel(x, y) & 0xFFFFFF; };
    const IBaseResource* banner = page_->FindResourceById(CProgressView::ID_BANNER);
    ASSERT_NE(banner, nullptr);
    const int middle = client.right / 2;
    // The grey frame on both sides and at the top, the banner right inside
    // it: no white strip above it.
    for (int y : {2, static_cast<int>(client.bottom / 4)}) {
        EXPECT_EQ(rgb(0, y), 0xC0C0C0u) << y;
        EXPECT_EQ(rgb(client.right - 1, y), 0xC0C0C0u) << y;
        EXPECT_NE(rgb(1, y), 0xC0C0C0u) << y;
        EXPECT_NE(rgb(1, y), 0xFFFFFFu) << y;
    }
    EXPECT_EQ(rgb(middle, 0), 0xC0C0C0u);
    for (int y = 1; y < 10; ++y) EXPECT_NE(rgb(middle, y), 0xFFFFFFu) << y;
    EXPECT_EQ(banner->rect.top, 1);
    EXPECT_EQ(banner->rect.left, 1);
    EXPECT_EQ(banner->rect.right, client.right - 1);
}

TEST_F(ProgressTray, TheHandOverTheLinkTheArrowBesideIt) {
    const IBaseResource* link = page_->FindResourceById(CProgressView::ID_HIDE);
    ASSERT_NE(link, nullptr);
    const auto cursorAt = [&](POINT client) {
        ClientToScreen(host(), &client);
        SetCursorPos(client.x, client.y);
        SendMessageW(host(), WM_SETCURSOR, reinterpret_cast<WPARAM>(host()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        return GetCursor();
    };
    EXPECT_EQ(cursorAt(POINT{(link->rect.left + link->rect.right) / 2, (link->rect.top + link->rect.bottom) / 2}),
              LoadCursorW(nullptr, IDC_HAND));
    EXPECT_EQ(cursorAt(POINT{link->rect.left - 40, link->rect.bottom + 60}), LoadCursorW(nullptr, IDC_ARROW));
    SetCursorPos(0, 0);
}

TEST_F(ProgressTray, WithoutTheIconTheWindowStaysShown) {
    refuseAdds = true;
    ClickHide();
    EXPECT_EQ(Adds(), 1);
    EXPECT_TRUE(IsWindowVisible(host())) << "hidden without an icon, nothing could bring it back";
    EXPECT_FALSE(IconPresent(host()));
}

// Explorer restarted: the new taskbar has lost the icon and says so with
// the "TaskbarCreated" broadcast.
TEST_F(ProgressTray, ANewTaskbarGetsTheIconAgain) {
    ClickHide();
    ASSERT_TRUE(IconPresent(host()));
    NOTIFYICONDATAW lost{};
    lost.cbSize = sizeof lost;
    lost.hWnd = host();
    lost.uID = 0;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &lost));
    ASSERT_FALSE(IconPresent(host()));

    PostMessageW(host(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    Pump();
    EXPECT_EQ(Adds(), 2);
    EXPECT_TRUE(IconPresent(host()));
    EXPECT_FALSE(IsWindowVisible(host())) << "the window stays in the notification area";

    // A taskbar that takes no icon: the window comes back instead.
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &lost));
    refuseAdds = true;
    PostMessageW(host(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    Pump();
    EXPECT_EQ(Adds(), 3);
    EXPECT_TRUE(IsWindowVisible(host()));
}

TEST_F(ProgressTray, TheBroadcastWhileShownAddsNoIcon) {
    PostMessageW(host(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    Pump();
    EXPECT_EQ(Adds(), 0);
    EXPECT_FALSE(IconPresent(host()));
}

namespace {

class PageBackground : public testing_support::UiTest {};

// The begin page draws its background where the installer's start has it
// scaled ahead (the client rectangle of the main window at the page's
// size), so its first paint draws the copy made ahead.
TEST_F(PageBackground, TheBeginPageDrawsItsBackgroundFromTheCopyMadeAhead) {
    const PictureAheadRequest place = PageBackgroundAhead(PAGE_BEGIN);
    SkinPreparation ahead(GetWorkFolder(), {kPageBackgroundPicture});
    ahead.PlaceAhead({place});
    IResourceMgr* prepared = CreateResourceManager(nullptr, &ahead);
    ASSERT_NE(prepared, nullptr);
    {
        PageHost host;
        host.view = std::make_unique<CBeginView>(host.hwnd, prepared);
        auto* root = static_cast<CLayoutResource*>(host.view->widgets.front().get());
        auto* background = static_cast<CImageResource*>(root->background);
        ASSERT_NE(background, nullptr);
        ASSERT_NE(background->picture(), nullptr);
        EXPECT_EQ(background->rect, place.widgetRect);
        EXPECT_NE(KeptScaledCopy(background->picture(), background->pictureRect), nullptr);
    }
    prepared->Release();
}

class LayeredDialog : public testing_support::UiTest {};

}  // namespace

// A dialog is layered from its creation and has its picture before it is
// shown: a window that turns layered on its first paint shows one frame
// of its class background first.
TEST_F(LayeredDialog, HasItsFirstPictureBeforeItIsShown) {
    testing_support::LayeredUpdateRecorder recorder;
    ASSERT_TRUE(recorder.active());
    PageHost host;
    ShowWindow(host.hwnd, SW_SHOW);
    ErrorWindow dialog(host.hwnd, skin, L"ProgressChildCloseWnd");
    EXPECT_TRUE(GetWindowLongW(dialog.hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_FALSE(IsWindowVisible(dialog.hwnd));
    const auto before = recorder.Of(dialog.hwnd);
    ASSERT_EQ(before.size(), 1u) << "the picture is handed over at creation";
    EXPECT_FALSE(before[0]->wasVisible);
    EXPECT_EQ(before[0]->width, 400);
    // Its white background is in the picture, opaque.
    EXPECT_EQ(before[0]->At(200, 100) >> 24, 0xFFu);

    // Run as the pages run it, ended from inside the loop.
    PostMessageW(dialog.hwnd, MSG_RETRY_CHOSEN, 0, 0);
    PostQuitMessage(0);
    EXPECT_TRUE(RunModalDialog(host.hwnd, dialog, MSG_RETRY_CHOSEN));
    const auto all = recorder.Of(dialog.hwnd);
    ASSERT_GE(all.size(), 1u);
    EXPECT_FALSE(all[0]->wasVisible) << "never shown before its first picture";
}

namespace {

// ShellExecuteExW as the pages call it.
struct ShellCall {
    ULONG mask;
    std::wstring verb, file;
    int show;
};
std::vector<ShellCall> shellCalls;
ImportPatch* shellPatch = nullptr;

BOOL WINAPI RecordShellCall(SHELLEXECUTEINFOW* info) {
    shellCalls.push_back({info->fMask, info->lpVerb ? info->lpVerb : L"", info->lpFile ? info->lpFile : L"",
                          info->nShow});
    return shellPatch->original<decltype(&ShellExecuteExW)>()(info);
}

}  // namespace

// The installer often ends right after it opened something: the call must
// have handed it over by then (SEE_MASK_NOASYNC), and with no box of the
// shell's own (SEE_MASK_FLAG_NO_UI) its result is the only word of a
// failure.
TEST(ShellOpen, OpensSynchronouslyWithoutErrorBoxesAndSaysWhetherItDid) {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    shellCalls.clear();
    {
        ImportPatch patch("shell32.dll", "ShellExecuteExW", reinterpret_cast<void*>(&RecordShellCall));
        ASSERT_TRUE(patch.active());
        shellPatch = &patch;
        TempFolder folder;
        const std::wstring record = folder / L"opened.txt";
        SetEnvironmentVariableW(L"BRISOL_OPENED_RECORD", record.c_str());
        const std::wstring program = BinDir() + L"opened_recorder.exe";
        EXPECT_TRUE(OpenWithShell(program, SW_SHOWNORMAL));
        EXPECT_FALSE(OpenWithShell(folder / L"missing.exe", SW_SHOWNORMAL));
        EXPECT_FALSE(OpenWithShell(L"", SW_SHOWNORMAL));
        SetEnvironmentVariableW(L"BRISOL_OPENED_RECORD", nullptr);
        EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(record).find("opened_recorder.exe\t") == 0; }, 10000))
            << "the program was started";
    }
    OleUninitialize();
    ASSERT_EQ(shellCalls.size(), 2u) << "nothing to open, nothing asked";
    for (const ShellCall& call : shellCalls) {
        EXPECT_EQ(call.mask & (SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI),
                  static_cast<ULONG>(SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI));
        EXPECT_EQ(call.verb, L"open");
        EXPECT_EQ(call.show, SW_SHOWNORMAL);
    }
    EXPECT_EQ(shellCalls[0].file, BinDir() + L"opened_recorder.exe");
}

namespace {

// ShellExecuteExW when nothing may be opened with this process's own
// rights: recorded, and refused.
BOOL WINAPI RecordRefusedShellCall(SHELLEXECUTEINFOW* info) {
    shellCalls.push_back({info->fMask, info->lpVerb ? info->lpVerb : L"", info->lpFile ? info->lpFile : L"",
                          info->nShow});
    return FALSE;
}

// The desktop shell as OpenAsUser meets it: what it was asked to open, and
// its answer.
std::vector<std::wstring> desktopTargets;
bool desktopAnswer = true;
bool RecordDesktopOpen(const std::wstring& target, int) {
    desktopTargets.push_back(target);
    return desktopAnswer;
}
bool Elevated() { return true; }
bool NotElevated() { return false; }

// OpenAsUser's route with the desktop double, and this program's own
// ShellExecuteExW recorded and refused, both from a clean start.
class ShellOpenRoute : public ::testing::Test {
protected:
    void SetUp() override {
        shellCalls.clear();
        desktopTargets.clear();
        desktopAnswer = true;
        ASSERT_TRUE(patch_.active());
    }
    static ShellRoute Route(bool (*elevated)()) {
        ShellRoute route;
        route.elevated = elevated;
        route.openOnDesktop = RecordDesktopOpen;
        return route;
    }

private:
    ImportPatch patch_{"shell32.dll", "ShellExecuteExW", reinterpret_cast<void*>(&RecordRefusedShellCall)};
};

// Points the recording program at record when the desktop shell starts it
// (it does not pass on this program's environment), and this program's
// environment at another file: the record it lands in says who started it.
class RecordsByStarter {
public:
    explicit RecordsByStarter(const TempFolder& folder) : shell_(folder / L"shell.txt"), ours_(folder / L"ours.txt") {
        // Wine starts its desktop shell (explorer.exe) from the first
        // program that asks for the desktop, with that program's
        // environment: the desktop is there before ours names a record.
        EXPECT_NE(GetDesktopWindow(), nullptr);
        WriteFileBytes(testing_support::OpenedRecordPointer(), WideToUtf8(shell_));
        SetEnvironmentVariableW(L"BRISOL_OPENED_RECORD", ours_.c_str());
    }
    ~RecordsByStarter() {
        SetEnvironmentVariableW(L"BRISOL_OPENED_RECORD", nullptr);
        DeleteFileW(testing_support::OpenedRecordPointer().c_str());
    }
    std::string Shell() const { return ReadFileBytes(shell_); }
    std::string Ours() const { return ReadFileBytes(ours_); }

private:
    std::wstring shell_, ours_;
};

}  // namespace

// Elevated (as the installer runs), a web page or the product opened with
// the installer's rights would run the user's registered handler as
// administrator: only the desktop shell opens them, and when it cannot,
// nothing is opened at all.
TEST_F(ShellOpenRoute, AnElevatedProcessOpensOnlyThroughTheDesktopShell) {
    const ShellRoute elevated = Route(Elevated);
    const std::wstring program = BinDir() + L"opened_recorder.exe";
    EXPECT_TRUE(OpenAsUser(program, SW_SHOWNORMAL, elevated));
    EXPECT_TRUE(OpenWebAddress(L"https://127.0.0.1/agreement?_mid=ab", SW_SHOWNORMAL, elevated));
    desktopAnswer = false;
    EXPECT_FALSE(OpenAsUser(program, SW_SHOWNORMAL, elevated)) << "no shell, nothing opened";
    EXPECT_FALSE(OpenWebAddress(L"http://127.0.0.1/", SW_SHOWNORMAL, elevated));
    desktopAnswer = true;
    EXPECT_FALSE(OpenWebAddress(L"file:///C:/windows/notepad.exe", SW_SHOWNORMAL, elevated));
    EXPECT_FALSE(OpenWebAddress(program, SW_SHOWNORMAL, elevated));
    EXPECT_FALSE(OpenAsUser(L"", SW_SHOWNORMAL, elevated));
    EXPECT_TRUE(shellCalls.empty()) << "opened with the elevated rights: " << testing::PrintToString(shellCalls[0].file);
    EXPECT_EQ(desktopTargets, (std::vector<std::wstring>{program, L"https://127.0.0.1/agreement?_mid=ab", program,
                                                          L"http://127.0.0.1/"}));
}

// Not elevated, this process's rights are the person's own: the direct
// call stays, and the desktop shell is not asked.
TEST_F(ShellOpenRoute, ANonElevatedProcessOpensDirectly) {
    const ShellRoute plain = Route(NotElevated);
    EXPECT_FALSE(OpenAsUser(L"C:\\Program Files\\App\\app.exe", SW_SHOWNORMAL, plain)) << "the shell's answer";
    EXPECT_FALSE(OpenWebAddress(L"http://127.0.0.1/manual/setup.exe", SW_SHOWNORMAL, plain)) << "the shell's answer";
    EXPECT_FALSE(OpenWebAddress(L"javascript:alert(1)", SW_SHOWNORMAL, plain));
    EXPECT_TRUE(desktopTargets.empty());
    ASSERT_EQ(shellCalls.size(), 2u) << "only web addresses are opened as addresses";
    EXPECT_EQ(shellCalls[0].file, L"C:\\Program Files\\App\\app.exe");
    EXPECT_EQ(shellCalls[1].file, L"http://127.0.0.1/manual/setup.exe");
    for (const ShellCall& call : shellCalls) {
        EXPECT_EQ(call.mask & (SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI),
                  static_cast<ULONG>(SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI));
        EXPECT_EQ(call.show, SW_SHOWNORMAL);
    }
}

// The real desktop shell (Wine's explorer.exe holds the desktop window)
// starts the program in its own process: the program does not see this
// process's environment, and this process never calls ShellExecuteExW.
TEST(ShellOpen, TheDesktopShellStartsTheProgramInItsOwnProcess) {
    ASSERT_TRUE(ProcessIsElevated()) << "Wine gives every process an elevated token";
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    shellCalls.clear();
    TempFolder folder;
    {
        RecordsByStarter records(folder);
        ImportPatch patch("shell32.dll", "ShellExecuteExW", reinterpret_cast<void*>(&RecordRefusedShellCall));
        ASSERT_TRUE(patch.active());
        EXPECT_TRUE(OpenAsUser(BinDir() + L"opened_recorder.exe", SW_SHOWNORMAL));
        EXPECT_TRUE(WaitUntil([&] { return records.Shell().find("opened_recorder.exe\t") == 0; }, 10000))
            << "the shell started the program";
        EXPECT_EQ(records.Ours(), "") << "started from this process";
    }
    OleUninitialize();
    EXPECT_TRUE(shellCalls.empty());
}

namespace {

// CoCreateInstance as Zel.dll calls it: the class asked for, the context,
// and whether the calling thread was in a single-threaded apartment then.
// The shell's windows are reached for real (the prefix's http handler is
// the recording program) unless refuseDesktop.
struct CreateCall {
    CLSID clsid;
    DWORD context;
    bool inApartment;
};
std::vector<CreateCall> zelCreates;
bool refuseDesktop = false;
ImportPatch* zelCreatePatch = nullptr;

HRESULT WINAPI RecordZelCreate(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* out) {
    const HRESULT multi = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    zelCreates.push_back({clsid, context, multi == RPC_E_CHANGED_MODE});
    if (SUCCEEDED(multi)) CoUninitialize();
    if (refuseDesktop) {
        *out = nullptr;
        return REGDB_E_CLASSNOTREG;
    }
    return zelCreatePatch->original<decltype(&CoCreateInstance)>()(clsid, outer, context, iid, out);
}

}  // namespace

// The manual download is opened by the SDK library, and the installer ends
// right after. Loaded into an elevated process, the library has the
// desktop shell open the address, in an apartment on a thread that has
// none (left again afterwards); without the shell nothing is opened, and
// the library never calls ShellExecuteExW itself.
TEST(ShellOpen, TheSdkLibraryOpensAddressesThroughTheDesktopShellInAnApartment) {
    ASSERT_TRUE(ProcessIsElevated()) << "Wine gives every process an elevated token";
    HMODULE zel = LoadLibraryW((BinDir() + L"zel\\Zel.dll").c_str());
    ASSERT_NE(zel, nullptr);
    auto open = reinterpret_cast<zelOpenUrl_t>(reinterpret_cast<void*>(GetProcAddress(zel, "zelOpenUrl")));
    ASSERT_NE(open, nullptr);
    shellCalls.clear();
    zelCreates.clear();
    refuseDesktop = false;
    int opened = -1, refused = -1, notAnAddress = -1;
    HRESULT afterwards = E_FAIL;
    TempFolder folder;
    {
        testing_support::RecordingHttpHandler handler;
        RecordsByStarter records(folder);
        ImportPatch shell("shell32.dll", "ShellExecuteExW", reinterpret_cast<void*>(&RecordRefusedShellCall), zel);
        ImportPatch create("ole32.dll", "CoCreateInstance", reinterpret_cast<void*>(&RecordZelCreate), zel);
        ASSERT_TRUE(shell.active());
        ASSERT_TRUE(create.active());
        zelCreatePatch = &create;
        // A thread of its own, without COM, as a worker of a caller is.
        std::thread caller([&] {
            opened = open("http://127.0.0.1/manual/setup.exe");
            refuseDesktop = true;
            refused = open("https://127.0.0.1/manual/setup.exe");
            notAnAddress = open("file:///C:/windows/notepad.exe");
            afterwards = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            if (SUCCEEDED(afterwards)) CoUninitialize();
        });
        caller.join();
        EXPECT_TRUE(WaitUntil(
            [&] { return records.Shell() == "opened_recorder.exe\thttp://127.0.0.1/manual/setup.exe\n"; }, 10000))
            << records.Shell();
        EXPECT_EQ(records.Ours(), "");
    }
    FreeLibrary(zel);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(refused, 1) << "no shell: reported, and nothing opened";
    EXPECT_EQ(notAnAddress, 1);
    EXPECT_EQ(afterwards, S_OK) << "the apartment was left after the call";
    EXPECT_TRUE(shellCalls.empty()) << "opened with the caller's elevated rights";
    ASSERT_GE(zelCreates.size(), 2u) << "only web addresses reach the shell";
    for (const CreateCall& call : zelCreates) EXPECT_TRUE(call.inApartment);
    EXPECT_TRUE(IsEqualCLSID(zelCreates.front().clsid, CLSID_ShellWindows));
    EXPECT_EQ(zelCreates.front().context, static_cast<DWORD>(CLSCTX_LOCAL_SERVER));
    EXPECT_TRUE(IsEqualCLSID(zelCreates.back().clsid, CLSID_ShellWindows)) << "the refused call";
}
