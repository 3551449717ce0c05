/*
 * Builds one telemetry event for each page view or user choice and hands it to the logger passed
 * in. The event, with its properties chained on, is a temporary sent in the same statement, so no
 * state is kept between calls.
 */
#include "pages/page_reports.h"

#include "platform/encoding.h"
#include "telemetry/event_names.h"
#include "telemetry/telemetry_event.h"

using namespace property_name;

void ReportPageView(ILoggerServer* logger, bool isReinstall, const wchar_t* windowsName) {
    SendTelemetryEvent(logger, TelemetryEvent(event_name::kInstallPage)
                                   .Bool(kIsReinstall, isReinstall)
                                   .String(kWindowsName, WideToUtf8(windowsName)));
}

void ReportConfirmInstall(ILoggerServer* logger, const wchar_t* entrance) {
    SendTelemetryEvent(logger,
                       TelemetryEvent(event_name::kConfirmInstall).String(kConfirmEntrance, WideToUtf8(entrance)));
}

// A separate overload, so an event without the tick leaves that property out instead of sending
// false.
void ReportConfirmInstall(ILoggerServer* logger, const wchar_t* entrance, bool joinPlan) {
    SendTelemetryEvent(logger, TelemetryEvent(event_name::kConfirmInstall)
                                   .String(kConfirmEntrance, WideToUtf8(entrance))
                                   .Bool(kChooseJoinPlan, joinPlan));
}

void ReportJoinPlan(ILoggerServer* logger, bool joinPlan) {
    SendTelemetryEvent(logger, TelemetryEvent(event_name::kJoinPlan).Bool(kChooseJoinPlan, joinPlan));
}

// CancelConfirmation::Run calls this before it hides the window and posts the quit message.
void ReportCancelInstall(ILoggerServer* logger, bool isReinstall, const wchar_t* windowsName) {
    SendTelemetryEvent(logger, TelemetryEvent(event_name::kCancelInstall)
                                   .Bool(kIsReinstall, isReinstall)
                                   .String(kWindowsName, WideToUtf8(windowsName)));
}

void ReportCloseStartPage(ILoggerServer* logger) {
    SendTelemetryEvent(logger, TelemetryEvent(event_name::kCloseStartPage));
}

void ReportImmediateUse(ILoggerServer* logger) { SendTelemetryEvent(logger, TelemetryEvent(event_name::kImmediateUse)); }

// The choice travels as the value of the kEventName property; the event's own name stays
// kReInstallOpera.
void ReportReinstallChoice(ILoggerServer* logger, const wchar_t* choice) {
    SendTelemetryEvent(logger, TelemetryEvent(event_name::kReInstallOpera).String(kEventName, WideToUtf8(choice)));
}
