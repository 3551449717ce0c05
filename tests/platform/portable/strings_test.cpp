#include "platform/strings.h"

#include <gtest/gtest.h>

#include <limits>

TEST(ParseInt64, ReadsTheLeadingNumberOrZero) {
    const struct {
        const char* text;
        int64_t expected;
    } cases[] = {
        {"42", 42},
        {"  42 apples", 42},
        {"-17", -17},
        {"+8", 8},
        {"3.1", 3},
        {"", 0},
        {"abc", 0},
        {"x12", 0},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        // Past the range it saturates instead of wrapping.
        {"99999999999999999999", std::numeric_limits<int64_t>::max()},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseInt64(c.text), c.expected) << '"' << c.text << '"';
}

TEST(FormatInt64, WritesDecimalAcrossTheWholeRange) {
    EXPECT_EQ(FormatInt64(0), "0");
    EXPECT_EQ(FormatInt64(-5), "-5");
    EXPECT_EQ(FormatInt64(4294967296LL), "4294967296");
    EXPECT_EQ(FormatInt64(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(ParseInt64(FormatInt64(std::numeric_limits<int64_t>::max())),
              std::numeric_limits<int64_t>::max());
}

TEST(TrimLeftChars, RemovesOnlyLeadingCharactersOfTheSet) {
    EXPECT_EQ(TrimLeftChars("   value  ", " "), "value  ");
    EXPECT_EQ(TrimLeftChars("\t \tx y", " \t"), "x y");
    EXPECT_EQ(TrimLeftChars("    ", " "), "");
    EXPECT_EQ(TrimLeftChars("abc", ""), "abc");
    EXPECT_EQ(TrimLeftChars("", " "), "");
}

TEST(FindText, FirstOccurrenceOrMinusOne) {
    const struct {
        const char* text;
        const char* what;
        int expected;
    } cases[] = {
        {"Content-Length: 5", "Length", 8},
        {"abcabc", "bc", 1},
        {"abc", "abc", 0},
        {"abc", "", -1},
        {"", "a", -1},
        {"ab", "abc", -1},  // longer than the text
        {"abc", "x", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindNarrow(c.text, c.what), c.expected) << c.text << " / " << c.what;
        const std::string t = c.text, w = c.what;
        EXPECT_EQ(FindWide(std::wstring(t.begin(), t.end()), std::wstring(w.begin(), w.end())),
                  c.expected);
    }
}

TEST(SplitText, DropsEmptyPiecesBetweenAnyDelimiters) {
    using V = std::vector<std::wstring>;
    EXPECT_EQ(SplitWide(L"\\a\\\\b\\", L"\\"), (V{L"a", L"b"}));
    EXPECT_EQ(SplitWide(L"C:\\Program Files/App", L"\\/"), (V{L"C:", L"Program Files", L"App"}));
    EXPECT_EQ(SplitWide(L"\\\\\\", L"\\"), V{});
    EXPECT_EQ(SplitWide(L"", L"\\"), V{});
    EXPECT_EQ(SplitWide(L"whole", L""), V{L"whole"});
    EXPECT_EQ(SplitWide(L"数据\\恢复", L"\\"), (V{L"数据", L"恢复"}));

    using N = std::vector<std::string>;
    EXPECT_EQ(SplitNarrow("3.1..5.", "."), (N{"3", "1", "5"}));
    EXPECT_EQ(SplitNarrow("a\r\nb\r\n\r\nc", "\r\n"), (N{"a", "b", "c"}));
}
