// Hit testing, the state rule and the hover step, as tables of cases.
#include <gtest/gtest.h>

#include <vector>

#include "ui/widget_rules.h"

namespace {

// A page-like list: root layout, background, a row layout, a button, a
// hidden text over the background, a movie, a plain image and a button
// over the movie.
const std::vector<HitCandidate> kPage = {
    {RESOURCE_LAYOUT, {0, 0, 600, 400}},      // 0
    {RESOURCE_BACKGROUND, {0, 0, 600, 400}},  // 1
    {RESOURCE_LAYOUT, {20, 24, 580, 40}},     // 2
    {RESOURCE_BUTTON, {560, 24, 580, 40}},    // 3
    {RESOURCE_TEXT, {20, 100, 300, 120}},     // 4 (not visible: still hit)
    {RESOURCE_MOVIE, {0, 200, 600, 300}},     // 5
    {RESOURCE_IMAGE, {10, 210, 60, 260}},     // 6
    {RESOURCE_BUTTON, {500, 250, 560, 280}},  // 7
    {RESOURCE_SPACER, {20, 40, 580, 52}},     // 8
};

// What a mouse at (x, y) reaches: the lParam of a real message.
unsigned long MouseParam(int x, int y) {
    return (static_cast<unsigned long>(y) << 16) | (static_cast<unsigned long>(x) & 0xFFFF);
}

}  // namespace

TEST(HitTest, TheFirstStoppingWidgetOrTheLastBackground) {
    struct Case {
        const char* what;
        int x, y;
        int expected;
    } const cases[] = {
        {"background and button: the button", 570, 30, 3},
        {"background only", 300, 160, 1},
        {"a hidden text is still hit", 100, 110, 4},
        {"movie over background: the movie is the later fallback", 300, 220, 5},
        {"an image over the movie", 20, 220, 6},
        {"a button over the movie", 510, 260, 7},
        {"a spacer stops the search", 300, 45, 8},
        {"left and top edges are inside", 560, 24, 3},
        {"right edge is outside: background", 580, 30, 1},
        {"bottom edge is outside: background", 570, 40, 8},
        {"outside everything", 700, 500, 0},
    };
    for (const Case& c : cases) {
        const UiPoint p = PointOfMouseParam(MouseParam(c.x, c.y));
        EXPECT_EQ(HitTestWidgets(kPage, p.x, p.y), c.expected) << c.what;
    }
    EXPECT_EQ(HitTestWidgets({}, 10, 10), 0) << "an empty list";
    EXPECT_EQ(HitTestWidgets({{RESOURCE_LAYOUT, {0, 0, 100, 100}}}, 10, 10), 0) << "layouts are skipped";
}

TEST(HitTest, TheMouseWordsAreUnsigned) {
    // A captured mouse left of the window sends x = -1 as 0xFFFF.
    const UiPoint p = PointOfMouseParam(0x0010FFFFul);
    EXPECT_EQ(p, (UiPoint{65535, 16}));
    EXPECT_EQ(HitTestWidgets(kPage, p.x, p.y), 0);
    EXPECT_EQ(PointOfMouseParam(0xFFFFFFFFul), (UiPoint{65535, 65535}));
}

TEST(StateRule, TheTargetFollowsTheMessageAndTheOthersReturnToNormal) {
    struct Case {
        int before;
        bool target;
        unsigned message;
        int after;
        bool changed;
    } const cases[] = {
        {STATE_NORMAL, true, STATE_MSG_MOUSEMOVE, STATE_HOVER, true},
        {STATE_HOVER, true, STATE_MSG_MOUSEMOVE, STATE_HOVER, false},
        {STATE_PRESSED, true, STATE_MSG_MOUSEMOVE, STATE_HOVER, true},
        {STATE_HOVER, true, STATE_MSG_LBUTTONDOWN, STATE_PRESSED, true},
        {STATE_PRESSED, true, STATE_MSG_LBUTTONDOWN, STATE_PRESSED, false},
        {STATE_PRESSED, true, STATE_MSG_WIDGET_CLICK, STATE_NORMAL, true},
        {STATE_NORMAL, true, STATE_MSG_WIDGET_CLICK, STATE_NORMAL, false},
        {STATE_HOVER, true, 0x0202 /* WM_LBUTTONUP */, STATE_HOVER, false},
        {STATE_HOVER, false, STATE_MSG_MOUSEMOVE, STATE_NORMAL, true},
        {STATE_PRESSED, false, STATE_MSG_WIDGET_CLICK, STATE_NORMAL, true},
        {STATE_DISABLED, false, STATE_MSG_MOUSEMOVE, STATE_NORMAL, true},
        {STATE_NORMAL, false, STATE_MSG_LBUTTONDOWN, STATE_NORMAL, false},
    };
    for (const Case& c : cases) {
        int state = c.before;
        EXPECT_EQ(ApplyStateRule(&state, c.target, c.message), c.changed)
            << c.before << " target " << c.target << " message " << c.message;
        EXPECT_EQ(state, c.after) << c.before << " target " << c.target << " message " << c.message;
    }
}

