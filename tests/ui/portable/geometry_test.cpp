// The toolkit's arithmetic, as tables of cases.
#include <gtest/gtest.h>

#include <ostream>

#include "ui/geometry.h"

// gtest finds these printers through the argument's own namespace, so they stand at global scope
// beside the geometry types. Without them a failed EXPECT_EQ would print raw bytes instead of
// coordinates. The rectangle printer also serves the messages that stream c.r directly.
std::ostream& operator<<(std::ostream& os, const UiRect& r) {
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
std::ostream& operator<<(std::ostream& os, const UiPoint& p) { return os << "(" << p.x << ", " << p.y << ")"; }
std::ostream& operator<<(std::ostream& os, const UiBox& b) {
    return os << "[" << b.x << ", " << b.y << ", " << b.width << " x " << b.height << "]";
}
std::ostream& operator<<(std::ostream& os, const CornerArc& a) {
    return os << "arc(" << a.x << ", " << a.y << ", " << a.size << " from " << a.startAngle << ")";
}

// The factor scales the design size but counts as at least 1.0, so 0.8 still gives 600 x 400 with
// scale 1.0. The position is centred in the work area from its own origin: with a taskbar on the
// left, 100 + (1820 - 600) / 2 = 710.
TEST(WindowPlacement, SizeScaleAndPositionFromTheWorkAreaAndDisplayFactor) {
    struct Case {
        const char* what;
        UiRect work;
        unsigned designW, designH;
        double factor;
        int width, height;
        double scale;
        UiPoint at;
    } const cases[] = {
        {"1.5 on a wide work area", {0, 0, 1920, 1040}, 600, 400, 1.5, 900, 600, 1.5, {510, 220}},
        {"below 1.0 keeps the design size", {0, 0, 1920, 1040}, 600, 400, 0.8, 600, 400, 1.0, {660, 320}},
        {"1.0", {0, 0, 1280, 800}, 600, 400, 1.0, 600, 400, 1.0, {340, 200}},
        {"the small page", {0, 0, 1920, 1040}, 400, 200, 1.25, 500, 250, 1.25, {710, 395}},
        {"higher than wide: the width scales", {0, 0, 1080, 1880}, 600, 400, 1.5, 900, 600, 1.5, {90, 640}},
        {"higher than wide, below 1.0", {0, 0, 800, 1280}, 600, 400, 0.5, 600, 400, 1.0, {100, 440}},
        {"a square work area counts as high", {0, 0, 1000, 1000}, 400, 200, 2.0, 800, 400, 2.0, {100, 300}},
        {"a taskbar on the left: centred on the rest", {100, 0, 1920, 1080}, 600, 400, 1.0, 600, 400, 1.0,
         {710, 340}},
        {"a taskbar at the top", {0, 40, 1920, 1080}, 600, 400, 1.0, 600, 400, 1.0, {660, 360}},
        {"fractional sizes round half up", {0, 0, 1366, 728}, 600, 400, 1.25, 750, 500, 1.25, {308, 114}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The computed size keeps its fractions and WindowPixels rounds them. The unrounded size,
        // not the pixel counts, goes on to the centring.
        const WindowSize size = ComputeWindowSize(c.work, c.designW, c.designH, c.factor);
        EXPECT_EQ(WindowPixels(size.width), c.width);
        EXPECT_EQ(WindowPixels(size.height), c.height);
        EXPECT_DOUBLE_EQ(size.scale, c.scale);
        EXPECT_EQ(CentredWindowPosition(c.work, size), c.at);
    }
}

// The ratio is checked on the unrounded size, because 600 x 1.3333 = 799.98 and 400 x 1.3333 =
// 533.32 become 800 and 533 pixels, whose ratio of about 1.5009 would miss the tolerance.
TEST(WindowPlacement, TheAspectRatioIsKeptWhenTheFactorIsFractional) {
    const WindowSize size = ComputeWindowSize({0, 0, 1920, 1040}, 600, 400, 1.3333);
    EXPECT_NEAR(size.width / size.height, 1.5, 1e-12);
    EXPECT_EQ(WindowPixels(size.height), 533);
    EXPECT_EQ(WindowPixels(size.width), 800);
}

// The dialog is first centred on the host, then moved back inside the work area. For the host
// beyond the right edge, 1700 + (600 - 400) / 2 = 1800 would end at 2200, so the left side becomes
// 1920 - 400 = 1520. With odd sizes, 201 / 2 counts as 100.
TEST(DialogPlacement, CentredOverTheHostAndKeptInsideTheWorkArea) {
    const UiRect work{0, 0, 1920, 1040};
    struct Case {
        const char* what;
        UiRect host;
        int w, h;
        UiPoint at;
    } const cases[] = {
        {"centred", {660, 320, 1260, 720}, 400, 200, {760, 420}},
        {"odd differences truncate", {661, 321, 1262, 722}, 400, 200, {761, 421}},
        {"negative halves truncate toward zero", {0, 0, 101, 51}, 100, 50, {0, 0}},
        {"host beyond the right edge: the dialog ends on it", {1700, 300, 2300, 700}, 400, 200, {1520, 400}},
        {"host beyond the left edge", {-500, 300, 100, 700}, 400, 200, {0, 400}},
        {"host below the bottom", {600, 900, 1200, 1300}, 400, 200, {700, 840}},
        {"host above the top: the dialog's top stays visible", {600, -390, 1200, 10}, 400, 200, {700, 0}},
        {"host partly above the top: no move while inside", {600, -100, 1200, 300}, 400, 200, {700, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DialogPosition(c.host, c.w, c.h, work), c.at);
    }
    // A work area that does not start at 0.
    EXPECT_EQ(DialogPosition({50, 300, 650, 700}, 400, 200, {200, 0, 1920, 1040}), (UiPoint{200, 400}));
}

// The smaller of the two ratios, cell to picture, sets the scale, so nothing is cut off. In the
// 560 x 170 cell the square becomes 170 x 170 and starts at 20 + (560 - 170) / 2 = 215. In the one
// pixel wide cell the top of 14.5 comes out as 15. A zero size on either side returns the cell
// unchanged, as no ratio can be formed.
TEST(FitImage, TheWholePictureAsLargeAsFitsCentred) {
    struct Case {
        unsigned w, h;
        UiRect r, expected;
    } const cases[] = {
        {1200, 604, {0, 0, 600, 320}, {0, 9, 600, 311}},        // 600 x 302, 9 above and below
        {1200, 800, {0, 0, 600, 400}, {0, 0, 600, 400}},        // exact
        {240, 240, {20, 40, 580, 210}, {215, 40, 385, 210}},    // wide cell: height decides
        {240, 240, {0, 0, 100, 300}, {0, 100, 100, 200}},       // tall cell: width decides
        {32, 32, {10, 10, 11, 20}, {10, 15, 11, 16}},           // one pixel wide
        {0, 32, {0, 0, 50, 20}, {0, 0, 50, 20}},                // no picture size: the cell
        {32, 32, {0, 0, 0, 20}, {0, 0, 0, 20}},                 // empty cell
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitImage(c.w, c.h, c.r), c.expected) << c.w << "x" << c.h << " in " << c.r;
    }
}

// The icon takes the full height unless its width would then exceed the rectangle. The 2:1 picture
// at 15 high is 30 wide and starts at 95 - 30 = 65, while in the 20 x 40 rectangle the width
// limits it to 20 x 20, and both sides give the same result.
TEST(IconRect, AtTheLeftOrRightEndScaledToTheHeight) {
    struct Case {
        unsigned w, h;
        UiRect r;
        int side;
        UiRect expected;
    } const cases[] = {
        {32, 32, {100, 10, 300, 46}, 1, {264, 10, 300, 46}},  // 36 high: a 36 x 36 square at the right
        {32, 32, {100, 10, 300, 46}, 0, {100, 10, 136, 46}},  // the same at the left
        {32, 32, {0, 0, 20, 40}, 0, {0, 10, 20, 30}},         // narrow: centred vertically
        {32, 32, {0, 0, 20, 40}, 1, {0, 10, 20, 30}},
        {60, 30, {5, 5, 95, 20}, 1, {65, 5, 95, 20}},          // 2:1 picture, 15 high
        {32, 32, {0, 0, 50, 20}, 2, {0, 0, 20, 20}},           // any other side is the left
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IconRect(c.w, c.h, c.r, c.side), c.expected) << c.r << " side " << c.side;
    }
}

// Truncation keeps the fill short of the right edge until the percentage reaches 100: 66 % of 3
// pixels is 1.98 and fills one. Above 100 the fill runs past the rectangle, as 150 % of 100 pixels
// from 10 ends at 160.
TEST(ProgressBar, TheFillIsTruncatedAndNotCapped) {
    struct Case {
        UiRect r;
        unsigned percent;
        int right;
    } const cases[] = {
        {{48, 300, 552, 312}, 33, 48 + 166},  // 504 x 0.33 = 166.32
        {{0, 0, 504, 12}, 0, 0},
        {{0, 0, 504, 12}, 37, 186},           // 186.48
        {{0, 0, 504, 12}, 100, 504},
        {{10, 0, 110, 12}, 150, 160},
        {{0, 0, 3, 12}, 66, 1},               // 1.98
    };
    for (const Case& c : cases) {
        const UiRect bar = ProgressBarRect(c.r, c.percent);
        EXPECT_EQ(bar, (UiRect{c.r.left, c.r.top, c.right, c.r.bottom})) << c.percent << "%";
    }
}

TEST(BasePlacement, OutsetsScaledAndTruncatedThenTheAspectRatioCentred) {
    struct Case {
        const char* what;
        UiRect r;
        int ox, oy;
        double aspect, scale;
        UiRect expected;
    } const cases[] = {
        {"nothing to do", {10, 20, 110, 40}, 0, 0, 0, 1.0, {10, 20, 110, 40}},
        {"outset y 4", {100, 200, 400, 224}, 0, 4, 0, 1.0, {100, 196, 400, 228}},
        {"outset y -4 shrinks", {100, 200, 400, 224}, 0, -4, 0, 1.0, {100, 204, 400, 220}},
        {"outsets scale and truncate", {100, 200, 400, 224}, 3, 4, 0, 1.5, {96, 194, 404, 230}},
        {"negative outsets truncate toward zero", {100, 200, 400, 224}, 0, -3, 0, 1.5, {100, 204, 400, 220}},
        {"aspect 1.0 in a wide cell", {560, 24, 580, 40}, 0, 0, 1.0, 1.0, {562, 24, 578, 40}},
        {"aspect 3.5 in a wide cell", {0, 0, 400, 64}, 0, 0, 3.5, 1.0, {88, 0, 312, 64}},
        {"aspect 3.5, a little too high", {190, 0, 410, 64}, 0, 0, 3.5, 1.0, {190, 1, 410, 63}},
        {"aspect 3.5 in a narrow cell: the height shrinks", {0, 0, 175, 100}, 0, 0, 3.5, 1.0, {0, 25, 175, 75}},
        {"a tiny aspect counts as none", {0, 0, 175, 100}, 0, 0, 1e-9, 1.0, {0, 0, 175, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BasePlacement(c.r, c.ox, c.oy, c.aspect, c.scale), c.expected);
    }
}

// The arcs run clockwise from the top left, and the far ones start at origin + extent - diameter -
// 1: for 18 that is 100 - 18 - 1 = 81 across and 50 - 18 - 1 = 31 down. For 20 the later arcs use
// 21 in the position too, giving 78 and 28. A diameter larger than the box is cut to its shorter
// side, 12 for the flat box, which puts the lower arcs at 10 + 12 - 12 - 1 = 9.
TEST(RoundedBox, DiameterTwentyUsesTwentyOneForTheLaterArcs) {
    struct Case {
        int d, x, y, w, h;
        CornerArc expected[4];
    } const cases[] = {
        {20, 0, 0, 100, 50, {{0, 0, 20, 180}, {78, 0, 21, 270}, {78, 28, 21, 0}, {0, 28, 21, 90}}},
        {18, 0, 0, 100, 50, {{0, 0, 18, 180}, {81, 0, 18, 270}, {81, 31, 18, 0}, {0, 31, 18, 90}}},
        {22, 0, 0, 100, 50, {{0, 0, 22, 180}, {77, 0, 22, 270}, {77, 27, 22, 0}, {0, 27, 22, 90}}},
        {200, 10, 10, 100, 12, {{10, 10, 12, 180}, {97, 10, 12, 270}, {97, 9, 12, 0}, {10, 9, 12, 90}}},
        {4, 5, 6, 30, 20, {{5, 6, 4, 180}, {30, 6, 4, 270}, {30, 21, 4, 0}, {5, 21, 4, 90}}},
    };
    for (const Case& c : cases) {
        const RoundedBoxArcs arcs = RoundedBoxPath(c.d, c.x, c.y, c.w, c.h);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(arcs.arcs[i], c.expected[i]) << "d " << c.d << " arc " << i;
    }
}

// Each further pixel of thickness adds two boxes: one moved in at the left and right, then one
// moved in at the top and bottom as well. Thickness 0 gives an empty list, so no outline is drawn
// from it.
TEST(RoundedBox, AThickBorderIsOnePixelOutlinesSteppingInwards) {
    const UiBox box{10, 20, 100, 40};
    EXPECT_TRUE(RoundedOutlineBoxes(0, box).empty());
    EXPECT_EQ(RoundedOutlineBoxes(1, box), (std::vector<UiBox>{box}));
    EXPECT_EQ(RoundedOutlineBoxes(2, box),
              (std::vector<UiBox>{{10, 20, 100, 40}, {11, 20, 98, 40}, {11, 21, 98, 38}}));
    EXPECT_EQ(RoundedOutlineBoxes(3, box).back(), (UiBox{12, 22, 96, 36}));
    // One box for the first pixel and two for each of the other two.
    EXPECT_EQ(RoundedOutlineBoxes(3, box).size(), 5u);
}

// Margins come off first and the weights share what is left. The weights sum to 87 over 400 - 48 =
// 352 pixels, so the first child is 352 x 4 / 87 = 16.18 high and ends at 40.18, which is 40.
TEST(WeightedLayout, TheRootOfAPageAndARowOfTwo) {
    std::vector<UiRect> children;
    ASSERT_TRUE(PlaceWeighted(LAYOUT_VERTICAL, {0, 0, 600, 400}, {20, 24, 20, 24}, 0,
                              {4, 3, 42, 6, 16, 10, 6}, 1.0, &children));
    // The running position is rounded, not each height. Rounded heights would add up to 351 and
    // leave the last child ending at 375 instead of 376.
    const int spans[][2] = {{24, 40}, {40, 52}, {52, 222}, {222, 247}, {247, 311}, {311, 352}, {352, 376}};
    ASSERT_EQ(children.size(), 7u);
    for (size_t i = 0; i < children.size(); ++i) {
        EXPECT_EQ(children[i], (UiRect{20, spans[i][0], 580, spans[i][1]})) << "child " << i;
    }

    // The row is the first child's rectangle from above, 560 wide, so weights 27 and 1 give 540
    // and 20 pixels.
    ASSERT_TRUE(PlaceWeighted(LAYOUT_HORIZONTAL, {20, 24, 580, 40}, {}, 0, {27, 1}, 1.0, &children));
    EXPECT_EQ(children, (std::vector<UiRect>{{20, 24, 560, 40}, {560, 24, 580, 40}}));
}

TEST(WeightedLayout, MarginsSpacingAndScale) {
    std::vector<UiRect> children;
    // Spacing 10 between three equal children of a 320-wide row: 96.67
    // pixels each, the cursor keeping its fraction.
    ASSERT_TRUE(PlaceWeighted(LAYOUT_HORIZONTAL, {0, 0, 320, 30}, {5, 2, 5, 2}, 10, {1, 1, 1}, 1.0, &children));
    // The edges before rounding are 5, 101.67, 111.67, 208.33, 218.33 and 315. The middle child is
    // therefore 96 wide and its neighbours 97, although their weights are equal.
    EXPECT_EQ(children, (std::vector<UiRect>{{5, 2, 102, 28}, {112, 2, 208, 28}, {218, 2, 315, 28}}));
    // The same design at scale 1.5 in a 1.5 times larger row.
    ASSERT_TRUE(PlaceWeighted(LAYOUT_HORIZONTAL, {0, 0, 480, 45}, {5, 2, 5, 2}, 10, {1, 1, 1}, 1.5, &children));
    // The scaled margin stays 7.5 while the positions are summed, and each edge rounds half up:
    // 7.5 to 8, 152.5 to 153, 312.5 to 313. Rounding the margin to 8 beforehand would end the
    // second child at 312.
    EXPECT_EQ(children, (std::vector<UiRect>{{8, 3, 153, 42}, {168, 3, 313, 42}, {328, 3, 473, 42}}));
    // The page root at 1.5: 900 x 600.
    ASSERT_TRUE(PlaceWeighted(LAYOUT_VERTICAL, {0, 0, 900, 600}, {20, 24, 20, 24}, 0,
                              {4, 3, 42, 6, 16, 10, 6}, 1.5, &children));
    EXPECT_EQ(children.front(), (UiRect{30, 36, 870, 60}));
    // The bottom margin of 24 design pixels is 36 here, and 600 - 36 = 564.
    EXPECT_EQ(children.back().bottom, 564);
}

// A refused layout returns false and leaves the output vector as it was, so a caller must check
// the result before using the rectangles. Refusal covers children that would get less than one
// pixel each, and margins that use up the extent across the direction.
TEST(WeightedLayout, WhatPlacesNothing) {
    // A recognisable rectangle is put in beforehand, so that clearing or partly filling the vector
    // on failure would show.
    std::vector<UiRect> children{{1, 2, 3, 4}};
    struct Case {
        const char* what;
        int direction;
        UiRect r;
        std::vector<unsigned> weights;
    } const cases[] = {
        {"weights summing to 0", LAYOUT_VERTICAL, {0, 0, 100, 100}, {0, 0}},
        {"no children", LAYOUT_HORIZONTAL, {0, 0, 100, 100}, {}},
        {"an unknown direction", 3, {0, 0, 100, 100}, {1}},
        {"11 children in 10 pixels", LAYOUT_VERTICAL, {0, 0, 50, 10}, std::vector<unsigned>(11, 1)},
        {"11 children in 10 pixels across", LAYOUT_HORIZONTAL, {0, 0, 10, 50}, std::vector<unsigned>(11, 1)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(PlaceWeighted(c.direction, c.r, {}, 0, c.weights, 1.0, &children)) << c.what;
        EXPECT_EQ(children, (std::vector<UiRect>{{1, 2, 3, 4}})) << c.what << ": nothing placed";
    }
    // Margins wider than the cross extent.
    EXPECT_FALSE(PlaceWeighted(LAYOUT_VERTICAL, {0, 0, 30, 100}, {20, 0, 20, 0}, 0, {1}, 1.0, &children));
    // The same check for a row: 20 + 20 exceeds its height of 30.
    EXPECT_FALSE(PlaceWeighted(LAYOUT_HORIZONTAL, {0, 0, 100, 30}, {0, 20, 0, 20}, 0, {1}, 1.0, &children));
}

// This is the accepted side of the limit above: exactly one pixel per child is enough, while an
// eleventh child is refused.
TEST(WeightedLayout, TenChildrenInTenPixelsAreOnePixelEach) {
    std::vector<UiRect> children;
    ASSERT_TRUE(PlaceWeighted(LAYOUT_VERTICAL, {0, 0, 50, 10}, {}, 0, std::vector<unsigned>(10, 1), 1.0, &children));
    ASSERT_EQ(children.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(children[i], (UiRect{0, i, 50, i + 1}));
}

// The 987 pixels between the margins do not divide evenly by the weight sum of 53, so the inner
// edges are fractional. The first, 3 + 987 x 5 / 53 = 96.11, must round to the same 96 as one
// child's right and the next one's left, or a gap or overlap would appear.
TEST(WeightedLayout, NeighboursMeetOnTheSamePixelWithoutSpacing) {
    std::vector<UiRect> children;
    ASSERT_TRUE(PlaceWeighted(LAYOUT_HORIZONTAL, {0, 0, 997, 20}, {3, 0, 7, 0}, 0, {5, 7, 11, 13, 17}, 1.0,
                              &children));
    EXPECT_EQ(children.front().left, 3);
    EXPECT_EQ(children.back().right, 990);
    for (size_t i = 1; i < children.size(); ++i) EXPECT_EQ(children[i].left, children[i - 1].right);
}

// The number of lines shown is the box height divided by the line height, rounded down, but at
// least one when there is text and a line height. Alignment then uses the shown lines only: two
// lines of 16.41 in 59 pixels start at 113.09 when centred and 126.18 at the bottom. An unknown
// alignment counts as top.
TEST(TextLines, AsManyLinesAsTheBoxHoldsPlacedByTheVerticalAlignment) {
    struct Case {
        size_t lines;
        double lineHeight, boxTop, boxHeight;
        int vAlign;
        TextLinesPlacement expected;
    };
    // The row with 39.9999999 needs a small tolerance in the division, since plain rounding down
    // would show one line instead of two. In the box of 12 the single line of 20 is centred at 10
    // + (12 - 20) / 2 = 6, above the box.
    const Case cases[] = {
        // The dialogs' message box: 59 pixels hold three lines of 16.41.
        {2, 16.41, 100, 59, 0, {2, 100}},
        {5, 16.41, 100, 59, 0, {3, 100}},
        {2, 16.41, 100, 59, 1, {2, 100 + (59 - 32.82) / 2}},
        {2, 16.41, 100, 59, 2, {2, 100 + 59 - 32.82}},
        {2, 16.41, 100, 59, 7, {2, 100}},
        // Exactly two lines high, also a rounding error short of it.
        {3, 20, 0, 40, 0, {2, 0}},
        {3, 20, 0, 39.9999999, 0, {2, 0}},
        // Too low for one line: the first line still shows, centred over
        // the box when so aligned.
        {2, 20, 10, 12, 0, {1, 10}},
        {2, 20, 10, 12, 1, {1, 6}},
        // Nothing to place.
        {0, 20, 10, 40, 0, {0, 10}},
        {2, 0, 10, 40, 1, {0, 10}},
    };
    for (const Case& c : cases) {
        const TextLinesPlacement got = PlaceTextLines(c.lines, c.lineHeight, c.boxTop, c.boxHeight, c.vAlign);
        EXPECT_EQ(got.shown, c.expected.shown) << c.lines << " lines in " << c.boxHeight;
        EXPECT_NEAR(got.top, c.expected.top, 1e-9) << c.lines << " lines in " << c.boxHeight;
    }
}

// The larger of the two ratios sets the scale here, the opposite of FitImage. For the banner 319 /
// 604 exceeds 598 / 1200, so the height fits exactly and the picture, about 633 wide, hangs over
// the left and right edges. The result may thus lie outside the rectangle, and a picture without a
// size returns the rectangle itself.
TEST(CoverImage, ThePictureCoversTheRectangleCentredAndCutAtTwoEdges) {
    struct Case {
        unsigned w, h;
        UiRect r, expected;
    } const cases[] = {
        {1200, 604, {1, 1, 599, 320}, {-16, 1, 617, 320}},  // the banner in its cell inside the frame
        {100, 100, {0, 0, 200, 100}, {0, -49, 200, 150}},  // -49.5 rounds toward zero
        {200, 100, {10, 10, 210, 110}, {10, 10, 210, 110}},  // same proportions: the rectangle
        {0, 100, {0, 0, 10, 10}, {0, 0, 10, 10}},
    };
    for (const Case& c : cases) EXPECT_EQ(CoverImage(c.w, c.h, c.r), c.expected) << c.w << "x" << c.h;
}

// The function measures nothing itself: it asks the predicate whether a count of characters fits
// together with the ellipsis. At width 995, 98 characters need 988 and 99 need 998, so 98 is the
// answer. It returns 0 both for an empty text and when not even the ellipsis fits.
TEST(EllipsisPrefix, TheLongestPrefixThatFitsWithTheEllipsis) {
    // Characters 10 px wide, the ellipsis 8 px, in a line of width.
    const auto fits = [](int width) {
        // The width is captured by value because the returned predicate outlives the call that
        // made it.
        return [width](size_t count) { return static_cast<int>(count) * 10 + 8 <= width; };
    };
    struct Case {
        size_t length;
        int width;
        size_t expected;
    } const cases[] = {
        {7, 60, 5},  // "我已阅读并…" of "我已阅读并同意"
        {7, 58, 5},  // exactly five and the ellipsis
        {7, 57, 4},
        {7, 10, 0},  // not even one character
        {1, 5, 0},
        {0, 100, 0},
        {100, 995, 98},
    };
    for (const Case& c : cases) EXPECT_EQ(EllipsisPrefix(c.length, fits(c.width)), c.expected) << c.width;
}
