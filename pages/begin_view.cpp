#include "pages/begin_view.h"

#include "build_settings.h"
#include "pages/page_builder.h"
#include "pages/page_messages.h"
#include "pages/page_reports.h"
#include "pages/page_rules.h"
#include "platform/shell_open.h"
#include "platform/encoding.h"
#include "telemetry/logger_server.h"

namespace {

enum LayoutId { ID_LAYOUT = 9, ID_SPACER = 10 };

}  // namespace

CBeginView::CBeginView(HWND host, IResourceMgr* skin) : CPageView(host, skin) {
    leaveKinds = kLeaveWithCheckbox;
    updateAfterClick = true;
    defaultId = ID_INSTALL;
    escapeId = ID_CLOSE;
    PageBuilder page(*this);
    CLayoutResource* root = page.LogoPageTop({ID_LAYOUT, ID_SPACER, ID_CLOSE, 1, ID_TITLE}, L"澄明数据恢复专家").first;
    page.Text(root, 6, ID_WARNING, L"温馨提示：请勿将本程序安装至您需要恢复的分区，以免待恢复的数据文件被覆盖！",
              [](ResourceStyle& s) {
                  s.textColor = 0xFFFF4D4F;
                  s.fontSize = 14;
                  s.hAlign = 1;
              });
    page.MainButtonRow(root, 16, ID_LAYOUT, ID_SPACER, ID_INSTALL, L"立即安装");
    page.Spacer(root, 10, ID_SPACER);
    CLayoutResource* agreement = page.Layout(root, 6, LAYOUT_HORIZONTAL, ID_LAYOUT, {0, 10, 0, 0}, 0);
    page.Checkbox(agreement, 12, ID_CHECKBOX, L"我已阅读并同意");
    ResourceStyleSet link = LinkStyles(14, true);
    page.Child<CButtonResource>(agreement, 10, ID_AGREEMENT, L"用户使用协议", &link)->link = true;
    page.Text(agreement, 20, ID_HINT, L"（勾选已阅读用户协议后才能安装）", [](ResourceStyle& s) {
            s.textColor = 0xFFFF4D4F;
            s.fontSize = 12;
            s.hAlign = 0;
            s.vAlign = 1;
        })->visible = false;
    ResourceStyleSet custom = LinkStyles(14, false);
    for (ResourceStyle& style : custom) {
        style.hAlign = 2;
        style.iconSide = 1;
    }
    CButtonResource* customButton = page.Child<CButtonResource>(agreement, 10, ID_CUSTOM, L"自定义安装", &custom);
    customButton->link = true;
    customButton->SetStatePicture(STATE_NORMAL, page.Picture(L"main_word_custom_normal.png"));
    customButton->SetStatePicture(STATE_HOVER, page.Picture(L"main_word_custom_hover.png"));
    customButton->SetStatePicture(STATE_PRESSED, page.Picture(L"main_word_custom_press.png"));
    customButton->SetStatePicture(STATE_DISABLED, page.Picture(L"main_word_custom_normal.png"));
    page.PlaceRoot();
    ReportPageView(L"立即安装");
}

void CBeginView::SetInstallAllowed(bool allowed) {
    if (allowed == installAllowed) return;
    installAllowed = allowed;
    FindResourceById(ID_INSTALL)->state = allowed ? STATE_NORMAL : STATE_DISABLED;
}

bool CBeginView::UpdateStates(int target, unsigned message) {
    bool changed = false;
    for (size_t i = 0; i < widgets.size(); ++i) {
        IBaseResource& widget = *widgets[i];
        const bool isTarget = static_cast<int>(i) == target;
        switch (widget.id) {
            case ID_CLOSE:
            case ID_AGREEMENT:
                changed |= ApplyStateRule(&widget.state, isTarget, message);
                break;
            case ID_INSTALL:
                if (agreementAccepted && installAllowed) changed |= ApplyStateRule(&widget.state, isTarget, message);
                break;
            case ID_CUSTOM:
                if (agreementAccepted) changed |= ApplyStateRule(&widget.state, isTarget, message);
                break;
            case ID_CHECKBOX: {
                if (!isTarget || message != MSG_WIDGET_CLICK) break;
                auto& box = static_cast<CCheckboxResource&>(widget);
                agreementAccepted = box.checked != 1;
                box.checked = agreementAccepted ? 1 : 0;
                FindResourceById(ID_HINT)->visible = !agreementAccepted;
                const int buttons = agreementAccepted ? STATE_NORMAL : STATE_DISABLED;
                if (installAllowed) FindResourceById(ID_INSTALL)->state = buttons;
                FindResourceById(ID_CUSTOM)->state = buttons;
                changed = true;
                break;
            }
            default:
                break;
        }
    }
    return changed;
}

void CBeginView::OnClick(int id) {
    ILoggerServer* logger = GetLoggerServer();
    switch (id) {
        case ID_CLOSE:
            logger->WriteActionRecord(view_code::kBegin, "0001", "");
            cancel_.Run(*this);
            break;
        case ID_INSTALL:
            ReportConfirmInstall(logger, L"立即安装");
            logger->WriteActionRecord(view_code::kBegin, "0002", "");
            PostMessageW(host, MSG_SHOW_PAGE, PAGE_PROGRESS, 0);
            break;
        case ID_CUSTOM:
            logger->WriteActionRecord(view_code::kBegin, "0005", "");
            PostMessageW(host, MSG_SHOW_PAGE, PAGE_CUSTOM, 0);
            break;
        case ID_AGREEMENT: {
            logger->WriteActionRecord(view_code::kBegin, "0004", "");
            const std::wstring address =
                AgreementAddress(settings::kSiteUrlW, settings::kAgreementPathW, AnsiToWide(logger->GetMid()));
            // Without a browser the link does nothing; the page stays as it is.
            OpenWebAddress(address, SW_SHOWNORMAL);
            break;
        }
        case ID_CHECKBOX:
            logger->WriteActionRecord(view_code::kBegin, "0003", "");
            break;
        default:
            break;
    }
}

bool CBeginView::Clickable(const IBaseResource& widget) const {
    return widget.kind != RESOURCE_IMAGE && !(widget.kind == RESOURCE_BUTTON && widget.state == STATE_DISABLED);
}

LRESULT CBeginView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_CLOSE) return CPageView::OnMessage(message, wParam, lParam);
    cancel_.Run(*this);
    return 0;
}
