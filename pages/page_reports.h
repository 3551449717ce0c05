// The telemetry events of the pages and their dialogs, sent through the
// logger given.
#pragma once

class ILoggerServer;

// "vInstallPage": a page or dialog was shown.
void ReportPageView(ILoggerServer* logger, bool isReinstall, const wchar_t* windowsName);
// "pConfirmInstall" from the begin page's entrance.
void ReportConfirmInstall(ILoggerServer* logger, const wchar_t* entrance);
// "pConfirmInstall" from the custom page, with the programme's tick.
void ReportConfirmInstall(ILoggerServer* logger, const wchar_t* entrance, bool joinPlan);
// "vJoinPlan": the user-experience programme's tick changed.
void ReportJoinPlan(ILoggerServer* logger, bool joinPlan);
// "pCancelInstall": the cancel was confirmed in the named window.
void ReportCancelInstall(ILoggerServer* logger, bool isReinstall, const wchar_t* windowsName);
// "pCloseStartPage" and "pImmediateUse" of the finished page.
void ReportCloseStartPage(ILoggerServer* logger);
void ReportImmediateUse(ILoggerServer* logger);
// "vReInstallOpera": the reinstall page's choice.
void ReportReinstallChoice(ILoggerServer* logger, const wchar_t* choice);
