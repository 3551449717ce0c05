#include "pages/page_builder.h"

#include "pages/page_rules.h"
#include "ui/base_window.h"

namespace {

constexpr uint32_t kGreen = 0xFF06B663;
constexpr uint32_t kGreenPressed = 0xFF009D53;

}  // namespace

ResourceStyleSet StylesForAll(const std::function<void(ResourceStyle&)>& edit) {
    ResourceStyleSet styles;
    for (ResourceStyle& style : styles) edit(style);
    return styles;
}

const wchar_t kPageBackgroundPicture[] = L"main_bg.png";

PictureAheadRequest PageBackgroundAhead(int page) {
    const DesignSize size = PageDesignSize(page);
    PictureAheadRequest request;
    request.name = kPageBackgroundPicture;
    request.widgetRect = BaseWindowClientRect(size.width, size.height);
    return request;
}

ResourceStyleSet PageBackgroundStyles() {
    ResourceStyleSet styles;
    styles[STATE_NORMAL].backColor = 0xFFFFFFFF;
    styles[STATE_NORMAL].borderWidth = 1;
    return styles;
}

ResourceStyleSet LinkStyles(int fontSize, bool underline) {
    ResourceStyleSet styles = StylesForAll([&](ResourceStyle& s) {
        s.backColor = 0x00FFFFFF;
        s.fontSize = fontSize;
    });
    styles[STATE_NORMAL].textColor = 0xFF4D4D4D;
    styles[STATE_HOVER].textColor = 0xFF06B663;
    styles[STATE_PRESSED].textColor = 0xFF00954F;
    styles[STATE_DISABLED].textColor = 0xFF4D4D4D;
    for (int state : {STATE_NORMAL, STATE_HOVER, STATE_PRESSED}) styles[state].underline = underline;
    return styles;
}

ResourceStyleSet GreenButtonStyles() {
    ResourceStyleSet styles = StylesForAll([](ResourceStyle& s) {
        s.textColor = 0xFFFFFFFF;
        s.cornerRadius = 2;
        s.hAlign = 1;
        s.vAlign = 1;
    });
    styles[STATE_NORMAL].backColor = kGreen;
    styles[STATE_HOVER].backColor = 0xFF05CB6E;
    styles[STATE_PRESSED].backColor = kGreenPressed;
    styles[STATE_DISABLED].backColor = 0xFFD8D8D8;
    return styles;
}

namespace {

ResourceStyleSet SmallButtonStyles(uint32_t text[3], uint32_t back[3]) {
    ResourceStyleSet styles;
    for (int state : {STATE_NORMAL, STATE_HOVER, STATE_PRESSED}) {
        styles[state].cornerRadius = 2;
        styles[state].fontSize = 14;
        styles[state].hAlign = 1;
        styles[state].vAlign = 1;
        styles[state].textColor = text[state];
        styles[state].backColor = back[state];
    }
    return styles;
}

}  // namespace

ResourceStyleSet GreySmallButtonStyles() {
    uint32_t text[3] = {0xFF666666, 0xFF999999, 0xFF666666};
    uint32_t back[3] = {0xFFF2F2F2, 0xFFF2F2F2, 0xFFD8D8D8};
    return SmallButtonStyles(text, back);
}

