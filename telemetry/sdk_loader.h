// Unpacking, checking, loading and initialising the SDK library (Zel.dll)
// that the installer carries as resource "BinarySystem" 105 (Zel.zip).
// Every function throws a constant text on failure; the logger server's
// construction catches it and goes on without telemetry.
#pragma once

#include <string>

#include "telemetry/sdk_tables.h"

class CLoggerServer;

// Writes the embedded archive into the work folder; its path.
std::wstring ExtractSdkArchive();
// Unpacks the archive into the cache folder's "Zel\"; that folder.
std::wstring UnpackSdkArchive(const std::wstring& archive);
// The same into folder (trailing backslash), made when missing.
std::wstring UnpackSdkArchiveInto(const std::wstring& folder, const std::wstring& archive);
// Loads folder's Zel.dll, but only when it is byte-identical to the
// archive's entry, looks its exports up and initialises it. True when it
// got as far as the data group; the tables go to the logger.
bool LoadSdkLibrary(CLoggerServer* logger, const std::wstring& folder, const std::wstring& archive);
// Creates the library handle and hands the library the built-in settings.
void InitializeSdk(SdkCoreFunctions* core);
