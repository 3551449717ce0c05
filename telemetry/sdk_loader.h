// Unpacking, checking, loading and initialising the SDK library (Zel.dll)
// that the installer carries as resource "BinarySystem" 105 (Zel.zip).
// Every function throws a constant text on failure; the logger server's
// construction catches it and goes on without telemetry.
#pragma once

#include <string>

#include "telemetry/sdk_tables.h"

class CLoggerServer;

// The bytes of the embedded archive, read from the program's own
// resource: the only copy that nobody else can change while we run.
std::string EmbeddedSdkArchive();
// Writes the archive as "Zel.zip" into the work folder (a new file, never
// read back); its path. Throws without a work folder, so that nothing is
// written anywhere else.
std::wstring ExtractSdkArchive(const std::string& archive);
// The cache folder's "Zel\", where the library is unpacked.
std::wstring SdkLibraryFolder();
// Unpacks the archive into folder (trailing backslash), made when missing;
// refuses a folder reached through a link.
std::wstring UnpackSdkArchiveInto(const std::wstring& folder, const std::string& archive);
// Unpacks the archive into folder, then loads folder's Zel.dll, but only
// when it is byte-identical to the archive's entry, looks its exports up
// and initialises it. True when it got as far as the data group; the
// tables go to the logger.
bool UnpackAndLoadSdkLibrary(CLoggerServer* logger, const std::wstring& folder, const std::string& archive);
// Creates the library handle and hands the library the built-in settings.
void InitializeSdk(SdkCoreFunctions* core);