ResourceStyleSet GreenSmallButtonStyles(uint32_t hoverColor) {
    uint32_t text[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    uint32_t back[3] = {kGreen, hoverColor, kGreenPressed};
    return SmallButtonStyles(text, back);
}

CLayoutResource* PageBuilder::Root(int direction, int id, LayoutMargins margins) {
    CLayoutResource* root = view_.Add<CLayoutResource>(direction, id);
    root->margins = margins;
    return root;
}

CLayoutResource* PageBuilder::Layout(CLayoutResource* parent, unsigned weight, int direction, int id,
                                     LayoutMargins margins, unsigned spacing) {
    CLayoutResource* layout = Child<CLayoutResource>(parent, weight, direction, id);
    layout->margins = margins;
    layout->spacing = spacing;
    return layout;
}

CSpacerResource* PageBuilder::Spacer(CLayoutResource* parent, unsigned weight, int id) {
    return Child<CSpacerResource>(parent, weight, id);
}

CImageResource* PageBuilder::Background(CLayoutResource* layout, const wchar_t* picture,
                                        const ResourceStyleSet& styles) {
    CImageResource* background = view_.Add<CImageResource>(0, &styles, RESOURCE_BACKGROUND);
    if (picture) background->SetPicture(Picture(picture));
    layout->background = background;
    return background;
}

CButtonResource* PageBuilder::MainButtonRow(CLayoutResource* parent, unsigned weight, int layoutId, int spacerId,
                                            int buttonId, const std::wstring& text) {
    CLayoutResource* row = Layout(parent, weight, LAYOUT_HORIZONTAL, layoutId);
    Spacer(row, 25, spacerId);
    const ResourceStyleSet green = GreenButtonStyles();
    CButtonResource* button = Child<CButtonResource>(row, 21, buttonId, text, &green);
    button->aspect = 3.5;
    Spacer(row, 25, spacerId);
    return button;
}

CButtonResource* PageBuilder::CloseButton(CLayoutResource* parent, unsigned weight, int id) {
    const ResourceStyleSet styles = StylesForAll([](ResourceStyle& s) {
        s.backColor = 0x00FFFFFF;
        s.borderColor = 0x00FFFFFF;
    });
    CButtonResource* close = Child<CButtonResource>(parent, weight, id, L"", &styles);
    close->aspect = 1.0;
    close->accessibleName = L"关闭";
    close->SetStatePicture(STATE_NORMAL, Picture(L"global_btn_close_normal.png"));
    close->SetStatePicture(STATE_HOVER, Picture(L"global_btn_close_hover.png"));
    close->SetStatePicture(STATE_PRESSED, Picture(L"global_btn_close_hover.png"));
    return close;
}

CCheckboxResource* PageBuilder::Checkbox(CLayoutResource* parent, unsigned weight, int id,
                                         const std::wstring& text) {
    ResourceStyleSet styles;
    const uint32_t colours[3] = {0xFF4D4D4D, 0xFF06B663, 0xFF00954F};
    for (int state : {STATE_NORMAL, STATE_HOVER, STATE_PRESSED}) {
        styles[state].textColor = colours[state];
        styles[state].backColor = 0x00FFFFFF;
        styles[state].borderColor = 0x00FFFFFF;
        styles[state].fontSize = 14;
    }
    return Child<CCheckboxResource>(parent, weight, id, &styles, text, Picture(L"main_checkbox_select.png"),
                                    Picture(L"main_checkbox_deselect.png"));
}

CTextResource* PageBuilder::Text(CLayoutResource* parent, unsigned weight, int id, const std::wstring& text,
                                 const std::function<void(ResourceStyle&)>& normal) {
    ResourceStyleSet styles;
    normal(styles[STATE_NORMAL]);
    return Child<CTextResource>(parent, weight, id, &styles, text);
}

std::pair<CLayoutResource*, CLayoutResource*> PageBuilder::LogoPageTop(const LogoPageIds& ids,
                                                                       const std::wstring& title) {
    CLayoutResource* root = Root(LAYOUT_VERTICAL, ids.layout, {20, 24, 20, 24});
    Background(root, kPageBackgroundPicture, PageBackgroundStyles());
    CLayoutResource* header = Layout(root, 4, LAYOUT_HORIZONTAL, ids.layout);
    Spacer(header, 27, ids.spacer);
    CloseButton(header, 1, ids.close);
    Spacer(root, 3, ids.spacer);
    CLayoutResource* logo = Layout(root, 42, LAYOUT_VERTICAL, ids.layout);
    Child<CImageResource>(logo, 15, ids.logo, nullptr, RESOURCE_IMAGE)->SetPicture(Picture(L"logo.png"));
    Text(logo, 4, ids.title, title, [](ResourceStyle& s) {
        s.textColor = 0xFF1A1A1A;
        s.fontSize = 24;
        s.hAlign = 1;
    });
    return {root, logo};
}

void PageBuilder::PlaceRoot() {
    RECT client{};
    GetClientRect(view_.host, &client);
    view_.widgets.front()->Place(client.left, client.top, client.right, client.bottom);
}

void BuildSmallWindow(IBaseView& view, const SmallWindowContent& c) {
    PageBuilder page(view);
    const int layout = c.layoutId;
    CLayoutResource* root = page.Root(LAYOUT_VERTICAL, layout);
    page.Background(root, nullptr, StylesForAll([&](ResourceStyle& s) {
                        s.backColor = 0xFFFFFFFF;
                        s.borderWidth = 1;
                        s.cornerRadius = c.cornerRadius;
                    }));
    CLayoutResource* bar = page.Layout(root, 3, LAYOUT_HORIZONTAL, layout, {10, 5, 10, 5});
    CImageResource* barFill = page.Background(bar, nullptr, StylesForAll([&](ResourceStyle& s) {
                                                  s.backColor = 0xFFF9F9F9;
                                                  s.borderWidth = 1;
                                                  s.cornerRadius = c.cornerRadius;
                                                  s.borderColor = 0x00FFFFFF;
                                              }));
    barFill->outsetX = -1;
    barFill->outsetY = -2;
    page.Text(bar, 27, c.textId, L"澄明数据恢复专家", [](ResourceStyle& s) {
        s.textColor = 0xFF666666;
        s.backColor = 0x00FFFFFF;
        s.fontSize = 14;
    });
    if (c.closeId) page.CloseButton(bar, 1, c.closeId);
    CLayoutResource* body = page.Layout(root, 17, LAYOUT_VERTICAL, layout, {24, 16, 24, 16});
    CLayoutResource* block = page.Layout(body, 5, LAYOUT_VERTICAL, layout);
    CLayoutResource* first = page.Layout(block, 40, LAYOUT_HORIZONTAL, layout);
    CImageResource* icon = page.Child<CImageResource>(first, 30, c.iconId, nullptr, RESOURCE_IMAGE);
    icon->SetPicture(page.Picture(c.icon));
    page.Spacer(first, 16, c.spacerId);
    page.Text(first, 300, c.textId, c.heading, [](ResourceStyle& s) {
        s.textColor = 0xFF1A1A1A;
        s.fontSize = 14;
    });
    CLayoutResource* second = page.Layout(block, 60, LAYOUT_HORIZONTAL, layout);
    page.Spacer(second, 30, c.spacerId);
    page.Spacer(second, 16, c.spacerId);
    page.Text(second, 300, c.messageId, c.message, [](ResourceStyle& s) {
        s.textColor = 0xFF666666;
        s.fontSize = 14;
        s.vAlign = 0;
    });
    CLayoutResource* buttons = page.Layout(body, 2, LAYOUT_HORIZONTAL, layout);
    page.Spacer(buttons, 15, c.spacerId);
    const ResourceStyleSet grey = GreySmallButtonStyles();
    const ResourceStyleSet green = GreenSmallButtonStyles(c.secondHoverColor);
    page.Child<CButtonResource>(buttons, 6, c.firstButtonId, c.firstButton, &grey)->aspect = 38.0 / 15.0;
    page.Spacer(buttons, 1, c.spacerId);
    page.Child<CButtonResource>(buttons, 6, c.secondButtonId, c.secondButton, &green)->aspect = 38.0 / 15.0;
    page.PlaceRoot();
}
