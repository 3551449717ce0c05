#include "ui/widgets.h"

#include <shlwapi.h>

#include <algorithm>

#include "build_settings.h"
#include "net/tcp_http.h"
#include "platform/failure_reason.h"
#include "platform/system_info.h"
#include "ui/drawing.h"
#include "ui/gdiplus.h"
#include "ui/scaled_copy.h"
#include "ui/ui_scale.h"
#include "ui/widget_messages.h"

namespace {

constexpr int kProgressId = 2;
constexpr int kEditId = 5;
constexpr wchar_t kEditObjectProperty[] = L"EditClassPtr";
// A frame shown for less is shown this long (in hundredths): no worker
// spins or floods the queue on a picture that asks for 0.
constexpr int32_t kShortestFrameDelay = 2;

int Scaled(int designPixels) { return static_cast<int>(designPixels * UiScale()); }

ResourceStyleSet StylesOrDefaults(const ResourceStyleSet* styles) {
    return styles ? *styles : ResourceStyleSet{};
}

// Alignment codes 0-2; other values leave the format's default. Text is
// cut with an ellipsis; a single line when wrap is false.
void SetTextFormat(Gdiplus::StringFormat* format, int hAlign, int vAlign, bool wrap) {
    if (hAlign >= 0 && hAlign <= 2) format->SetAlignment(static_cast<Gdiplus::StringAlignment>(hAlign));
    if (vAlign >= 0 && vAlign <= 2) format->SetLineAlignment(static_cast<Gdiplus::StringAlignment>(vAlign));
    if (!wrap) format->SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
    format->SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
}

Gdiplus::RectF LayoutOf(int x, int y, int width, int height) {
    return Gdiplus::RectF(static_cast<Gdiplus::REAL>(x), static_cast<Gdiplus::REAL>(y),
                          static_cast<Gdiplus::REAL>(width), static_cast<Gdiplus::REAL>(height));
}

void DrawStyledText(const std::wstring& text, const ResourceStyle& style, const Gdiplus::StringFormat& format,
                    const Gdiplus::RectF& layout, Gdiplus::Graphics* graphics) {
    DrawResourceText(text, style.textColor, format, layout, style.fontFamily, style.fontSize * UiScale(),
                     style.underline, graphics);
}

// The text beside a state picture: what the icon and a 3-pixel gap leave.
Gdiplus::RectF TextBesideIcon(const UiRect& r, const UiRect& icon, int iconSide) {
    const int gap = r.Width() > 3 ? 3 : 0;
    const int iconWidth = icon.right - icon.left;
    const int width = r.Width() - gap - iconWidth;
    if (iconSide == 1) return LayoutOf(r.left, r.top, width, r.Height());
    return LayoutOf(r.left + gap + iconWidth, r.top, width, r.Height());
}

UiRect IconFor(Gdiplus::Image* picture, const UiRect& r, int iconSide, const UiRect& previous) {
    if (!picture) return previous;
    return IconRect(picture->GetWidth(), picture->GetHeight(), r, iconSide);
}

// A graphics on the DC (or its layered canvas) with anti-aliased
// smoothing, as every widget draws.
struct WidgetGraphics {
    explicit WidgetGraphics(HDC dc) : graphics(GraphicsFor(dc)) {
        graphics->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    }
    std::unique_ptr<Gdiplus::Graphics> graphics;
};

}  // namespace

ResourceStyle::ResourceStyle()
    : fontFamily(GetOsVersionClass() == OS_WINDOWS_XP ? L"SimHei" : L"Microsoft Yahei") {}

// --- CImageResource ---------------------------------------------------------

CImageResource::CImageResource(int id, const ResourceStyleSet* styles, int kind)
    : IBaseResource(kind, id), styles(StylesOrDefaults(styles)) {}

const ResourceStyle& CImageResource::Style() const {
    return styles[static_cast<size_t>(std::clamp(state, 0, 3))];
}

void CImageResource::SetPicture(Gdiplus::Image* picture) {
    if (picture == picture_) return;
    picture_ = picture;
    if (picture_) pictureRect = PictureRectFor(picture_);
}

UiRect CImageResource::PictureRectFor(Gdiplus::Image* picture) const {
    return cover ? CoverImage(picture->GetWidth(), picture->GetHeight(), rect)
                 : FitImage(picture->GetWidth(), picture->GetHeight(), rect);
}

