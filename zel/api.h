// The library's operations behind its exports, on its process-wide state
// (api_state.h). Each returns what its export returns: a status (0 for
// success) or a buffer, null on failure. The exports have checked the
// handle they were given.
#pragma once

namespace zel {

struct Handle;

// ---- Library handle and settings
int Create(void** handle);
// Delivers what it can within a moment; the last handle ends the delivery.
int Free(Handle* handle);
int SetApplyKey(const char* appId, const char* appKey);
int SetAppInfo(const char* appName);
int SetHostInfo(const char* host, int port);
int SetSensorUrl(const char* path);
int SetMidVersion(int version);
// The public key checks the package server's signature on every answer;
// without one no answer opens. The library needs no private key (the
// server keeps its own).
int SetPubCertificate(const char* keyText);
// 0 plain HTTP (the default), 1 HTTPS: TLS through the system's provider,
// the collector's certificate checked for the host name. Anything else is
// refused and changes nothing.
int SetNetProtocol(int protocol);

// ---- Package-exchange seal; buffers from malloc
char* BuildHttpData(const char* apiPath, const char* bytes, int length, int* lengthOut, const char* urlVersion);
char* DecryptData(const char* bytes, int length, int* lengthOut);

// ---- Machine identifier and pages
const char* MidEx(int variant);
// Web pages only: never a way to start programs.
int OpenUrl(const char* url);

}  // namespace zel
