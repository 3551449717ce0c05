#include "support/gallery.h"

#include "app/messages.h"
#include "platform/encoding.h"
#include "platform/paths.h"
#include "ui/gdi_objects.h"
#include "ui/gdiplus.h"
#include "ui/skin_resource_manager.h"

namespace testing_support {

namespace {

ResourceStyleSet Styles() { return ResourceStyleSet{}; }

// A style set with one change applied to every state.
template <typename Change>
ResourceStyleSet StylesWith(Change change) {
    ResourceStyleSet set;
    for (ResourceStyle& style : set) change(style);
    return set;
}

CLayoutResource* Row(GalleryView* view, CLayoutResource* parent, unsigned weight, unsigned spacing) {
    auto* row = view->Add<CLayoutResource>(LAYOUT_HORIZONTAL, kLayout);
    row->spacing = spacing;
    parent->AddChild(row, weight);
    return row;
}

}  // namespace

GalleryView::GalleryView(HWND host, IResourceMgr* skin, bool layered) : IBaseView(host, skin), layered(layered) {
    Build();
}

void GalleryView::Build() {
    auto* root = Add<CLayoutResource>(LAYOUT_VERTICAL, kLayout);
    root->margins = {16, 16, 16, 16};
    root->spacing = 6;

    // The background: the page picture in the opaque window, a rounded
    // white box (transparent outside its corners) in the layered one.
    ResourceStyleSet backStyles;
    backStyles[STATE_NORMAL].backColor = 0xFFFFFFFF;
    backStyles[STATE_NORMAL].borderWidth = layered ? 2 : 1;
    backStyles[STATE_NORMAL].cornerRadius = layered ? 10 : 0;
    if (layered) backStyles[STATE_NORMAL].borderColor = 0xFF06B663;
    auto* background = Add<CImageResource>(kBackground, &backStyles, RESOURCE_BACKGROUND);
    if (!layered) background->SetPicture(skin->GetImage(L"main_bg.png"));
    root->background = background;

    // Default buttons in the four states.
    CLayoutResource* buttons = Row(this, root, 3, 8);
    const struct {
        int id;
        const wchar_t* text;
        int state;
    } plain[] = {{kButtonNormal, L"正常", STATE_NORMAL},
                 {kButtonHover, L"悬停", STATE_HOVER},
                 {kButtonPressed, L"按下", STATE_PRESSED},
                 {kButtonDisabled, L"禁用", STATE_DISABLED}};
    for (const auto& b : plain) {
        auto* button = Add<CButtonResource>(b.id, b.text, nullptr);
        button->state = b.state;
        buttons->AddChild(button, 1);
    }

    // Buttons with state pictures: before and after the text, and the
    // square close button.
    CLayoutResource* pictured = Row(this, root, 3, 8);
    ResourceStyleSet link = StylesWith([](ResourceStyle& s) {
        s.backColor = 0x00FFFFFF;
        s.borderColor = 0x00FFFFFF;
        s.fontSize = 14;
    });
    const uint32_t linkText[4] = {0xFF4D4D4D, 0xFF06B663, 0xFF00954F, 0xFF4D4D4D};
    for (int i = 0; i < 4; ++i) link[i].textColor = linkText[i];
    auto* back = Add<CButtonResource>(kBackButton, L"返回", &link);
    back->SetStatePicture(STATE_NORMAL, skin->GetImage(L"custom_btn_back_normal.png"));
    back->SetStatePicture(STATE_HOVER, skin->GetImage(L"custom_btn_back_hover.png"));
    back->SetStatePicture(STATE_PRESSED, skin->GetImage(L"custom_btn_back_press.png"));
    pictured->AddChild(back, 4);
    ResourceStyleSet custom = link;
    for (ResourceStyle& s : custom) {
        s.hAlign = 2;
        s.iconSide = 1;
    }
    auto* customButton = Add<CButtonResource>(kCustomButton, L"自定义安装", &custom);
    customButton->SetStatePicture(STATE_NORMAL, skin->GetImage(L"main_word_custom_normal.png"));
    customButton->SetStatePicture(STATE_HOVER, skin->GetImage(L"main_word_custom_hover.png"));
    customButton->SetStatePicture(STATE_PRESSED, skin->GetImage(L"main_word_custom_press.png"));
    pictured->AddChild(customButton, 6);
    pictured->AddChild(Add<CSpacerResource>(kSpacer), 6);
    ResourceStyleSet clear = StylesWith([](ResourceStyle& s) {
        s.backColor = 0x00FFFFFF;
        s.borderColor = 0x00FFFFFF;
    });
    auto* close = Add<CButtonResource>(kCloseButton, L"", &clear);
    close->aspect = 1.0;
    close->SetStatePicture(STATE_NORMAL, skin->GetImage(L"global_btn_close_normal.png"));
    close->SetStatePicture(STATE_HOVER, skin->GetImage(L"global_btn_close_hover.png"));
    close->SetStatePicture(STATE_PRESSED, skin->GetImage(L"global_btn_close_hover.png"));
    pictured->AddChild(close, 1);

    // Check boxes: on, off, hovered, and a mark that is neither.
    CLayoutResource* checks = Row(this, root, 3, 8);
    Gdiplus::Image* on = skin->GetImage(L"main_checkbox_select.png");
    Gdiplus::Image* off = skin->GetImage(L"main_checkbox_deselect.png");
    const struct {
        int id;
        const wchar_t* text;
        int checked;
        int state;
    } boxes[] = {{kChecked, L"我已阅读并同意", 1, STATE_NORMAL},
                 {kUnchecked, L"未勾选", 0, STATE_NORMAL},
                 {kCheckHover, L"悬停", 1, STATE_HOVER},
                 {kCheckOdd, L"无图", 2, STATE_NORMAL}};
    for (const auto& b : boxes) {
        auto* box = Add<CCheckboxResource>(b.id, nullptr, b.text, on, off);
        box->checked = b.checked;
        box->state = b.state;
        checks->AddChild(box, 1);
    }

    // Texts: the product name, underlined, the default white box and a
    // hidden one.
    CLayoutResource* texts = Row(this, root, 4, 8);
    ResourceStyleSet title;
    title[STATE_NORMAL].textColor = 0xFF1A1A1A;
    title[STATE_NORMAL].fontSize = 24;
    title[STATE_NORMAL].hAlign = 1;
    texts->AddChild(Add<CTextResource>(kProductName, &title, L"澄明数据恢复专家"), 5);
    ResourceStyleSet underlined;
    underlined[STATE_NORMAL].textColor = 0xFF06B663;
    underlined[STATE_NORMAL].underline = true;
    underlined[STATE_NORMAL].fontSize = 14;
    texts->AddChild(Add<CTextResource>(kUnderlined, &underlined, L"用户使用协议"), 3);
    texts->AddChild(Add<CTextResource>(kTransparentText, nullptr, L"默认样式"), 2);
    auto* hidden = Add<CTextResource>(kHiddenText, nullptr, L"隐藏");
    hidden->visible = false;
    texts->AddChild(hidden, 1);

    // Progress bars at 0, 37 and 100 %.
    CLayoutResource* bars = Row(this, root, 2, 12);
    const int barIds[] = {kProgress0, kProgress37, kProgress100};
    const unsigned percents[] = {0, 37, 100};
    for (int i = 0; i < 3; ++i) {
        auto* bar = Add<CProgressResource>(nullptr);
        bar->id = barIds[i];
        bar->SetPercent(percents[i]);
        bars->AddChild(bar, 1);
    }

    // The edit field (opaque window only: a layered window shows no
    // child controls), the animated image and a plain image.
    CLayoutResource* last = Row(this, root, 8, 8);
    if (!layered) {
        ResourceStyleSet editStyles = StylesWith([](ResourceStyle& s) { s.fontSize = 14; });
        auto* edit = Add<CEditResource>(host, &editStyles);
        edit->id = kEdit;
        edit->outsetY = -10;
        last->AddChild(edit, 3);
    } else {
        last->AddChild(Add<CSpacerResource>(kSpacer), 3);
    }
    last->AddChild(Add<CMovieResource>(host, "", "", skin->GetImage(L"install_banner.png"), kMovie, nullptr), 3);
    auto* logo = Add<CImageResource>(kLogo, nullptr, RESOURCE_IMAGE);
    logo->SetPicture(skin->GetImage(L"logo.png"));
    last->AddChild(logo, 1);

    RECT client{};
    GetClientRect(host, &client);
    root->Place(client.left, client.top, client.right, client.bottom);
}

int GalleryView::IndexOf(int id) const {
    for (size_t i = 0; i < widgets.size(); ++i) {
        if (widgets[i]->id == id) return static_cast<int>(i);
    }
    return -1;
}

LRESULT GalleryView::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            return layered ? PaintLayered() : PaintBlit(message, wParam, lParam);
        case WM_MOUSEMOVE: {
            const LRESULT result = DefWindowProcW(host, message, wParam, lParam);
            HandleHover(lParam, {RESOURCE_BACKGROUND, RESOURCE_IMAGE, RESOURCE_CHECKBOX, RESOURCE_TEXT,
                                 RESOURCE_SPACER});
            return result;
        }
        case WM_LBUTTONDOWN: {
            const LRESULT result = DefWindowProcW(host, message, wParam, lParam);
            // As a dialog: no window drag, only the capture is let go.
            if (!PressButton(HitTest(lParam))) ReleaseCapture();
            return result;
        }
        case WM_LBUTTONUP: {
            const LRESULT result = DefWindowProcW(host, message, wParam, lParam);
            const int index = HitTest(lParam);
            const IBaseResource* widget = ResourceAt(static_cast<size_t>(index));
            const bool clickable = widget && (widget->kind == RESOURCE_BUTTON || widget->kind == RESOURCE_CHECKBOX);
            if (clickable && widget->state != STATE_DISABLED) PostMessageW(host, MSG_WIDGET_CLICK, index, lParam);
            return result;
        }
        case MSG_WIDGET_CLICK: {
            clicks.emplace_back(wParam, lParam);
            if (auto* box = dynamic_cast<CCheckboxResource*>(ResourceAt(wParam))) {
                box->checked = box->checked == 1 ? 0 : 1;
                box->Place(box->rect.left, box->rect.top, box->rect.right, box->rect.bottom);
                Invalidate();
            }
            if (UpdateStates(static_cast<int>(wParam), MSG_WIDGET_CLICK)) Invalidate();
            return 0;
        }
        case MSG_ANIMATION_FRAME:
            Invalidate();
            return 0;
        default:
            return DefWindowProcW(host, message, wParam, lParam);
    }
}

