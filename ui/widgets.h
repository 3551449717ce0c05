// The drawable widgets: images, buttons, check boxes, texts, the progress
// bar, the edit field (a real EDIT control) and the animated image. Each
// has four styles, one per state; the one of the current state is drawn.
// Every design-pixel quantity is multiplied by uiScale when drawn or placed.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/mutex.h"
#include "platform/thread.h"
#include "platform/unique_handle.h"
#include "ui/base_view.h"
#include "ui/gdi_objects.h"

namespace Gdiplus {
class Image;
class Graphics;
}

struct ResourceStyle {
    ResourceStyle();

    uint32_t textColor = 0xFF000000;  // ARGB; the bar of a progress bar
    uint32_t backColor = 0x00FFFFFF;
    int borderWidth = 0;              // below 1 after scaling: no outline
    int cornerRadius = 0;             // 0: square
    uint32_t borderColor = 0xFFC0C0C0;
    int fontSize = 16;                // GDI+ em size in pixels
    std::wstring fontFamily;          // "SimHei" on Windows XP, else "Microsoft Yahei"
    bool underline = false;
    int hAlign = 0;                   // 0 near, 1 centre, 2 far
    int vAlign = 1;
    int iconSide = 0;                 // state picture before (0) or after (1) the text
};

// Normal, Hover, Pressed, Disabled. Widgets copy the set they are given.
using ResourceStyleSet = std::array<ResourceStyle, 4>;

class CImageResource : public IBaseResource {
public:
    // kind 0 (background) or 1 (plain image); styles none keeps the defaults.
    CImageResource(int id, const ResourceStyleSet* styles, int kind);

    bool Draw(HDC dc) override;
    bool Place(int left, int top, int right, int bottom) override;
    uint32_t FocusRingColor() const override { return Style().textColor; }

    // Stores a new picture (not owned) and fits it into the rectangle.
    void SetPicture(Gdiplus::Image* picture);
    Gdiplus::Image* picture() const { return picture_; }

    ResourceStyleSet styles;
    int outsetX = 0;     // design pixels added on each side by Place
    int outsetY = 0;
    double aspect = 0;   // width / height kept by Place when not 0
    bool cover = false;  // the picture covers the rectangle (cut at its edges) instead of fitting into it
    UiRect pictureRect;

protected:
    const ResourceStyle& Style() const;
    // Background, picture and border of the current style.
    void DrawBase(Gdiplus::Graphics* graphics);
    // What a class draws over the base, when visible (text, marks, bar).
    virtual void DrawContent(Gdiplus::Graphics*) {}
    // Outsets and aspect, then the picture rectangle.
    void PlaceBase(int left, int top, int right, int bottom);
    // Where a picture goes in the rectangle: fitted, or covering it.
    UiRect PictureRectFor(Gdiplus::Image* picture) const;

private:
    Gdiplus::Image* picture_ = nullptr;
};

class CButtonResource : public CImageResource {
public:
    CButtonResource(int id, const std::wstring& text, const ResourceStyleSet* styles);

    bool Place(int left, int top, int right, int bottom) override;

    // The picture of one state (not owned); the icon rectangle follows.
    void SetStatePicture(int state, Gdiplus::Image* picture);
    std::wstring AccessibleName() const override { return text.empty() ? accessibleName : text; }

    std::wstring text;
    UiRect iconRect;

protected:
    void DrawContent(Gdiplus::Graphics* graphics) override;

private:
    void UpdateIconRect();
    Gdiplus::Image* statePictures_[4] = {};
};

class CCheckboxResource : public CImageResource {
public:
    CCheckboxResource(int id, const ResourceStyleSet* styles, const std::wstring& text,
                      Gdiplus::Image* checkedPicture, Gdiplus::Image* uncheckedPicture);

    bool Place(int left, int top, int right, int bottom) override;
    std::wstring AccessibleName() const override { return text; }
    bool Checked() const override { return checked == 1; }

    std::wstring text;
    int checked = 1;  // 1 checked, 0 not; any other value draws no picture
    UiRect iconRect;

protected:
    void DrawContent(Gdiplus::Graphics* graphics) override;

private:
    Gdiplus::Image* CheckPicture() const;
    Gdiplus::Image* checkedPicture_;
    Gdiplus::Image* uncheckedPicture_;
};

class CTextResource : public CImageResource {
public:
    // Without a style set the text sits on an opaque white box.
    CTextResource(int id, const ResourceStyleSet* styles, const std::wstring& text);
    std::wstring AccessibleName() const override { return text; }

    std::wstring text;

protected:
    void DrawContent(Gdiplus::Graphics* graphics) override;
};

class CProgressResource : public CImageResource {
public:
    explicit CProgressResource(const ResourceStyleSet* styles);

    bool Place(int left, int top, int right, int bottom) override;

    bool SetPercent(unsigned percent);
    unsigned percent() const { return percent_; }
    std::wstring AccessibleValue() const override { return std::to_wstring(percent_) + L"%"; }

    UiRect barRect;

protected:
    void DrawContent(Gdiplus::Graphics* graphics) override;

private:
    unsigned percent_ = 0;
};

// A real EDIT control, child of the host window, with its own font (released
// with the widget) and a procedure that keeps its sunken edge unpainted.
class CEditResource : public CImageResource {
public:
    // Throws "create widget error" when the control cannot be made.
    CEditResource(HWND host, const ResourceStyleSet* styles);
    ~CEditResource() override;

    bool Draw(HDC dc) override;
    bool Place(int left, int top, int right, int bottom) override;

    HWND control() const { return control_; }
    HFONT font() const { return static_cast<HFONT>(font_.get()); }
    std::wstring AccessibleValue() const override;

    std::wstring text = L"C:/";
    UiRect frame() const { return frame_; }

private:
    // The control's height for one line of its font.
    int LineHeight() const;
    static LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND control_ = nullptr;
    WNDPROC classProc_ = nullptr;
    UniqueGdiObject font_;
    UiRect frame_;  // host pixels
};

// An image with a worker thread of its own: a picture fetched over HTTP from
// the remote host, animated frame by frame (a repaint is posted per frame),
// or the static picture when there is no remote host or the fetch fails.
class CMovieResource : public CImageResource, public CBrisolBasedThread {
public:
    CMovieResource(HWND host, const std::string& remoteHost, const std::string& remotePath,
                   Gdiplus::Image* staticPicture, int id, const ResourceStyleSet* styles);
    ~CMovieResource() override;

    bool Draw(HDC dc) override;
    bool Place(int left, int top, int right, int bottom) override;
    int Run() override;

    // Written by the page; a paused movie keeps its frame and posts nothing.
    std::atomic<bool> paused{false};

    bool HasRemotePicture();
    size_t FrameCount();
    size_t CurrentFrame();

protected:
    void DrawContent(Gdiplus::Graphics* graphics) override;

private:
    bool LoadRemotePicture(const std::string& body);
    void FitCurrentPicture();

    HWND host_;
    std::string remoteHost_;
    std::string remotePath_;
    Gdiplus::Image* staticPicture_;
    UniqueHandle started_;  // set by the first Draw
    UniqueHandle stop_;     // set by the destructor
    CXMutex lock_;
    std::unique_ptr<Gdiplus::Image> remotePicture_;
    GUID frameDimension_{};
    std::vector<int32_t> delays_;  // hundredths of a second
    size_t currentFrame_ = 0;
};
