#include "platform/failure_reason.h"

#include <windows.h>

#include <exception>
#include <string>

void LogFailureReason(const char* where, const char* reason) noexcept {
    // Callers read the last error (a socket's too) after logging.
    const DWORD lastError = GetLastError();
    try {
        // The thrown texts are ASCII.
        const std::string line = std::string(where) + ": " + (reason ? reason : "") + "\n";
        OutputDebugStringA(line.c_str());
    } catch (...) {
        // Out of memory for the line: the reason is lost, the failure itself
        // was handled by the caller.
    }
    SetLastError(lastError);
}

const char* CurrentFailureReason() noexcept {
    try {
        throw;
    } catch (const char* text) {
        return text ? text : "unknown failure";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

void LogCurrentFailure(const char* where) noexcept { LogFailureReason(where, CurrentFailureReason()); }
