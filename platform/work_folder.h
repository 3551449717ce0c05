// The per-run work folder: made new for this process before the entry point
// runs, removed with its contents when the process ends.
#pragma once

#include <string>

// With a trailing backslash; empty when it could not be made.
std::wstring GetWorkFolder();
