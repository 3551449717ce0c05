#include "net/http_message.h"

#include "platform/strings.h"

namespace {

const char kUserAgent[] = "User-Agent:Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n";
const char kContentLength[] = "Content-Length:";
constexpr size_t kContentLengthSize = sizeof kContentLength - 1;

}  // namespace

std::string HostForHeader(const std::string& host) {
    return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

bool SplitBracketedHost(const std::string& text, std::string* host, std::string* portText) {
    if (text.empty() || text[0] != '[') return false;
    const size_t close = text.find(']');
    if (close == std::string::npos || close == 1) return false;
    // Inside the brackets only what an IPv6 address is written with.
    if (text.find_first_not_of("0123456789abcdefABCDEF:.", 1) != close) return false;
    if (close + 1 < text.size() && text[close + 1] != ':') return false;
    *host = text.substr(1, close - 1);
    *portText = close + 1 < text.size() ? text.substr(close + 2) : std::string();
    return true;
}

std::string BuildHeadRequest(const std::string& host, const std::string& path) {
    std::string request = "HEAD " + path + " HTTP/1.1\r\n";
    if (!host.empty()) request += "Host:" + HostForHeader(host) + "\r\n";
    request += "Accept:*/*\r\n";
    request += kUserAgent;
    request += "Connection:close\r\n\r\n";
    return request;
}

std::string BuildGetRequest(const std::string& host, const std::string& path) {
    std::string request = "GET " + path + " HTTP/1.0\r\n";
    if (!host.empty()) request += "Host: " + HostForHeader(host) + "\r\n";
    request += "Connection: close\r\n\r\n";
    return request;
}

std::string BuildRangedGetRequest(const std::string& host, const std::string& path, int64_t from,
                                  int64_t to) {
    std::string request = "GET " + path + " HTTP/1.1\r\n";
    request += "Host:" + HostForHeader(host) + "\r\n";
    request += "Accept:*/*\r\n";
    request += "Range:bytes=" + FormatInt64(from) + "-" + FormatInt64(to) + "\r\n";
    request += kUserAgent;
    request += "Connection:close\r\n\r\n";
    return request;
}

std::string BuildConnectRequest(const std::string& host, uint16_t port) {
    return "CONNECT " + HostForHeader(host) + ":" + FormatInt64(port) + " HTTP/1.1\r\n\r\n";
}

bool ResponseHeaderCollector::Add(char byte) {
    static const char kEnd[] = "\r\n\r\n";
    text_ += byte;
    // Lines ended by a bare LF: an empty one ends the header too.
    if (byte == '\n' && text_.size() >= 2 && text_[text_.size() - 2] == '\n') return true;
    if (matched_ > 0) {
        if (byte == kEnd[matched_]) {
            if (++matched_ == 4) return true;
            return false;
        }
        matched_ = 0;
    } else if (byte == '\r') {
        matched_ = 1;
        return false;
    }
    return text_.size() >= kMaxResponseHeaderBytes;
}

std::string StatusOfFirstLine(const std::string& line) {
    return line.size() >= 12 ? line.substr(9, 3) : std::string();
}

std::string StatusOfLine(const std::string& line) {
    return line.size() > 11 ? line.substr(9, 3) : std::string();
}

bool IsProxyAccepted(const std::string& reply) { return ParseInt64(StatusOfLine(reply)) == 200; }

int64_t ParseResponseHeader(const std::string& text, std::vector<std::string>* lines,
                            std::string* status) {
    std::vector<std::string> pieces = SplitNarrow(text, "\r\n");
    if (status) *status = pieces.empty() ? std::string() : StatusOfFirstLine(pieces[0]);
    int64_t length = 0;
    for (const std::string& line : pieces) {
        if (line.size() > kContentLengthSize && line.compare(0, kContentLengthSize, kContentLength) == 0) {
            length = ParseInt64(line.substr(kContentLengthSize));
            break;
        }
    }
    if (lines) *lines = std::move(pieces);
    return length;
}

bool IsReadableBodyLength(int64_t length) { return length >= 0 && length <= 0xFFFFFFFFLL; }

bool IsInterimStatus(const std::string& status) { return status.size() == 3 && status[0] == '1' && status != "101"; }

bool IsProxyReplyEnd(const std::string& reply) {
    const size_t n = reply.size();
    return (n >= 4 && reply.compare(n - 4, 4, "\r\n\r\n") == 0) || (n >= 2 && reply.compare(n - 2, 2, "\n\n") == 0);
}
