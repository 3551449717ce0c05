// Authenticode check of a program file against the pinned signers.
#pragma once

#include <windows.h>

#include <string>

// True when the open file (read access) carries an intact Authenticode
// signature whose primary signer certificate's SHA-256 thumbprint is in the
// build setting list of pinned signers. The pinned certificate stands in
// for the chain: a root this machine does not trust, or a chain it cannot
// build offline, does not refuse it (PinnedSignatureAccepted); nothing is
// fetched from the network. With an empty list nothing passes. path
// names the same file; the signature is read through the handle, so hold it
// (write and delete sharing denied) until the file is used. The file
// pointer is moved.
bool HasPinnedSignature(HANDLE file, const std::wstring& path);

// The same against an explicit thumbprint list (ThumbprintListed's format).
bool HasPinnedSignature(HANDLE file, const std::wstring& path, const std::string& thumbprints);

// The same through the given WinVerifyTrust (null: the system's; a test
// records the call).
using WinVerifyTrustFunction = LONG(WINAPI*)(HWND, GUID*, LPVOID);
bool HasPinnedSignature(HANDLE file, const std::wstring& path, const std::string& thumbprints,
                        WinVerifyTrustFunction verify);

// The SHA-256 of the primary signer certificate of a file whose digest and
// signature WinVerifyTrust found intact (SignatureIntact), as raw bytes;
// empty when there is no intact signature.
std::string SignerThumbprint(HANDLE file, const std::wstring& path);
