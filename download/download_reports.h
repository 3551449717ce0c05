// The telemetry events of the download engine, sent through the logger
// given.
#pragma once

#include <cstdint>
#include <string>

class ILoggerServer;

// "error_type" values of "vSoftDownloadError".
extern const char kQueryThreadError[];     // the URL information worker
extern const char kDownloadThreadError[];  // the downloader and its range workers

void ReportDownloadError(ILoggerServer* logger, const char* errorType, const char* errorStatus);
void ReportDownloadStart(ILoggerServer* logger);
// "soft_download_status" and "download_time"; "resumed_bytes" (int, the
// bytes an earlier run had written, capped at INT_MAX) follows only for a
// download that resumed one.
void ReportDownloadResult(ILoggerServer* logger, const char* status, int seconds, int64_t resumedBytes = 0);
// A URL the workers cannot use: its reason to the debug channel and
// "vSoftDownloadError" of the URL information worker ("初始化失败").
void ReportUrlRefused(ILoggerServer* logger, const char* reason);
