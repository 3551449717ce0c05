// The download engine's rules that need no Win32: URLs and redirects, the
// HEAD answer's name and length, the file-name check, the range answer,
// the range split.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download/file_name_rules.h"
#include "download/header_lines.h"
#include "download/ini_text.h"
#include "download/range_answer.h"
#include "download/range_plan.h"
#include "download/resume_record.h"
#include "download/url_parts.h"

namespace {

// SplitUrl reports a bad URL by throwing a plain C string, so only that type is caught; another
// exception type would leave this helper and fail the test. "(nothing)" stands for a URL that was
// accepted.
std::string Thrown(const std::string& url) {
    try {
        SplitUrl(url);
    } catch (const char* text) {
        return text;
    }
    return "(nothing)";
}

}  // namespace

TEST(SplitUrl, HostPortAndPath) {
    const struct {
        const char* url;
        const char* host;
        uint16_t port;
        const char* path;
        bool secure;
    } cases[] = {
        {"http://h:81/dl/setup.exe", "h", 81, "/dl/setup.exe", false},
        {"http://h/a", "h", 80, "/a", false},
        {"https://secure.example/x.exe", "secure.example", 443, "/x.exe", true},  // TLS, port 443
        {"HTTPS://secure.example/x.exe", "secure.example", 443, "/x.exe", true},
        {"https://secure.example:8443/x.exe", "secure.example", 8443, "/x.exe", true},
        {"https:/secure.example/x.exe", "secure.example", 443, "/x.exe", true},
        {"httpsx://h/a", "h", 80, "/a", false},            // https: exactly, else plain
        {"http://h//a///b?q=1/2", "h", 80, "/a/b?q=1/2", false},  // empty pieces dropped
        {"http://h:65617/a", "h", 81, "/a", false},               // port truncated to 16 bits
        {"/dl/setup.exe/x", "setup.exe", 80, "/x", false},         // scheme piece not examined
        // IPv6 literals: the host without its brackets.
        {"http://[2001:db8::1]:8080/path", "2001:db8::1", 8080, "/path", false},
        {"http://[::1]/a", "::1", 80, "/a", false},
        {"https://[::1]/a", "::1", 443, "/a", true},
        {"http://[::ffff:127.0.0.1]:81/a", "::ffff:127.0.0.1", 81, "/a", false},
    };
    for (const auto& c : cases) {
        const UrlParts parts = SplitUrl(c.url);
        EXPECT_EQ(parts.host, c.host) << c.url;
        EXPECT_EQ(parts.port, c.port) << c.url;
        EXPECT_EQ(parts.path, c.path) << c.url;
        EXPECT_EQ(parts.secure, c.secure) << c.url;
    }
}

TEST(SplitUrl, RefusesTooFewPiecesAndTwoColons) {
    EXPECT_EQ(Thrown("http://h/"), "invalid url");
    EXPECT_EQ(Thrown("http://h"), "invalid url");
    EXPECT_EQ(Thrown(""), "invalid url");
    EXPECT_EQ(Thrown("/dl/setup.exe"), "invalid url");
    EXPECT_EQ(Thrown("http://h:1:2/a"), "invalid host");
    // Bracketed hosts that are not an address, or with text after "]".
    const char* const badBrackets[] = {"http://[::1/a", "http://[]/a", "http://[::1]x/a", "http://[::1]80/a",
                                       "http://[h:1]:80/a", "http://:[81]/a"};
    for (const char* url : badBrackets) EXPECT_EQ(Thrown(url), "invalid host") << url;
}

TEST(ParseUrl, HandsTheRefusalReasonToTheReportAndThrows) {
    static std::vector<std::string> reported;
    const UrlRefusedReport report = [](const char* reason) { reported.emplace_back(reason); };
    const struct {
        const char* url;
        const char* reason;  // null: parsed
    } cases[] = {
        {"http://h:81/dl/setup.exe", nullptr},
        {"https://[::1]/a", nullptr},
        {"http://h/", "invalid url"},
        {"http://h:1:2/a", "invalid host"},
        {"http://[::1]x/a", "invalid host"},
    };
    for (const auto& c : cases) {
        reported.clear();
        std::string thrown;
        UrlParts parts;
        try {
            parts = ParseUrl(c.url, report);
        } catch (const char* text) {
            thrown = text;
        }
        if (c.reason == nullptr) {
            EXPECT_TRUE(thrown.empty()) << c.url;
            EXPECT_TRUE(reported.empty()) << c.url;
            EXPECT_EQ(parts.host, SplitUrl(c.url).host) << c.url;
            EXPECT_EQ(parts.port, SplitUrl(c.url).port) << c.url;
        } else {
            EXPECT_EQ(thrown, "init url failed") << c.url;
            EXPECT_EQ(reported, std::vector<std::string>{c.reason}) << c.url;
        }
    }
}

