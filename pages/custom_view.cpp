#include "pages/custom_view.h"

#include <shlobj.h>

#include "package/install_space.h"
#include "pages/page_builder.h"
#include "pages/page_messages.h"
#include "pages/page_reports.h"
#include "pages/page_rules.h"
#include "platform/path_rules.h"
#include "platform/paths.h"
#include "telemetry/logger_server.h"

namespace {

enum LayoutId { ID_LAYOUT = 11, ID_SPACER = 12, ID_TEXT = 10 };

void LabelStyle(ResourceStyle& s) {
    s.textColor = 0xFF666666;
    s.backColor = 0x00FFFFFF;
    s.fontSize = 14;
}

void ValueStyle(ResourceStyle& s) {
    s.textColor = 0xFF1A1A1A;
    s.backColor = 0x00FFFFFF;
    s.fontSize = 14;
}

}  // namespace

CCustomeView::CCustomeView(HWND host, IResourceMgr* skin) : CPageView(host, skin) {
    leaveKinds = kLeaveWithCheckbox;
    updateAfterClick = true;
    defaultId = ID_START;
    escapeId = ID_CLOSE;
    PageBuilder page(*this);
    CLayoutResource* root = page.Root(LAYOUT_VERTICAL, ID_LAYOUT, {20, 24, 20, 24});
    page.Background(root, kPageBackgroundPicture, PageBackgroundStyles());
    CLayoutResource* header = page.Layout(root, 4, LAYOUT_HORIZONTAL, ID_LAYOUT);
    ResourceStyleSet back = LinkStyles(16, false);
    for (ResourceStyle& style : back) style.iconSide = 0;
    CButtonResource* backButton = page.Child<CButtonResource>(header, 5, ID_BACK, L"返回", &back);
    backButton->link = true;
    backButton->SetStatePicture(STATE_NORMAL, page.Picture(L"custom_btn_back_normal.png"));
    backButton->SetStatePicture(STATE_HOVER, page.Picture(L"custom_btn_back_hover.png"));
    backButton->SetStatePicture(STATE_PRESSED, page.Picture(L"custom_btn_back_press.png"));
    page.Spacer(header, 22, ID_SPACER);
    page.CloseButton(header, 1, ID_CLOSE);

    CLayoutResource* body = page.Layout(root, 85, LAYOUT_VERTICAL, ID_LAYOUT, {24, 30, 24, 30});
    page.Text(body, 4, ID_HEADING, L"自定义安装", [](ResourceStyle& s) {
        ValueStyle(s);
        s.fontSize = 24;
    });
    page.Spacer(body, 2, ID_SPACER);
    CLayoutResource* pathRow = page.Layout(body, 2, LAYOUT_HORIZONTAL, ID_LAYOUT);
    page.Text(pathRow, 8, ID_TEXT, L"安装路径: ", LabelStyle);
    ResourceStyleSet editStyles;
    ValueStyle(editStyles[STATE_NORMAL]);
    edit_ = page.Child<CEditResource>(pathRow, 38, host, &editStyles);
    edit_->outsetY = 4;
    edit_->accessibleName = L"安装路径";
    ResourceStyleSet browse = LinkStyles(14, true);
    page.Child<CButtonResource>(pathRow, 4, ID_BROWSE, L"浏览", &browse)->link = true;
    page.Spacer(body, 2, ID_SPACER);
    CLayoutResource* spaceRow = page.Layout(body, 2, LAYOUT_HORIZONTAL, ID_LAYOUT);
    page.Text(spaceRow, 8, ID_TEXT, L"所需空间: ", LabelStyle);
    page.Text(spaceRow, 8, ID_NEEDED, L"", ValueStyle);
    page.Text(spaceRow, 8, ID_TEXT, L"可用空间: ", LabelStyle);
    page.Text(spaceRow, 8, ID_FREE, L"", ValueStyle);
    page.Text(spaceRow, 18, ID_WARNING, L"（该磁盘分区可用空间不足）", [](ResourceStyle& s) {
            s.textColor = 0xFFFF4D4F;
            s.fontSize = 12;
        })->visible = false;
    page.Spacer(body, 2, ID_SPACER);
    CLayoutResource* options = page.Layout(body, 2, LAYOUT_HORIZONTAL, ID_LAYOUT);
    page.Text(options, 8, ID_TEXT, L"其它选项: ", LabelStyle);
    page.Checkbox(options, 42, ID_PLAN, L"同意并参加用户体验改善计划")->outsetY = -4;
    page.Spacer(body, 4, ID_SPACER);
    page.MainButtonRow(body, 5, ID_LAYOUT, ID_SPACER, ID_START, L"开始安装");
    page.PlaceRoot();
    ReportPageView(L"自定义安装");
}

