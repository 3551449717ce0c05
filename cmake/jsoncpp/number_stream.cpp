#include "number_stream.h"

#include <cstdlib>
#include <limits>

namespace brisol {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The white space of the classic ctype<char>.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

JsonNumberStream& JsonNumberStream::operator>>(double& value) {
    if (failed_) return *this;
    // The stream's sentry: at the end after white space, nothing is read
    // and the value stays as it was.
    while (next_ < text_.size() && IsSpace(text_[next_])) ++next_;
    if (next_ == text_.size()) {
        failed_ = true;
        return *this;
    }
    // num_get's float extraction in the classic locale (decimal point '.',
    // no grouping): an optional sign, leading zeros kept as one, digits
    // with at most one point, then 'e' or 'E' once a digit was seen, with
    // an optional sign. It stops at the first character that does not fit.
    std::string taken;
    const size_t end = text_.size();
    size_t at = next_;
    if (text_[at] == '+' || text_[at] == '-') taken += text_[at++];
    bool mantissa = false;
    while (at < end && text_[at] == '0') {
        if (!mantissa) taken += '0';
        mantissa = true;
        ++at;
    }
    bool point = false, exponent = false;
    while (at < end) {
        const char c = text_[at];
        if (IsDigit(c)) {
            taken += c;
            mantissa = true;
        } else if (c == '.' && !point && !exponent) {
            taken += '.';
            point = true;
        } else if ((c == 'e' || c == 'E') && !exponent && mantissa) {
            taken += 'e';
            exponent = true;
            if (++at == end) break;
            if (text_[at] != '+' && text_[at] != '-') continue;
            taken += text_[at];
        } else {
            break;
        }
        ++at;
    }
    next_ = at;
    // The conversion of the generic locale model: all of the taken text
    // must convert, and an infinite result is an overflow.
    char* stop = nullptr;
    const double converted = std::strtod(taken.c_str(), &stop);
    if (stop == taken.c_str() || *stop != '\0') {
        value = 0.0;
        failed_ = true;
    } else if (converted == std::numeric_limits<double>::infinity()) {
        value = std::numeric_limits<double>::max();
        failed_ = true;
    } else if (converted == -std::numeric_limits<double>::infinity()) {
        value = -std::numeric_limits<double>::max();
        failed_ = true;
    } else {
        value = converted;
    }
    return *this;
}

}  // namespace brisol