TEST(RedirectTarget, AbsoluteRelativeAndOther) {
    EXPECT_EQ(RedirectTarget("http://other:82/b.exe", "h", 81), "http://other:82/b.exe");
    EXPECT_EQ(RedirectTarget("/dl/setup.exe", "h", 81), "http://h:81/dl/setup.exe");
    EXPECT_EQ(RedirectTarget("/x", "h", 80), "http://h:80/x");
    EXPECT_EQ(RedirectTarget("/x", "::1", 8080), "http://[::1]:8080/x");
    EXPECT_EQ(RedirectTarget("http://[::1]:82/b.exe", "h", 81), "http://[::1]:82/b.exe");
    EXPECT_EQ(RedirectTarget("setup.exe", "h", 81), "setup.exe");
    EXPECT_EQ(RedirectTarget("", "h", 81), "");
    // A relative Location keeps the scheme of the URL it came from.
    EXPECT_EQ(RedirectTarget("/dl/setup.exe", "h", 443, true), "https://h:443/dl/setup.exe");
    EXPECT_EQ(RedirectTarget("https://other/b.exe", "h", 80), "https://other/b.exe");
}

TEST(RedirectTarget, FromHttpsOnlyToHttps) {
    EXPECT_TRUE(IsDowngrade(true, "http://h/a.exe"));
    EXPECT_TRUE(IsDowngrade(true, "setup.exe"));
    EXPECT_FALSE(IsDowngrade(true, "https://h/a.exe"));
    EXPECT_FALSE(IsDowngrade(true, "HTTPS://h/a.exe"));
    EXPECT_FALSE(IsDowngrade(false, "http://h/a.exe"));
    EXPECT_FALSE(IsDowngrade(false, "https://h/a.exe"));  // an upgrade is followed
}

// The name must match up to its colon: "Locationx:" is another header, and "Location /b" has no
// colon. Blanks before the value are dropped. A length that is missing, empty or not a number
// reads as 0, so a caller can't tell these from a real length of 0.
TEST(HeaderLines, NamesWithoutRegardToCaseValuesKeepTheirs) {
    const std::vector<std::string> lines = {"HTTP/1.1 302 Found", "location:  /Dl/Setup.EXE",
                                            "content-length: 1234", "X-Other: 1"};
    std::string value;
    ASSERT_TRUE(FindHeader(lines, "Location", &value));
    EXPECT_EQ(value, "/Dl/Setup.EXE");
    EXPECT_EQ(ContentLengthOf(lines), 1234);
    EXPECT_FALSE(FindHeader(lines, "Content-Range", &value));
    EXPECT_FALSE(FindHeader({"Locationx: /a", "Location /b"}, "Location", &value));
    EXPECT_EQ(ContentLengthOf({"Content-Length: abc"}), 0);
    EXPECT_EQ(ContentLengthOf({"Content-Length:"}), 0);
    EXPECT_EQ(ContentLengthOf({}), 0);
}

