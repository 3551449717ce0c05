// Where the reason of a failure goes when no event carries it: the
// debugger's channel (OutputDebugStringA; a debugger or a capture tool
// shows it), never a file or the wire.
#pragma once

// Sends "<where>: <reason>" to the debug channel. Never throws.
void LogFailureReason(const char* where, const char* reason) noexcept;

// The reason of the exception being handled: a thrown text itself, a
// standard exception's what(), "unknown failure" for anything else. Call
// it only inside a catch block; the text lives as long as the exception.
const char* CurrentFailureReason() noexcept;

// Both at once, for a catch (...) that ends a step: the reason is logged
// as coming from where.
void LogCurrentFailure(const char* where) noexcept;
