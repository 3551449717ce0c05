// Building a view's widget list from its table: each call creates one
// widget, appends it to the view's list (which owns it) and adds it to its
// parent layout with its weight, so a page reads like its table. Also the
// styles and widgets several pages share.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>

#include "ui/base_view.h"
#include "ui/layout.h"
#include "ui/skin_preparation.h"
#include "ui/skin_resource_manager.h"
#include "ui/widgets.h"

// A style set whose four states start from the defaults changed by edit.
ResourceStyleSet StylesForAll(const std::function<void(ResourceStyle&)>& edit);
// The white page background with the grey default border.
ResourceStyleSet PageBackgroundStyles();
// Text colours Normal, Hover, Pressed, Disabled of the links.
ResourceStyleSet LinkStyles(int fontSize, bool underline);
// The green main button of the big pages (font 16, grey when Disabled).
ResourceStyleSet GreenButtonStyles();
// The buttons of the small windows (font 14, Normal, Hover and Pressed
// set): grey, and green with a hover colour of its own.
ResourceStyleSet GreySmallButtonStyles();
ResourceStyleSet GreenSmallButtonStyles(uint32_t hoverColor);

// The picture of the big pages' background.
extern const wchar_t kPageBackgroundPicture[];  // "main_bg.png"
// The page's background picture as its first paint will draw it, for the
// skin to make ahead: the root background covers the client rectangle of
// the main window at the page's size.
PictureAheadRequest PageBackgroundAhead(int page);

class PageBuilder {
public:
    PageBuilder(IBaseView& view) : view_(view) {}

    IResourceMgr* skin() const { return view_.skin; }
    Gdiplus::Image* Picture(const wchar_t* name) const { return view_.skin->GetImage(name); }

    // The root layout (no parent), index 0 of the list.
    CLayoutResource* Root(int direction, int id, LayoutMargins margins = {});
    CLayoutResource* Layout(CLayoutResource* parent, unsigned weight, int direction, int id,
                            LayoutMargins margins = {}, unsigned spacing = 0);
    CSpacerResource* Spacer(CLayoutResource* parent, unsigned weight, int id);
    // A background image of layout, picture optional.
    CImageResource* Background(CLayoutResource* layout, const wchar_t* picture, const ResourceStyleSet& styles);

    // Any other widget, added to parent with weight.
    template <typename Widget, typename... Args>
    Widget* Child(CLayoutResource* parent, unsigned weight, Args&&... args) {
        Widget* widget = view_.Add<Widget>(std::forward<Args>(args)...);
        parent->AddChild(widget, weight);
        return widget;
    }

    // The transparent square close button of every page and of the
    // cancel confirmation.
    CButtonResource* CloseButton(CLayoutResource* parent, unsigned weight, int id);
    // The row of a big page's green main button: the button (weight 21,
    // aspect 3.5) between two spacers of weight 25, in a horizontal layout
    // added to parent with weight.
    CButtonResource* MainButtonRow(CLayoutResource* parent, unsigned weight, int layoutId, int spacerId,
                                   int buttonId, const std::wstring& text);
    // A check box styled as the begin page's agreement box, checked.
    CCheckboxResource* Checkbox(CLayoutResource* parent, unsigned weight, int id, const std::wstring& text);
    // A text with its Normal style.
    CTextResource* Text(CLayoutResource* parent, unsigned weight, int id, const std::wstring& text,
                        const std::function<void(ResourceStyle&)>& normal);

    // The top of the begin and finished pages: the root with its
    // background, the header row with the close button, and the logo
    // column with the logo and the title; returns the root and the column.
    struct LogoPageIds {
        int layout, spacer, close, logo, title;
    };
    std::pair<CLayoutResource*, CLayoutResource*> LogoPageTop(const LogoPageIds& ids, const std::wstring& title);

    // Places the root into the host's client rectangle.
    void PlaceRoot();

private:
    IBaseView& view_;
};

// The four texts and two buttons of the small 400 x 200 windows: the
// reinstall page and the dialogs.
struct SmallWindowContent {
    int layoutId;        // layouts (and the dialogs' spacers)
    int spacerId;
    int textId;          // the title bar's text and the heading
    int messageId;
    int iconId;
    int closeId;         // 0: no close button in the title bar
    int firstButtonId;
    int secondButtonId;
    int cornerRadius;    // of the background and the title bar's fill
    const wchar_t* icon;
    std::wstring heading;
    std::wstring message;
    std::wstring firstButton;
    std::wstring secondButton;
    uint32_t secondHoverColor;
};
// Builds the shared layout into the view and places it.
void BuildSmallWindow(IBaseView& view, const SmallWindowContent& content);