void CCustomeView::SetInstallPath(const std::wstring& path) {
    if (path == installPath) return;
    if (!IsValidInstallPath(path)) {
        SetWindowTextW(edit_->control(), installPath.c_str());
        return;
    }
    const uint64_t needed = static_cast<uint64_t>(RequiredInstallSpace(GetPkgInfo()));
    const uint64_t free = FreeSpaceOfPath(path);
    enoughSpace = needed < free;
    if (appendProductFolder) {
        installPath = InstallPathForFolder(path);
    } else {
        appendProductFolder = true;
        installPath = path;
    }
    static_cast<CTextResource*>(FindResourceById(ID_NEEDED))->text = FormatSize(static_cast<double>(needed));
    static_cast<CTextResource*>(FindResourceById(ID_FREE))->text = FormatSize(static_cast<double>(free));
    SetWindowTextW(edit_->control(), installPath.c_str());
    // The size texts changed whatever the start button does.
    SyncSpaceWarning();
    Invalidate();
}

bool CCustomeView::SyncSpaceWarning() {
    IBaseResource* start = FindResourceById(ID_START);
    IBaseResource* warning = FindResourceById(ID_WARNING);
    bool changed = false;
    if (enoughSpace) {
        if (start->state == STATE_DISABLED) start->state = STATE_NORMAL, changed = true;
        if (warning->visible) warning->visible = false, changed = true;
    } else {
        if (start->state != STATE_DISABLED) start->state = STATE_DISABLED, changed = true;
        if (!warning->visible) warning->visible = true, changed = true;
    }
    return changed;
}

bool CCustomeView::UpdateStates(int target, unsigned message) {
    bool changed = false;
    for (size_t i = 0; i < widgets.size(); ++i) {
        IBaseResource& widget = *widgets[i];
        const bool isTarget = static_cast<int>(i) == target;
        switch (widget.id) {
            case ID_BACK:
            case ID_BROWSE:
            case ID_CLOSE:
                if (widget.kind == RESOURCE_BUTTON) changed |= ApplyStateRule(&widget.state, isTarget, message);
                break;
            case ID_START:
                if (enoughSpace) changed |= ApplyStateRule(&widget.state, isTarget, message);
                break;
            case ID_PLAN:
                if (isTarget && message == MSG_WIDGET_CLICK) {
                    auto& box = static_cast<CCheckboxResource&>(widget);
                    box.checked = box.checked == 1 ? 0 : 1;
                    changed = true;
                }
                break;
            default:
                break;
        }
    }
    return SyncSpaceWarning() || changed;
}

void CCustomeView::HideEdit() { ShowWindow(edit_->control(), SW_HIDE); }

void CCustomeView::Browse() {
    BROWSEINFOW info{};
    info.hwndOwner = host;
    info.lpszTitle = L"安装路径选择：";
    info.ulFlags = BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (!chosen) return;
    wchar_t path[1024] = {};
    if (SHGetPathFromIDListW(chosen, path)) {
        SetInstallPath(path);
    } else {
        MessageBoxW(host, L"请选择正确的安装路径！", L"路径选择错误", MB_OK);
    }
    CoTaskMemFree(chosen);
}

void CCustomeView::OnClick(int id) {
    ILoggerServer* logger = GetLoggerServer();
    switch (id) {
        case ID_BACK:
            HideEdit();
            PostMessageW(host, MSG_SHOW_PAGE, PAGE_BEGIN, 0);
            break;
        case ID_BROWSE:
            Browse();
            break;
        case ID_START:
            ReportConfirmInstall(logger, L"开始安装", joinPlan);
            logger->WriteActionRecord(view_code::kCustom, "0005", "");
            HideEdit();
            PostMessageW(host, MSG_SHOW_PAGE, PAGE_PROGRESS, 0);
            break;
        case ID_CLOSE:
            cancel_.Run(*this);
            break;
        case ID_PLAN: {
            // The mark is read before UpdateStates toggles it; the event is
            // always sent while telemetry is on.
            const bool ticked = static_cast<CCheckboxResource*>(FindResourceById(ID_PLAN))->checked == 1;
            joinPlan = !ticked;
            if (!ticked) logger->Enable();
            ReportJoinPlan(logger, joinPlan);
            if (ticked) logger->Disable();
            break;
        }
        default:
            break;
    }
}

void CCustomeView::OnPress(int index, const IBaseResource* widget) {
    // Taking the focus from the edit control applies its text.
    if (!(widget && widget->kind == RESOURCE_EDIT)) SetFocus(host);
    CPageView::OnPress(index, widget);
}

bool CCustomeView::Clickable(const IBaseResource& widget) const {
    return widget.kind == RESOURCE_CHECKBOX || (widget.kind == RESOURCE_BUTTON && widget.state != STATE_DISABLED);
}

LRESULT CCustomeView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        cancel_.Run(*this);
        return 0;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == ID_EDIT && HIWORD(wParam) == EN_KILLFOCUS) {
        wchar_t text[261] = {};
        GetWindowTextW(edit_->control(), text, 261);
        SetInstallPath(text);
    }
    return CPageView::OnMessage(message, wParam, lParam);
}