void CImageResource::DrawBase(Gdiplus::Graphics* graphics) {
    const ResourceStyle& style = Style();
    const int radius = Scaled(style.cornerRadius);
    FillBox(radius, graphics, style.backColor, rect.left, rect.top, rect.Width(), rect.Height());
    DrawPictureInto(graphics, picture_, pictureRect);
    StrokeBox(radius, graphics, style.borderColor, Scaled(style.borderWidth), rect.left, rect.top, rect.Width(),
              rect.Height());
}

bool CImageResource::Draw(HDC dc) {
    if (!visible) return true;
    WidgetGraphics g(dc);
    // A covering picture is cut at the rectangle.
    if (cover) g.graphics->SetClip(LayoutOf(rect.left, rect.top, rect.Width(), rect.Height()));
    DrawBase(g.graphics.get());
    DrawContent(g.graphics.get());
    return true;
}

void CImageResource::PlaceBase(int left, int top, int right, int bottom) {
    rect = BasePlacement({left, top, right, bottom}, outsetX, outsetY, aspect, UiScale());
    if (picture_) pictureRect = PictureRectFor(picture_);
}

bool CImageResource::Place(int left, int top, int right, int bottom) {
    PlaceBase(left, top, right, bottom);
    return true;
}

// --- CButtonResource --------------------------------------------------------

namespace {

ResourceStyleSet ButtonDefaults() {
    ResourceStyleSet set;
    const uint32_t back[4] = {0xFF4197FF, 0xFF62A6FB, 0xFF1873DE, 0xFFD8D8D8};
    for (size_t i = 0; i < set.size(); ++i) {
        set[i].textColor = 0xFFFFFFFF;
        set[i].borderColor = 0x00FFFFFF;
        set[i].cornerRadius = 2;
        set[i].borderWidth = 0;
        set[i].hAlign = 1;
        set[i].vAlign = 1;
        set[i].backColor = back[i];
    }
    return set;
}

}  // namespace

CButtonResource::CButtonResource(int id, const std::wstring& text, const ResourceStyleSet* styles)
    : CImageResource(id, nullptr, RESOURCE_BUTTON), text(text) {
    this->styles = styles ? *styles : ButtonDefaults();
}

void CButtonResource::SetStatePicture(int state, Gdiplus::Image* picture) {
    if (state < 0 || state > 3 || statePictures_[state] == picture) return;
    statePictures_[state] = picture;
    UpdateIconRect();
}

void CButtonResource::UpdateIconRect() {
    // A Disabled button keeps the rectangle it had.
    if (state == STATE_DISABLED) return;
    iconRect = IconFor(statePictures_[std::clamp(state, 0, 2)], rect, Style().iconSide, iconRect);
}

bool CButtonResource::Place(int left, int top, int right, int bottom) {
    PlaceBase(left, top, right, bottom);
    UpdateIconRect();
    return true;
}

void CButtonResource::DrawContent(Gdiplus::Graphics* graphics) {
    const ResourceStyle& style = Style();
    Gdiplus::StringFormat format;
    SetTextFormat(&format, style.hAlign, style.vAlign, false);
    Gdiplus::Image* picture = statePictures_[std::clamp(state, 0, 3)];
    Gdiplus::RectF layout = LayoutOf(rect.left, rect.top, rect.Width(), rect.Height());
    if (picture) {
        DrawPictureInto(graphics, picture, iconRect);
        layout = TextBesideIcon(rect, iconRect, style.iconSide);
    }
    DrawStyledText(text, style, format, layout, graphics);
}

// --- CCheckboxResource ------------------------------------------------------

namespace {

ResourceStyleSet CheckboxDefaults() {
    ResourceStyleSet set;
    const uint32_t text[3] = {0xFF4D4D4D, 0xFF4197FF, 0xFF1873DE};
    for (size_t i = 0; i < set.size(); ++i) {
        if (i < 3) set[i].textColor = text[i];
        set[i].borderColor = 0x00FFFFFF;
        set[i].backColor = 0x00FFFFFF;
    }
    return set;
}

}  // namespace