// The custom page's hover: buttons are targets, images, check box, texts
// and spacers are "leave" kinds; the edit field is neither.
TEST(Hover, AButtonStaysHoveredWhenTheMouseMovesOntoAKindThatIsNotLeave) {
    const std::vector<int> kinds = {RESOURCE_LAYOUT, RESOURCE_BACKGROUND, RESOURCE_BUTTON, RESOURCE_EDIT,
                                    RESOURCE_TEXT,   RESOURCE_BUTTON,     RESOURCE_CHECKBOX};
    std::vector<int> states(kinds.size(), STATE_NORMAL);
    HoverTracker tracker;
    // UpdateStates with the standard rule over the buttons.
    auto move = [&](int index) {
        const HoverAction action = tracker.OnMove(index, kinds[index], {0, 1, 3, 5, 10});
        const int target = action == HoverAction::UpdateTarget ? index : 0;
        if (action == HoverAction::None) return;
        for (size_t i = 0; i < kinds.size(); ++i) {
            if (kinds[i] == RESOURCE_BUTTON) ApplyStateRule(&states[i], static_cast<int>(i) == target,
                                                            STATE_MSG_MOUSEMOVE);
        }
    };
    struct Step {
        int index;
        int firstButton, secondButton;
        int lastHover;
    } const steps[] = {
        {1, STATE_NORMAL, STATE_NORMAL, 1},  // the background, first move: nothing to reset
        {2, STATE_HOVER, STATE_NORMAL, 2},   // onto the first button
        {2, STATE_HOVER, STATE_NORMAL, 2},   // still there
        {3, STATE_HOVER, STATE_NORMAL, 3},   // the edit field: no update
        {5, STATE_NORMAL, STATE_HOVER, 5},   // another button takes over
        {3, STATE_NORMAL, STATE_HOVER, 3},   // the edit field again
        {4, STATE_NORMAL, STATE_NORMAL, 4},  // a text, a "leave" kind
        {2, STATE_HOVER, STATE_NORMAL, 2},
        {6, STATE_NORMAL, STATE_NORMAL, 6},  // the check box is a "leave" kind here
    };
    for (const Step& s : steps) {
        move(s.index);
        EXPECT_EQ(states[2], s.firstButton) << "at " << s.index;
        EXPECT_EQ(states[5], s.secondButton) << "at " << s.index;
        EXPECT_EQ(tracker.lastHoverIndex(), s.lastHover);
    }
}

TEST(Hover, ALeaveKindResetsOnlyAfterAFirstMove) {
    HoverTracker tracker;
    EXPECT_EQ(tracker.OnMove(4, RESOURCE_TEXT, {5}), HoverAction::None);
    EXPECT_EQ(tracker.OnMove(4, RESOURCE_TEXT, {5}), HoverAction::None);
    EXPECT_EQ(tracker.OnMove(3, RESOURCE_BUTTON, {5}), HoverAction::UpdateTarget);
    EXPECT_EQ(tracker.OnMove(4, RESOURCE_TEXT, {5}), HoverAction::ResetAll);
    EXPECT_EQ(tracker.OnMove(6, RESOURCE_EDIT, {5}), HoverAction::None);
    EXPECT_EQ(tracker.OnMove(0, RESOURCE_LAYOUT, {5}), HoverAction::None);
    EXPECT_EQ(tracker.lastHoverIndex(), 0);
}
