// Every sensor event the installer sends and every property it gives them.
#pragma once

namespace event_name {
// Start and quit of the installer, and the crash report.
constexpr char kSoftInstall[] = "vSoftInstall";
constexpr char kSoftQuit[] = "vSoftQuit";
constexpr char kSoftDump[] = "vSoftDump";
// The window, its pages and dialogs.
constexpr char kInstallPage[] = "vInstallPage";
constexpr char kInstallPathError[] = "vInstallPathError";
constexpr char kReInstall[] = "vReInstall";
constexpr char kReInstallOpera[] = "vReInstallOpera";
constexpr char kJoinPlan[] = "vJoinPlan";
constexpr char kConfirmInstall[] = "pConfirmInstall";
constexpr char kCancelInstall[] = "pCancelInstall";
constexpr char kCloseStartPage[] = "pCloseStartPage";
constexpr char kImmediateUse[] = "pImmediateUse";
// The skin resources.
constexpr char kResourceMgrStart[] = "vResourceMgrStart";
constexpr char kResourceError[] = "vResourceError";
constexpr char kResourceStatus[] = "vResourceStatus";
// The network fallbacks that worked.
constexpr char kNetworkCheck[] = "vNetworkCheck";
// The download and the setup program's run.
constexpr char kSoftDownloadStart[] = "vSoftDownloadStart";
constexpr char kSoftDownloadError[] = "vSoftDownloadError";
constexpr char kSoftDownloadResult[] = "vSoftDownloadResult";
constexpr char kSoftInstallStart[] = "vSoftInstallStart";
constexpr char kSoftInstallError[] = "vSoftInstallError";
constexpr char kSoftInstallResult[] = "vSoftInstallResult";
}  // namespace event_name

namespace property_name {
constexpr char kChooseJoinPlan[] = "choose_join_plan";
constexpr char kConfirmEntrance[] = "confirm_entrance";
constexpr char kConnType[] = "conn_type";
constexpr char kDownloadTime[] = "download_time";
constexpr char kErrorStatus[] = "error_status";
constexpr char kErrorType[] = "error_type";
constexpr char kEventName[] = "event_name";
constexpr char kHostName[] = "host_name";
constexpr char kInstallStatus[] = "install_status";
constexpr char kInstallType[] = "install_type";
constexpr char kIsFirstInstall[] = "is_first_install";
constexpr char kIsReinstall[] = "is_reinstall";
constexpr char kNetworkType[] = "network_type";
constexpr char kParentAppName[] = "parent_app_name";
constexpr char kResourceStatus[] = "resource_status";
constexpr char kResumedBytes[] = "resumed_bytes";
constexpr char kSoftDownloadStatus[] = "soft_download_status";
constexpr char kSoftPackageName[] = "soft_package_name";
constexpr char kWindowsName[] = "windows_name";
}  // namespace property_name
