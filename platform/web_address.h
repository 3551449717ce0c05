// Which texts may be handed to the shell as web addresses. No Win32 here
// (also built natively).
#pragma once

#include <string>

// An absolute http or https address (scheme in any case) with a host and
// only the characters an address may carry unescaped: no blanks, quotes or
// control characters that the registered handler's command line would take
// as the end of its argument, nothing beyond ASCII. Anything else (file:,
// a program, a path, another scheme) is never opened.
bool IsWebAddress(const std::wstring& address);