// A quoted name may hold blanks but needs its closing quote. An unquoted one ends at the next
// semicolon and loses the blanks around it. The extended form "filename*=" is not read, and a
// filename in another header doesn't count. An empty result means that the answer gave no usable
// name.
TEST(HeaderLines, DispositionFileName) {
    const struct {
        const char* line;
        const char* name;
    } cases[] = {
        {"Content-Disposition: attachment; filename=\"a b.exe\"", "a b.exe"},
        {"Content-Disposition: attachment; filename=x.exe", "x.exe"},
        {"Content-disposition: attachment; filename=x.exe; size=3", "x.exe"},
        {"CONTENT-DISPOSITION: attachment; FileName=\"Up.exe\"", "Up.exe"},
        {"Content-Disposition: attachment; filename= y.exe ", "y.exe"},
        {"Content-Disposition: attachment; filename=\"unterminated.exe", ""},
        {"Content-Disposition: attachment; filename*=UTF-8''z.exe", ""},
        {"Content-Disposition: inline", ""},
        {"X-Note: filename=\"not-this.exe\"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DispositionFileName({"HTTP/1.1 200 OK", c.line}), c.name) << c.line;
    }
}

// A name passes if it can stand as a single file name on Windows. Separators, drive colons,
// wildcards, control characters, a final dot or blank and the device names are refused. A device
// name counts with an extension or a blank before it too ("con.exe", "AUX .exe"), but it must be
// the whole stem, so "COM10.exe" and "console.exe" pass.
TEST(FileNameRules, OnlyPlainNamesPass) {
    const struct {
        const wchar_t* name;
        bool plain;
    } cases[] = {
        {L"setup.exe", true},
        {L"a b.exe", true},
        {L"Setup_install.exe", true},
        {L"澄明.exe", true},
        {L"", false},
        {L".", false},
        {L"..", false},
        {L"..\\evil.exe", false},
        {L"../evil.exe", false},
        {L"C:evil.exe", false},
        {L"C:\\Windows\\evil.exe", false},
        {L"dir/evil.exe", false},
        {L"a?.exe", false},
        {L"a*.exe", false},
        {L"a|b.exe", false},
        {L"a<b>.exe", false},
        {L"q\"uote.exe", false},
        {L"tab\t.exe", false},
        {L"trailing.", false},
        {L"trailing ", false},
        {L"CON", false},
        {L"con.exe", false},
        {L"Nul.txt", false},
        {L"COM1.exe", false},
        {L"lpt9", false},
        {L"AUX .exe", false},
        {L"CONOUT$", false},
        {L"COM10.exe", true},
        {L"console.exe", true},
    };
    for (const auto& c : cases) {
        // The message gives the name's length as a hint to the table row; some rows share a
        // length.
        EXPECT_EQ(IsPlainFileName(c.name), c.plain) << static_cast<int>(wcslen(c.name));
    }
}

// The query is cut off before the path is split, so the slash in "?a/b" doesn't make "b" the last
// segment. A trailing slash is skipped as an empty piece, which leaves "dir".
TEST(FileNameRules, LastUrlSegment) {
    EXPECT_EQ(LastUrlSegment("http://h/pc/install.exe?x=1"), "install.exe");
    EXPECT_EQ(LastUrlSegment("http://h:81/dl/setup.exe"), "setup.exe");
    EXPECT_EQ(LastUrlSegment("http://h/dir/?a/b"), "dir");
    EXPECT_EQ(LastUrlSegment("?only"), "only");  // empty pieces are dropped first
    EXPECT_EQ(LastUrlSegment("///"), "");
    EXPECT_EQ(LastUrlSegment(""), "");
}

TEST(FileNameRules, DownloadTargetInTheCacheFolderElseTheWorkFolder) {
    const struct {
        const wchar_t* cache;
        const wchar_t* work;
        const wchar_t* name;
        const wchar_t* target;
    } cases[] = {
        {L"C:\\AppData\\BrisolPkg\\", L"D:\\BrisolPkg_1\\", L"setup.exe", L"C:\\AppData\\BrisolPkg\\TELMAR\\setup.exe"},
        {L"", L"D:\\BrisolPkg_1\\", L"setup.exe", L"D:\\BrisolPkg_1\\setup.exe"},  // the cache folder refused
        {L"", L"D:\\BrisolPkg_1\\", L"..\\evil.exe", L"D:\\BrisolPkg_1\\BrisolPkg.exe"},
        {L"C:\\c\\", L"", L"CON", L"C:\\c\\TELMAR\\BrisolPkg.exe"},
        {L"", L"", L"setup.exe", L""},  // never a path relative to the current folder
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DownloadTargetPath(c.cache, c.work, c.name, L"BrisolPkg.exe"), c.target) << static_cast<int>(wcslen(c.name));
    }
}

