// The focus order, the Tab step, the keys' actions and the focus cues.
#include <gtest/gtest.h>

#include <vector>

#include "ui/keyboard_rules.h"

namespace {

// A begin page as laid out at scale 1.0: the close button on the top row,
// the main button, and the agreement row whose check box sits 4 px lower
// than the links beside it; a background and texts between them.
const std::vector<FocusCandidate> kBeginPage = {
    {false, {0, 0, 600, 400}},      // 0 background
    {true, {560, 24, 580, 44}},     // 1 close
    {false, {100, 150, 500, 170}},  // 2 text
    {true, {226, 230, 374, 272}},   // 3 main button
    {true, {150, 334, 260, 354}},   // 4 custom link, right end, listed first
    {true, {20, 338, 110, 356}},    // 5 check box
    {true, {110, 334, 150, 354}},   // 6 agreement link
    {false, {20, 360, 580, 380}},   // 7 hint text
};

}  // namespace

TEST(FocusOrder, RowsTopToBottomEachLeftToRight) {
    EXPECT_EQ(FocusOrder(kBeginPage), (std::vector<int>{1, 3, 5, 6, 4}));
    std::vector<FocusCandidate> disabled = kBeginPage;
    disabled[3].focusable = false;  // the main button while the agreement is not ticked
    disabled[4].focusable = false;
    EXPECT_EQ(FocusOrder(disabled), (std::vector<int>{1, 5, 6}));
    EXPECT_TRUE(FocusOrder({{false, {0, 0, 10, 10}}}).empty());
}

TEST(FocusOrder, TabAndShiftTabWrapAndStartAtTheEnds) {
    const std::vector<int> order = {1, 3, 5, 6, 4};
    struct Case {
        const char* what;
        int current;
        bool forward;
        int expected;
    } const cases[] = {
        {"no focus, Tab: the first", -1, true, 1},
        {"no focus, Shift+Tab: the last", -1, false, 4},
        {"Tab steps on", 3, true, 5},
        {"Shift+Tab steps back", 5, false, 3},
        {"Tab wraps at the end", 4, true, 1},
        {"Shift+Tab wraps at the start", 1, false, 4},
        {"from a widget that became disabled: the first", 2, true, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(NextFocus(order, c.current, c.forward), c.expected) << c.what;
    EXPECT_EQ(NextFocus({}, -1, true), -1);
    EXPECT_EQ(NextFocus({7}, 7, true), 7);
    EXPECT_EQ(NextFocus({7}, 7, false), 7);
}

TEST(KeyAction, EnterSpaceEscapeAndTab) {
    struct Case {
        const char* what;
        unsigned key;
        bool shift;
        bool focusedHasAction;
        KeyAction expected;
    } const cases[] = {
        {"Tab", KEY_TAB, false, false, KeyAction::FocusNext},
        {"Shift+Tab", KEY_TAB, true, true, KeyAction::FocusPrevious},
        {"Enter on a focused button", KEY_RETURN, false, true, KeyAction::ActivateFocused},
        {"Enter without focus: the main button", KEY_RETURN, false, false, KeyAction::ActivateDefault},
        {"Space on a focused widget", KEY_SPACE, false, true, KeyAction::ActivateFocused},
        {"Space without focus does nothing", KEY_SPACE, false, false, KeyAction::None},
        {"Esc", KEY_ESCAPE, false, false, KeyAction::Escape},
        {"another key", 0x41, false, true, KeyAction::None},
    };
    for (const Case& c : cases) EXPECT_EQ(ActionForKey(c.key, c.shift, c.focusedHasAction), c.expected) << c.what;
}

TEST(FocusCues, ShownAfterKeyboardUseOnly) {
    FocusCues cues;
    EXPECT_FALSE(cues.shown());
    EXPECT_FALSE(cues.OnUpdateUiState(FocusCues::INITIALIZE, 0, false)) << "mouse input keeps them hidden";
    EXPECT_FALSE(cues.OnUpdateUiState(FocusCues::CLEAR, 0x2, false)) << "another flag (accelerators)";
    EXPECT_TRUE(cues.OnUpdateUiState(FocusCues::CLEAR, FocusCues::kHideFocus, true));
    EXPECT_TRUE(cues.shown());
    EXPECT_FALSE(cues.OnUpdateUiState(FocusCues::CLEAR, FocusCues::kHideFocus | 0x2, true));
    EXPECT_TRUE(cues.OnUpdateUiState(FocusCues::SET, FocusCues::kHideFocus, false));
    EXPECT_FALSE(cues.shown());
    EXPECT_TRUE(cues.OnUpdateUiState(FocusCues::INITIALIZE, FocusCues::kHideFocus, true));
    EXPECT_TRUE(cues.OnUpdateUiState(FocusCues::INITIALIZE, FocusCues::kHideFocus, false));
}

TEST(FocusCues, AlwaysShownWhenTheUserAskedForThem) {
    FocusCues cues(true);
    EXPECT_TRUE(cues.shown());
    EXPECT_FALSE(cues.OnUpdateUiState(FocusCues::SET, FocusCues::kHideFocus, false));
    EXPECT_TRUE(cues.shown());
}
