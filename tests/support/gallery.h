// The toolkit's gallery: a window whose view holds every widget kind in
// every state, painted either opaque (PaintBlit) or layered (PaintLayered).
// The suites build it, drive it with real window messages, capture it from
// the screen and save the pictures for a person to look at.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/base_view.h"
#include "ui/base_window.h"
#include "ui/layout.h"
#include "ui/widgets.h"
#include "support/import_patch.h"

class IResourceMgr;

namespace testing_support {

// Ids of the widgets a test looks for.
enum WidgetId {
    kBackground = 100,
    kButtonNormal, kButtonHover, kButtonPressed, kButtonDisabled,
    kBackButton, kCustomButton, kCloseButton,
    kChecked, kUnchecked, kCheckHover, kCheckOdd,
    kProductName, kUnderlined, kTransparentText, kHiddenText,
    kProgress0, kProgress37, kProgress100,
    kEdit, kMovie, kLogo,
    kLayout = 900, kSpacer = 901,
};

class GalleryView : public IBaseView {
public:
    GalleryView(HWND host, IResourceMgr* skin, bool layered);

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    IBaseResource* Widget(int id) const { return FindResourceById(id); }
    int IndexOf(int id) const;
    template <typename W>
    W* As(int id) const { return dynamic_cast<W*>(Widget(id)); }

    // The MSG_WIDGET_CLICK messages handled: (index, lParam).
    std::vector<std::pair<WPARAM, LPARAM>> clicks;
    bool layered;

private:
    void Build();
};

class GalleryWindow : public IBaseWindow {
public:
    GalleryWindow(IResourceMgr* skin, bool layered, HWND owner = nullptr,
                  const wchar_t* className = L"BrisolGalleryWnd");
    ~GalleryWindow() override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::unique_ptr<GalleryView> view;
    // Every message that reached the window, for the modal loop's tests.
    std::vector<UINT> received;
};

// Shows the window, paints it and lets the screen settle.
void ShowAndPaint(HWND window, DWORD settleMs = 300);
// Dispatches what is queued for this thread for up to milliseconds.
void PumpMessages(DWORD milliseconds);

// A screen capture of a window's rectangle as 32-bit pixels, top row first.
struct Capture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
Capture CaptureScreen(const RECT& area);
// Saved as PNG through GDI+; true when written.
bool SavePng(const Capture& capture, const std::wstring& path);
// Folder of the saved gallery pictures in the build tree, made on demand.
std::wstring GalleryFolder();

// Every UpdateLayeredWindow the program makes while the recorder lives:
// the window, whether it was visible at that moment, and the picture it was
// given, as the DIB's pixels (0xAARRGGBB as stored, top row first). The
// call itself goes on.
class LayeredUpdateRecorder {
public:
    struct Update {
        HWND window = nullptr;
        bool wasVisible = false;
        int width = 0;
        int height = 0;
        std::vector<uint32_t> pixels;
        uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    };

    LayeredUpdateRecorder();
    ~LayeredUpdateRecorder();
    bool active() const { return patch_.active(); }
    // The updates of one window, in order.
    std::vector<const Update*> Of(HWND window) const;

    std::vector<Update> updates;

private:
    static BOOL WINAPI Record(HWND window, HDC screen, POINT* destination, SIZE* size, HDC source,
                              POINT* sourcePoint, COLORREF key, BLENDFUNCTION* blend, DWORD flags);
    testing_support::ImportPatch patch_;
};

}  // namespace testing_support