GalleryWindow::GalleryWindow(IResourceMgr* skin, bool layered, HWND owner, const wchar_t* className)
    : IBaseWindow(600, 400, owner, className, layered) {
    // In the body: the edit control's creation sends messages to this
    // window, which must find the members made and the view still empty.
    view = std::make_unique<GalleryView>(hwnd, skin, layered);
}

GalleryWindow::~GalleryWindow() { view.reset(); }

LRESULT GalleryWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    received.push_back(message);
    if (message == WM_ERASEBKGND) return 0;
    if (view) return view->HandleMessage(message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void PumpMessages(DWORD milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    // The bound holds even while messages keep coming (an animation).
    do {
        MSG msg;
        while (GetTickCount64() < end && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    } while (GetTickCount64() < end);
}

void ShowAndPaint(HWND window, DWORD settleMs) {
    ShowWindow(window, SW_SHOWNORMAL);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    PumpMessages(settleMs);
}

Capture CaptureScreen(const RECT& area) {
    Capture capture;
    capture.width = area.right - area.left;
    capture.height = area.bottom - area.top;
    capture.pixels.assign(static_cast<size_t>(capture.width) * capture.height, 0);
    WindowDc screen(nullptr);
    UniqueMemoryDc memory(CreateCompatibleDC(screen.get()));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = capture.width;
    info.bmiHeader.biHeight = -capture.height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueGdiObject bitmap(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!memory || !bitmap || !bits) return capture;
    {
        SelectedObject selected(memory.get(), bitmap.get());
        BitBlt(memory.get(), 0, 0, capture.width, capture.height, screen.get(), area.left, area.top,
               SRCCOPY | CAPTUREBLT);
    }
    GdiFlush();
    const auto* source = static_cast<const uint32_t*>(bits);
    for (size_t i = 0; i < capture.pixels.size(); ++i) capture.pixels[i] = source[i] & 0x00FFFFFF;
    return capture;
}

bool SavePng(const Capture& capture, const std::wstring& path) {
    UINT count = 0, size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return false;
    std::vector<unsigned char> buffer(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    Gdiplus::GetImageEncoders(count, size, encoders);
    for (UINT i = 0; i < count; ++i) {
        if (std::wstring(encoders[i].MimeType) != L"image/png") continue;
        std::vector<uint32_t> opaque(capture.pixels);
        for (uint32_t& p : opaque) p |= 0xFF000000u;
        Gdiplus::Bitmap bitmap(capture.width, capture.height, capture.width * 4, PixelFormat32bppARGB,
                               reinterpret_cast<BYTE*>(opaque.data()));
        return bitmap.Save(path.c_str(), &encoders[i].Clsid, nullptr) == Gdiplus::Ok;
    }
    return false;
}

std::wstring GalleryFolder() {
    std::wstring folder = L"Z:" + AnsiToWide(BRISOL_GALLERY_DIR);
    for (wchar_t& c : folder) {
        if (c == L'/') c = L'\\';
    }
    folder = WithTrailingSlash(folder);
    CreateDirectoryTree(folder);
    return folder;
}

namespace {

LayeredUpdateRecorder* activeRecorder = nullptr;

}  // namespace

LayeredUpdateRecorder::LayeredUpdateRecorder()
    : patch_("user32.dll", "UpdateLayeredWindow", reinterpret_cast<void*>(&LayeredUpdateRecorder::Record)) {
    activeRecorder = this;
}

LayeredUpdateRecorder::~LayeredUpdateRecorder() { activeRecorder = nullptr; }

std::vector<const LayeredUpdateRecorder::Update*> LayeredUpdateRecorder::Of(HWND window) const {
    std::vector<const Update*> found;
    for (const Update& update : updates) {
        if (update.window == window) found.push_back(&update);
    }
    return found;
}

BOOL WINAPI LayeredUpdateRecorder::Record(HWND window, HDC screen, POINT* destination, SIZE* size, HDC source,
                                          POINT* sourcePoint, COLORREF key, BLENDFUNCTION* blend, DWORD flags) {
    LayeredUpdateRecorder* self = activeRecorder;
    using Fn = decltype(&UpdateLayeredWindow);
    if (!self) return FALSE;
    Update update;
    update.window = window;
    update.wasVisible = IsWindowVisible(window) != FALSE;
    DIBSECTION dib{};
    HGDIOBJ bitmap = source ? GetCurrentObject(source, OBJ_BITMAP) : nullptr;
    if (bitmap && GetObjectW(bitmap, sizeof dib, &dib) == sizeof dib && dib.dsBm.bmBits &&
        dib.dsBm.bmBitsPixel == 32) {
        GdiFlush();
        update.width = dib.dsBm.bmWidth;
        update.height = dib.dsBm.bmHeight;
        const bool bottomUp = dib.dsBmih.biHeight > 0;
        const auto* bits = static_cast<const uint32_t*>(dib.dsBm.bmBits);
        for (int y = 0; y < update.height; ++y) {
            const uint32_t* row = bits + static_cast<size_t>(bottomUp ? update.height - 1 - y : y) * update.width;
            update.pixels.insert(update.pixels.end(), row, row + update.width);
        }
    }
    self->updates.push_back(std::move(update));
    return self->patch_.original<Fn>()(window, screen, destination, size, source, sourcePoint, key, blend, flags);
}

}  // namespace testing_support