CCheckboxResource::CCheckboxResource(int id, const ResourceStyleSet* styles, const std::wstring& text,
                                     Gdiplus::Image* checkedPicture, Gdiplus::Image* uncheckedPicture)
    : CImageResource(id, nullptr, RESOURCE_CHECKBOX),
      text(text),
      checkedPicture_(checkedPicture),
      uncheckedPicture_(uncheckedPicture) {
    this->styles = styles ? *styles : CheckboxDefaults();
}

Gdiplus::Image* CCheckboxResource::CheckPicture() const {
    if (checked == 1) return checkedPicture_;
    if (checked == 0) return uncheckedPicture_;
    return nullptr;
}

bool CCheckboxResource::Place(int left, int top, int right, int bottom) {
    PlaceBase(left, top, right, bottom);
    iconRect = IconFor(CheckPicture(), rect, Style().iconSide, iconRect);
    return true;
}

void CCheckboxResource::DrawContent(Gdiplus::Graphics* graphics) {
    const ResourceStyle& style = Style();
    Gdiplus::StringFormat format;
    SetTextFormat(&format, style.hAlign, 1, false);  // always centred vertically
    DrawStyledText(text, style, format, TextBesideIcon(rect, iconRect, style.iconSide), graphics);
    DrawPictureInto(graphics, CheckPicture(), iconRect);
}

// --- CTextResource ----------------------------------------------------------

namespace {

ResourceStyleSet TextDefaults() {
    ResourceStyleSet set;
    set[STATE_NORMAL].backColor = 0xFFFFFFFF;
    return set;
}

}  // namespace

CTextResource::CTextResource(int id, const ResourceStyleSet* styles, const std::wstring& text)
    : CImageResource(id, nullptr, RESOURCE_TEXT), text(text) {
    this->styles = styles ? *styles : TextDefaults();
}

void CTextResource::DrawContent(Gdiplus::Graphics* graphics) {
    const ResourceStyle& style = Style();
    Gdiplus::StringFormat format;
    SetTextFormat(&format, style.hAlign, style.vAlign, true);
    DrawStyledText(text, style, format, LayoutOf(rect.left, rect.top, rect.Width(), rect.Height()), graphics);
}

// --- CProgressResource ------------------------------------------------------

namespace {

ResourceStyleSet ProgressDefaults() {
    ResourceStyleSet set;
    set[STATE_NORMAL].textColor = 0xFF4197FF;
    set[STATE_NORMAL].backColor = 0xFFEEEEEE;
    set[STATE_NORMAL].cornerRadius = 100;
    return set;
}

}  // namespace

CProgressResource::CProgressResource(const ResourceStyleSet* styles)
    : CImageResource(kProgressId, nullptr, RESOURCE_PROGRESS) {
    this->styles = styles ? *styles : ProgressDefaults();
}

bool CProgressResource::SetPercent(unsigned percent) {
    percent_ = percent;
    barRect = ProgressBarRect(rect, percent_);
    return true;
}

bool CProgressResource::Place(int left, int top, int right, int bottom) {
    PlaceBase(left, top, right, bottom);
    barRect = ProgressBarRect(rect, percent_);
    return true;
}

void CProgressResource::DrawContent(Gdiplus::Graphics* graphics) {
    const ResourceStyle& style = Style();
    // An empty bar draws nothing (its outline would leave a 1-pixel line).
    if (barRect.Width() > 0) {
        FillBox(style.cornerRadius, graphics, style.textColor, barRect.left, barRect.top, barRect.Width(),
                barRect.Height());
    }
}

// --- CEditResource ----------------------------------------------------------

namespace {

ResourceStyleSet EditDefaults() {
    ResourceStyleSet set;
    for (ResourceStyle& style : set) {
        style.textColor = 0xFF1A1A1A;
        style.borderColor = 0x00FFFFFF;
        style.backColor = 0x00FFFFFF;
    }
    return set;
}

constexpr DWORD kEditStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_AUTOHSCROLL;  // 0x50A00080

}  // namespace

