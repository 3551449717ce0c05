// The outbox's line logic: batches of whole lines and trimming that keeps
// the newest whole lines.
#include <gtest/gtest.h>

#include <string>

#include "zel/outbox_lines.h"

using zel::NewestWholeLines;
using zel::WholeLinePrefix;

TEST(WholeLinePrefix, TakesWholeLinesUpToTheLimitAndAtLeastOne) {
    struct Case {
        const char* text;
        size_t maxBytes;
        size_t length;
        int lines;
    } cases[] = {
        {"", 10, 0, 0},
        {"half", 10, 0, 0},             // still being written
        {"a\nbb\nhalf", 100, 5, 2},     // the half line waits
        {"a\nbb\nccc\n", 5, 5, 2},      // the limit ends the batch at a line end
        {"a\nbb\nccc\n", 4, 2, 1},
        {"long line\nb\n", 3, 10, 1},   // one line longer than the limit goes alone
        {"a\nbb\nccc\n", 1000, 9, 3},
    };
    for (const Case& c : cases) {
        int lines = -1;
        EXPECT_EQ(WholeLinePrefix(c.text, c.maxBytes, &lines), c.length) << c.text;
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

TEST(NewestWholeLines, KeepsTheNewestWholeLinesThatFit) {
    struct Case {
        const char* text;
        bool fromStart;
        size_t keep;
        const char* kept;
    } cases[] = {
        {"a\nbb\nccc\n", true, 100, "a\nbb\nccc\n"},
        {"a\nbb\nccc\n", true, 7, "bb\nccc\n"},
        {"a\nbb\nccc\n", true, 6, "ccc\n"},
        {"a\nbb\nccc\n", true, 3, ""},                // not even the newest fits
        {"a\nbb\nccc\nhal", true, 100, "a\nbb\nccc\n"},  // a half line is no line
        {"half", true, 100, ""},
        {"a\nbb\nccc\n", false, 100, "bb\nccc\n"},    // the first piece's start is not known
        {"\nbb\nccc\n", false, 100, "bb\nccc\n"},
        {"x\nbb\nccc\n", false, 7, "bb\nccc\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NewestWholeLines(c.text, c.fromStart, c.keep), c.kept) << c.text << " keep " << c.keep;
    }
}
