// The line logic of the outbox file, apart from its Win32 file access: the
// file lies in a folder the user owns, so its bytes are outside input.
// No windows.h here; also built natively and fuzzed.
#pragma once

#include <cstddef>
#include <string>

namespace zel {

// The length of the batch at the start of text: whole lines only (a last
// line without its newline is still being written), at most maxBytes, but
// at least one whole line when there is one. lineCount receives the lines.
size_t WholeLinePrefix(const std::string& text, size_t maxBytes, int* lineCount);

// The newest whole lines of text that fit into keepBytes. text is the end
// of a file, or all of it when fromStart; a line whose start is not in
// text, and a last line without its newline, are not whole.
std::string NewestWholeLines(const std::string& text, bool fromStart, size_t keepBytes);

}  // namespace zel
