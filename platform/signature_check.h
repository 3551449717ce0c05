// Authenticode check of a program file against the pinned signers.
#pragma once

#include <windows.h>

#include <string>

// True when the open file (read access) carries a valid Authenticode
// signature whose signer certificate's SHA-256 thumbprint is in the build
// setting list of pinned signers. With an empty list nothing passes. path
// names the same file; the signature is read through the handle, so hold it
// (write and delete sharing denied) until the file is used. The file
// pointer is moved.
bool HasPinnedSignature(HANDLE file, const std::wstring& path);

// The same against an explicit thumbprint list (ThumbprintListed's format).
bool HasPinnedSignature(HANDLE file, const std::wstring& path, const std::string& thumbprints);

// The SHA-256 of the signer certificate of a file whose signature
// WinVerifyTrust accepts, as raw bytes; empty when there is no valid
// signature.
std::string SignerThumbprint(HANDLE file, const std::wstring& path);