// The result is the offset just behind the blank line, where the body starts: here the size less
// the four bytes of "BODY". The first 20 bytes hold just the status line's text, so the answer is
// -1, as it is for a blank line that is cut short.
TEST(RangeAnswer, HeaderEnd) {
    const std::string header = "HTTP/1.1 206 Partial\r\nA: b\r\n\r\nBODY";
    EXPECT_EQ(FindHeaderEnd(header.data(), header.size()), static_cast<int64_t>(header.size() - 4));
    EXPECT_EQ(FindHeaderEnd(header.data(), 20), -1);
    // The length 6 is passed because the constructor would otherwise stop at the first zero byte.
    // The search has to go by the given size too: two zeros and the four bytes of the blank line
    // make 6.
    const std::string zeros("\0\0\r\n\r\n", 6);
    EXPECT_EQ(FindHeaderEnd(zeros.data(), zeros.size()), 6);
    EXPECT_EQ(FindHeaderEnd("\r\n\r", 3), -1);
}

TEST(RangeAnswer, ContentRange) {
    int64_t first = 0, last = 0;
    EXPECT_TRUE(ParseContentRange("bytes 500-1000/1001", &first, &last));
    EXPECT_EQ(first, 500);
    EXPECT_EQ(last, 1000);
    EXPECT_TRUE(ParseContentRange("Bytes 0-0/*", &first, &last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    EXPECT_FALSE(ParseContentRange("bytes */1001", &first, &last));
    EXPECT_FALSE(ParseContentRange("bytes 9-3/10", &first, &last));
    EXPECT_FALSE(ParseContentRange("bytes -3-5/10", &first, &last));
    EXPECT_FALSE(ParseContentRange("items 0-5/10", &first, &last));
    EXPECT_FALSE(ParseContentRange("bytes 0-5", &first, &last));
    EXPECT_FALSE(ParseContentRange("bytes 99999999999999999999-1/2", &first, &last));
}

// next is the first byte still missing. A 206 must start exactly there, or its bytes would land at
// the wrong offset. A 200 carries the file from byte 0, so it fits only when next is 0. The status
// counts before the headers: a 500 with a fitting Content-Range is still refused, and a redirect
// without a Location is no redirect.
TEST(RangeAnswer, BodyOnlyFromTheRequestedStart) {
    const struct {
        const char* header;
        int64_t next;
        RangeAnswer::Kind kind;
    } cases[] = {
        {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 500-1000/1001\r\n\r\n", 500, RangeAnswer::kBody},
        {"HTTP/1.1 206 Partial Content\r\ncontent-range: bytes 500-1000/1001\r\n\r\n", 500, RangeAnswer::kBody},
        {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 501-1000/1001\r\n\r\n", 500, RangeAnswer::kRefused},
        {"HTTP/1.1 206 Partial Content\r\n\r\n", 500, RangeAnswer::kRefused},
        {"HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\n", 0, RangeAnswer::kBody},
        {"HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\n", 500, RangeAnswer::kRefused},
        {"HTTP/1.1 404 Not Found\r\n\r\n", 0, RangeAnswer::kRefused},
        {"HTTP/1.1 500 Oops\r\nContent-Range: bytes 0-9/10\r\n\r\n", 0, RangeAnswer::kRefused},
        {"HTTP/1.1 302 Found\r\nLocation: http://h/x\r\n\r\n", 0, RangeAnswer::kRedirect},
        {"HTTP/1.1 301 Moved\r\n\r\n", 0, RangeAnswer::kRefused},
        {"garbage\r\n\r\n", 0, RangeAnswer::kRefused},
        {"\r\n\r\n", 0, RangeAnswer::kRefused},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadRangeAnswer(c.header, c.next).kind, c.kind) << c.header;
    }
    // The location is handed back as the server sent it; a relative one is not yet joined to a
    // host.
    EXPECT_EQ(ReadRangeAnswer("HTTP/1.1 302 Found\r\nlocation: /dl/a.exe\r\n\r\n", 0).location, "/dl/a.exe");
}

TEST(RangeAnswer, ChunkedAnswersAreNeverTakenAsTheBytes) {
    const struct {
        const char* header;
        int64_t next;
    } cases[] = {
        {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 500-1000/1001\r\nTransfer-Encoding: chunked\r\n\r\n", 500},
        {"HTTP/1.1 206 Partial Content\r\ntransfer-encoding: gzip, chunked\r\nContent-Range: bytes 500-1000/1001\r\n\r\n",
         500},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 1001\r\n\r\n", 0},
    };
    for (const auto& c : cases) {
        const RangeAnswer answer = ReadRangeAnswer(c.header, c.next);
        EXPECT_EQ(answer.kind, RangeAnswer::kRefused) << c.header;
        EXPECT_EQ(answer.wholeLength, -1) << c.header;
    }
    EXPECT_EQ(ReadRangeAnswer("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 500-1000/1001\r\n"
                              "Transfer-Encoding: identity\r\n\r\n",
                              500)
                  .kind,
              RangeAnswer::kBody);
}

TEST(RangeAnswer, WholeFileAnswerCarriesItsLengthAndValidator) {
    RangeAnswer answer = ReadRangeAnswer("HTTP/1.1 200 OK\r\nContent-Length: 1001\r\nETag: \"ab-1\"\r\n\r\n", 500);
    EXPECT_EQ(answer.kind, RangeAnswer::kRefused);  // not the range; the downloader may take it whole
    EXPECT_EQ(answer.wholeLength, 1001);
    EXPECT_EQ(answer.validator, "\"ab-1\"");
    EXPECT_EQ(ReadRangeAnswer("HTTP/1.1 200 OK\r\n\r\n", 0).wholeLength, -1);
    EXPECT_EQ(ReadRangeAnswer("HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n", 0).wholeLength, -1);
    EXPECT_EQ(ReadRangeAnswer("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-9/10\r\n"
                              "Content-Length: 10\r\n\r\n",
                              0)
                  .wholeLength,
              -1);
}

TEST(HeaderLines, ValidatorAndRangeRefusal) {
    const struct {
        std::vector<std::string> lines;
        std::string validator;
        bool refuses;
    } cases[] = {
        {{"ETag: \"5f-3e9\"", "Last-Modified: Sun, 03 Jan 2027 10:00:00 GMT"}, "\"5f-3e9\"", false},
        {{"etag: W/\"5f\"", "last-modified: Sun, 03 Jan 2027 10:00:00 GMT  "}, "Sun, 03 Jan 2027 10:00:00 GMT", false},
        {{"ETag: 5f", "Accept-Ranges: none"}, "", true},
        {{"accept-ranges: None "}, "", true},
        {{"Accept-Ranges: bytes"}, "", false},
        {{}, "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValidatorOf(c.lines), c.validator);
        EXPECT_EQ(RefusesRanges(c.lines), c.refuses);
    }
}

TEST(ResumeRecord, RoundTripsAndRefusesAnythingInconsistent) {
    ResumeRecord record;
    record.md5 = "0123456789abcdef0123456789abcdef";
    record.length = 1001;
    record.url = "http://127.0.0.1:81/dl/setup.exe";
    record.validator = "\"5f-3e9\"";
    record.ranges = {{0, 200, 499}, {500, 1001, 1000}};
    const std::string text = FormatResumeRecord(record);
    EXPECT_EQ(text,
              "brisol-resume 1\nmd5 0123456789abcdef0123456789abcdef\nlength 1001\n"
              "url http://127.0.0.1:81/dl/setup.exe\nvalidator \"5f-3e9\"\nrange 0 200 499\nrange 500 1001 1000\n");
    ResumeRecord read;
    ASSERT_TRUE(ParseResumeRecord(text, &read));
    EXPECT_EQ(read.md5, record.md5);
    EXPECT_EQ(read.length, 1001);
    EXPECT_EQ(read.url, record.url);
    EXPECT_EQ(read.validator, record.validator);
    ASSERT_EQ(read.ranges.size(), 2u);
    EXPECT_EQ(read.ranges[0].next, 200);
    EXPECT_EQ(read.ranges[1].next, 1001);
    EXPECT_EQ(WrittenBytes(read), 200 + 501);

    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    const std::string broken[] = {
        "",
        text.substr(0, text.size() - 1),            // torn: the last line break missing
        text.substr(0, text.find("range 500")),     // the second range missing: the file not covered
        replaced("brisol-resume 1", "brisol-resume 2"),
        replaced("0123456789abcdef", "0123456789ABCDEF"),
        replaced("length 1001", "length 1002"),
        replaced("length 1001", "length -1"),
        replaced("range 0 200 499", "range 0 500 499\nrange 0 1 2"),
        replaced("range 0 200 499", "range 0 501 499"),  // next past the range
        replaced("range 500 1001", "range 499 1001"),    // overlapping
        replaced("validator \"5f-3e9\"", "validator "),
        replaced("url ", "url2 "),
        text + "md5 0123456789abcdef0123456789abcdef\n",
        text + "garbage\n",
        std::string("\0\0\0", 3),
    };
    for (const std::string& bad : broken) {
        EXPECT_FALSE(ParseResumeRecord(bad, &read)) << bad;
    }
    // A value with a line break cannot be written.
    ResumeRecord twoLines = record;
    twoLines.url += "\nrange 0 0 0";
    EXPECT_EQ(FormatResumeRecord(twoLines), "");
    // Empty ranges (a file shorter than the ranges) are left out.
    ResumeRecord oneByte = record;
    oneByte.length = 1;
    oneByte.ranges = {{0, 0, -1}, {0, 0, 0}};
    EXPECT_EQ(FormatResumeRecord(oneByte).substr(FormatResumeRecord(oneByte).find("range")), "range 0 0 0\n");
}

TEST(RangePlan, SplitsIntoTwoWithTheRestInTheLast) {
    const struct {
        int64_t total;
        ByteRange first, second;
    } cases[] = {
        {1001, {0, 499}, {500, 1000}},
        {1, {0, -1}, {0, 0}},
        {2, {0, 0}, {1, 1}},
        {1000, {0, 499}, {500, 999}},
        {8LL << 30, {0, (4LL << 30) - 1}, {4LL << 30, (8LL << 30) - 1}},
    };
    for (const auto& c : cases) {
        const std::vector<ByteRange> ranges = SplitRanges(c.total, 2);
        ASSERT_EQ(ranges.size(), 2u);
        EXPECT_EQ(ranges[0].next, c.first.next) << c.total;
        EXPECT_EQ(ranges[0].last, c.first.last) << c.total;
        EXPECT_EQ(ranges[1].next, c.second.next) << c.total;
        EXPECT_EQ(ranges[1].last, c.second.last) << c.total;
    }
    EXPECT_TRUE(SplitRanges(1, 2)[0].complete());
    EXPECT_FALSE(SplitRanges(1, 2)[1].complete());
    EXPECT_TRUE(SplitRanges(10, 0).empty());
}

TEST(IniText, SetsOneKeyAndKeepsEverythingElse) {
    const struct {
        const wchar_t* before;
        const wchar_t* key;
        const wchar_t* value;
        const wchar_t* after;
    } cases[] = {
        {L"", L"md5", L"ab", L"[General]\r\nmd5=ab\r\n"},
        {L"[General]\r\nmd5=\r\npath=\r\n", L"path", L"C:\\澄明\\a.exe",
         L"[General]\r\nmd5=\r\npath=C:\\澄明\\a.exe\r\n"},
        {L"[general]\nMD5 = old\n", L"md5", L"new", L"[general]\r\nmd5=new\r\n"},
        {L"[General]\r\nmd5=1\r\n\r\n[Other]\r\npath=keep\r\n", L"path", L"p",
         L"[General]\r\nmd5=1\r\npath=p\r\n\r\n[Other]\r\npath=keep\r\n"},
        {L"[Other]\r\nmd5=keep\r\n", L"md5", L"x", L"[Other]\r\nmd5=keep\r\n[General]\r\nmd5=x\r\n"},
        {L"; note\r\n[General]\r\nlaunch_appname=a\r\n", L"launch_appname", L"", L"; note\r\n[General]\r\nlaunch_appname=\r\n"},
        {L"[General]\r\nmd5=1\r\nmd5=2\r\n", L"md5", L"3", L"[General]\r\nmd5=3\r\nmd5=2\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SetIniValue(c.before, L"General", c.key, c.value), c.after) << testing::PrintToString(c.before);
    }
}
