// The telemetry events of the download engine, sent through the logger
// given, and the URL parser that reports what it cannot parse.
#pragma once

#include <cstdint>
#include <string>

#include "download/url_parts.h"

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

// SplitUrl; a URL it refuses is reported ("初始化失败") through logger and
// throws "init url failed".
UrlParts ParseUrl(ILoggerServer* logger, const std::string& url);
