#pragma once
// The one thing jsoncpp's reader asks of an input string stream: `is >>
// double` on a number token, then whether that failed. This class gives
// the same answer and value as std::istringstream in the classic locale,
// without constructing a stream (every stream initialises the whole
// locale: all facets of both string ABIs, about 0.75 MB of a program).
#include <string>

namespace brisol {

class JsonNumberStream {
public:
    explicit JsonNumberStream(const std::string& text) : text_(text) {}

    // As std::istream::operator>>(double&): leading white space skipped,
    // the longest prefix of the number grammar taken, converted by strtod;
    // failure when nothing or not all of it converts, or it overflows.
    JsonNumberStream& operator>>(double& value);

    bool operator!() const { return failed_; }
    explicit operator bool() const { return !failed_; }

private:
    std::string text_;
    size_t next_ = 0;
    bool failed_ = false;
};

}  // namespace brisol