CEditResource::CEditResource(HWND host, const ResourceStyleSet* styles)
    : CImageResource(kEditId, nullptr, RESOURCE_EDIT) {
    this->styles = styles ? *styles : EditDefaults();
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(host, GWLP_HINSTANCE));
    control_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", text.c_str(), kEditStyle, 0, 0, 100, 25, host,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), instance, nullptr);
    if (!control_) throw "create widget error";
    classProc_ = reinterpret_cast<WNDPROC>(GetClassLongPtrW(control_, GCLP_WNDPROC));
    SetPropW(control_, kEditObjectProperty, this);
    SetWindowLongPtrW(control_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CEditResource::EditProc));
    const ResourceStyle& normal = this->styles[STATE_NORMAL];
    font_.reset(CreateFontW(-static_cast<int>(UiScale() * normal.fontSize), 0, 0, 0, 0, 0, 0, 0, 0, OUT_TT_PRECIS,
                            0, 0, 0, normal.fontFamily.c_str()));
    SendMessageW(control_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
}

CEditResource::~CEditResource() {
    // The control goes before its font does.
    if (control_ && IsWindow(control_)) {
        SetWindowLongPtrW(control_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(classProc_));
        RemovePropW(control_, kEditObjectProperty);
        DestroyWindow(control_);
    }
    control_ = nullptr;
}

LRESULT CALLBACK CEditResource::EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CEditResource*>(GetPropW(hwnd, kEditObjectProperty));
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    // The sunken edge is never painted.
    if (message == WM_NCPAINT && (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)) return 0;
    // Tab, Enter and Esc belong to the page: the field gives the focus
    // back to it (which applies its text) and the page takes the key.
    const bool pageKey = wParam == VK_TAB || wParam == VK_RETURN || wParam == VK_ESCAPE;
    if (message == WM_KEYDOWN && pageKey) {
        HWND page = GetParent(hwnd);
        SetFocus(page);
        SendMessageW(page, WM_KEYDOWN, wParam, lParam);
        return 0;
    }
    // Their characters would only beep.
    if (message == WM_CHAR && (wParam == L'\t' || wParam == L'\r' || wParam == 0x1B)) return 0;
    return CallWindowProcW(self->classProc_, hwnd, message, wParam, lParam);
}

std::wstring CEditResource::AccessibleValue() const {
    wchar_t value[261] = {};
    GetWindowTextW(control_, value, 261);
    return value;
}

bool CEditResource::Draw(HDC dc) {
    // A thin frame in the page's border colour just outside the control
    // (whose own sunken edge is never painted).
    if (frame_.Width() > 2 && frame_.Height() > 2) {
        std::unique_ptr<Gdiplus::Graphics> graphics = GraphicsFor(dc);
        Gdiplus::Pen pen(Gdiplus::Color(ResourceStyle().borderColor), 1.0f);
        graphics->DrawRectangle(&pen, frame_.left, frame_.top, frame_.Width() - 1, frame_.Height() - 1);
    }
    // Shows the control again when a page hid it; it paints itself.
    ShowWindow(control_, SW_SHOWNORMAL);
    RECT client{};
    GetClientRect(control_, &client);
    InvalidateRect(control_, &client, TRUE);
    return true;
}

int CEditResource::LineHeight() const {
    TEXTMETRICW metrics{};
    if (HDC dc = GetDC(control_)) {
        {
            SelectedObject selected(dc, font_.get());
            GetTextMetricsW(dc, &metrics);
        }
        ReleaseDC(control_, dc);
    }
    // The control's own edges (border and client edge) around the line.
    RECT edges{0, 0, 0, 0};
    AdjustWindowRectEx(&edges, static_cast<DWORD>(GetWindowLongW(control_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(control_, GWL_EXSTYLE)));
    return metrics.tmHeight + (edges.bottom - edges.top);
}

bool CEditResource::Place(int left, int top, int right, int bottom) {
    PlaceBase(left, top, right, bottom);
    // One line high and centred on its cell: the control draws its text at
    // its top, and the labels beside it are drawn centred in their cells,
    // so the text lines up with theirs.
    const int height = std::min(rect.Height(), LineHeight());
    const int y = rect.top + (rect.Height() - height) / 2;
    SetWindowPos(control_, nullptr, rect.left, y, rect.Width(), height, SWP_NOZORDER);
    frame_ = {rect.left - 1, y - 1, rect.right + 1, y + height + 1};
    return true;
}

// --- CMovieResource ---------------------------------------------------------

CMovieResource::CMovieResource(HWND host, const std::string& remoteHost, const std::string& remotePath,
                               Gdiplus::Image* staticPicture, int id, const ResourceStyleSet* styles)
    : CImageResource(id, styles, RESOURCE_MOVIE),
      host_(host),
      remoteHost_(remoteHost),
      remotePath_(remotePath),
      staticPicture_(staticPicture),
      started_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    Start();
}

