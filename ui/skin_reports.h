// The telemetry events of the skin resource manager, sent through the
// logger given.
#pragma once

class ILoggerServer;

// "vResourceMgrStart": the manager is being made.
void ReportResourceManagerStart(ILoggerServer* logger);
// "vResourceError" with what failed.
void ReportResourceError(ILoggerServer* logger, const wchar_t* reason);
// "vResourceStatus": whether the pictures were made.
void ReportResourceStatus(ILoggerServer* logger, bool created);