CMovieResource::~CMovieResource() {
    SetEvent(stop_.get());
    Join();
}

bool CMovieResource::HasRemotePicture() {
    CXMutexLock hold(lock_);
    return remotePicture_ != nullptr;
}

size_t CMovieResource::FrameCount() {
    CXMutexLock hold(lock_);
    return delays_.size();
}

size_t CMovieResource::CurrentFrame() {
    CXMutexLock hold(lock_);
    return currentFrame_;
}

void CMovieResource::FitCurrentPicture() {
    Gdiplus::Image* picture = remotePicture_ ? remotePicture_.get() : staticPicture_;
    if (picture) pictureRect = PictureRectFor(picture);
}

bool CMovieResource::Place(int left, int top, int right, int bottom) {
    CXMutexLock hold(lock_);
    PlaceBase(left, top, right, bottom);
    FitCurrentPicture();
    return true;
}

bool CMovieResource::Draw(HDC dc) {
    SetEvent(started_.get());
    CXMutexLock hold(lock_);
    return CImageResource::Draw(dc);
}

void CMovieResource::DrawContent(Gdiplus::Graphics* graphics) {
    if (remotePicture_) {
        remotePicture_->SelectActiveFrame(&frameDimension_, static_cast<UINT>(currentFrame_));
        DrawPictureInto(graphics, remotePicture_.get(), pictureRect);
    } else {
        DrawPictureInto(graphics, staticPicture_, pictureRect);
    }
}

bool CMovieResource::LoadRemotePicture(const std::string& body) {
    IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size()));
    if (!stream) return false;
    std::unique_ptr<Gdiplus::Image> picture(new Gdiplus::Image(stream));
    stream->Release();
    if (!picture || picture->GetLastStatus() != Gdiplus::Ok) return false;

    GUID dimension{};
    picture->GetFrameDimensionsList(&dimension, 1);
    const UINT frames = picture->GetFrameCount(&dimension);
    std::vector<int32_t> delays;
    const UINT size = picture->GetPropertyItemSize(PropertyTagFrameDelay);
    if (size >= sizeof(Gdiplus::PropertyItem)) {
        std::vector<unsigned char> buffer(size);
        auto* item = reinterpret_cast<Gdiplus::PropertyItem*>(buffer.data());
        if (picture->GetPropertyItem(PropertyTagFrameDelay, size, item) == Gdiplus::Ok) {
            const auto* values = static_cast<const int32_t*>(item->value);
            delays.assign(values, values + item->length / sizeof(int32_t));
        }
    }
    // Frames without a delay of their own are not animated.
    if (delays.size() > frames) delays.resize(frames);
    CXMutexLock hold(lock_);
    remotePicture_ = std::move(picture);
    frameDimension_ = dimension;
    delays_ = std::move(delays);
    currentFrame_ = 0;
    FitCurrentPicture();
    return true;
}

int CMovieResource::Run() {
    HANDLE startOrStop[] = {started_.get(), stop_.get()};
    if (WaitForMultipleObjects(2, startOrStop, FALSE, INFINITE) != WAIT_OBJECT_0) return 0;
    if (remoteHost_.empty()) return 0;
    try {
        CTCPHttp http(remoteHost_, settings::kHttpPort);
        const std::string body = http.Get(remotePath_, remoteHost_);
        if (body.empty() || !LoadRemotePicture(body)) return 0;
    } catch (...) {
        LogCurrentFailure("remote picture");
        return 0;  // the static picture stays
    }
    PostMessageW(host_, MSG_ANIMATION_FRAME, 0, 0);
    const size_t count = FrameCount();
    if (count == 0) return 0;
    for (;;) {
        int32_t delay;
        {
            CXMutexLock hold(lock_);
            delay = std::max(delays_[currentFrame_], kShortestFrameDelay);
        }
        // The stop request ends the wait at once.
        if (WaitForSingleObject(stop_.get(), static_cast<DWORD>(delay) * 10) != WAIT_TIMEOUT) return 0;
        CXMutexLock hold(lock_);
        currentFrame_ = currentFrame_ + 1 < count ? currentFrame_ + 1 : 0;
        if (!paused) PostMessageW(host_, MSG_ANIMATION_FRAME, 0, 0);
    }
}
