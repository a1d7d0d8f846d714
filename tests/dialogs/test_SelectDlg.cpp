// Layout arithmetic and result rules of the choice dialog, without a window.
#include "dialogs/SelectDlg.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Pt {
    int x, y;
};

std::vector<Pt> corners(const TSelectLayout& l) {
    std::vector<Pt> out;
    for (const QRect& r : l.Buttons)
        out.push_back({r.x(), r.y()});
    return out;
}

// ASSERT_EQ leaves only this helper, not the calling test, but it keeps the loop from indexing
// past a shorter list.
void expectCorners(const TSelectLayout& l, const std::vector<Pt>& want) {
    const auto got = corners(l);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].x, want[i].x) << "button " << i;
        EXPECT_EQ(got[i].y, want[i].y) << "button " << i;
    }
}

// Sets just the entry count and text width; every other input keeps its default, on which the
// expected numbers below depend. A text width of 200 stays under the 325-pixel minimum label, so
// it does not influence the layout.
TSelectLayoutInput at96(int entries, int textWidth = 200) {
    TSelectLayoutInput in;
    in.Entries = entries;
    in.TextWidth = textWidth;
    return in;
}

} // namespace

TEST(MulDivRound, RoundsHalvesAwayFromZero) {
    struct Case {
        int a, b, c, want;
    };
    // Examples: 105 * 144 / 96 = 157.5 gives 158, and -11 * 144 / 96 = -16.5 gives -17. A zero
    // divisor yields 0 instead of a division error.
    const Case cases[] = {
        {11, 12, 10, 13}, {105, 144, 96, 158}, {-11, 144, 96, -17}, {5, 1, 2, 3}, {-5, 1, 2, -3},
        {26, 30, 26, 30}, {7, 5, 4, 9},        {4, 1, 3, 1},        {1, 1, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDivRound(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST(SelectDialogLayout, WorkedExampleAt96Dpi) {
    const TSelectLayout l = SelectDialogLayout(at96(2));
    // Three 105-pixel buttons and two 5-pixel gaps make 325; with 50 on the left for the icon and
    // 10 on the right that is 385.
    EXPECT_EQ(l.ClientWidth, 385);
    EXPECT_EQ(l.Label, QRect(50, 10, 325, 13));
    EXPECT_EQ(l.ButtonHeight, 26);
    EXPECT_EQ(l.RowStep, 30);
    expectCorners(l, {{50, 38}, {160, 38}, {270, 38}});
    for (const QRect& r : l.Buttons)
        EXPECT_EQ(r.size(), QSize(105, 26));
    // Button top 38, one row step of 30 and 5 pixels below give 73. Each further row adds 30.
    EXPECT_EQ(l.ClientHeight, 73);
    EXPECT_EQ(l.Icon, QRect(5, 15, 32, 32));
    EXPECT_TRUE(l.Option.isNull());
}

TEST(SelectDialogLayout, RowsOfThreeWithTheCancellingButtonRightAligned) {
    struct Case {
        int entries;
        std::vector<Pt> buttons;
        int height;
    };
    // The button list holds the entries first and the cancelling button last, so it has one more
    // element than there are entries.
    const std::vector<Case> cases = {
        {0, {{270, 38}}, 73},
        {1, {{160, 38}, {270, 38}}, 73},
        // Three entries fill the first row; the cancelling button stands
        // alone in the right-most column below.
        {3, {{50, 38}, {160, 38}, {270, 38}, {270, 68}}, 103},
        // Five: entries 0-2, then 3, 4 and the cancelling button.
        {5, {{50, 38}, {160, 38}, {270, 38}, {50, 68}, {160, 68}, {270, 68}}, 103},
        {6, {{50, 38}, {160, 38}, {270, 38}, {50, 68}, {160, 68}, {270, 68}, {270, 98}}, 133},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        const TSelectLayout l = SelectDialogLayout(at96(c.entries));
        expectCorners(l, c.buttons);
        EXPECT_EQ(l.ClientHeight, c.height);
        EXPECT_EQ(l.ClientWidth, 385);
    }
}

TEST(SelectDialogLayout, OptionBoxAndExtraLinesPushTheButtonsDown) {
    TSelectLayoutInput in = at96(2);
    in.HasOption = true;
    TSelectLayout l = SelectDialogLayout(in);
    // The label ends at 23 and the box starts 10 below it. The box ends at 59, and the buttons
    // follow 5 pixels later at 64.
    EXPECT_EQ(l.Option, QRect(50, 33, 325, 26));
    expectCorners(l, {{50, 64}, {160, 64}, {270, 64}});
    EXPECT_EQ(l.ClientHeight, 99);

    in.Lines = 3;
    l = SelectDialogLayout(in);
    // Three lines of 13 pixels make 39, which moves the box and the buttons down by 26.
    EXPECT_EQ(l.Label, QRect(50, 10, 325, 39));
    EXPECT_EQ(l.Option.top(), 59);
    EXPECT_EQ(l.Buttons[0].top(), 90);
}

TEST(SelectDialogLayout, WideOrBoldMessageWidensTheDialog) {
    struct Case {
        int textWidth;
        bool bold;
        int labelWidth;
        int clientWidth;
        int firstButtonX;
    };
    // The label is never narrower than the button row (325). Beyond that the dialog grows with the
    // text, and the buttons keep to the right: for 326 the client width is 386, and the first
    // button stands at 386 - 10 - 325 = 51.
    const Case cases[] = {
        {300, false, 325, 385, 50}, {300, true, 375, 435, 100}, // 300 * 5/4
        {259, true, 325, 385, 50},                              // 323.75 -> 324 still fits
        {260, true, 325, 385, 50}, // exactly 325: the label takes the text's width
        {325, false, 325, 385, 50}, {326, false, 326, 386, 51}, {500, false, 500, 560, 225},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.textWidth << (c.bold ? " bold" : ""));
        TSelectLayoutInput in = at96(2, c.textWidth);
        in.Bold = c.bold;
        in.HasOption = true;
        const TSelectLayout l = SelectDialogLayout(in);
        EXPECT_EQ(l.Label.width(), c.labelWidth);
        EXPECT_EQ(l.ClientWidth, c.clientWidth);
        // QRect::right() is left + width - 1, hence the + 1 in the next check.
        EXPECT_EQ(l.Buttons[0].left(), c.firstButtonX);
        // The last button always ends 10 pixels before the right edge.
        EXPECT_EQ(l.Buttons.last().right() + 1, c.clientWidth - 10);
        EXPECT_EQ(l.Option.width(), c.clientWidth - 60);
    }
}

TEST(SelectDialogLayout, ScalesWithTheScreensDpiAndButtonWidth) {
    TSelectLayoutInput in = at96(2);
    in.Dpi = 144;
    in.FontHeight = 16;
    TSelectLayout l = SelectDialogLayout(in);
    EXPECT_EQ(l.Buttons[0].size(), QSize(158, 38));
    EXPECT_EQ(l.ClientWidth, 579);
    EXPECT_EQ(l.Label, QRect(75, 15, 489, 19));
    EXPECT_EQ(l.RowStep, 44);
    // The 5-pixel gaps and the 10-pixel right margin of the buttons do not scale, while the
    // label's margins do. Counting back from 579 - 10 = 569, the columns start at 411, 248 and 85,
    // so the first one is not flush with the label at 75.
    expectCorners(l, {{85, 49}, {248, 49}, {411, 49}});
    EXPECT_EQ(l.ClientHeight, 98);
    // Halves round up here: 5 * 1.5 = 7.5 gives 8, and 15 * 1.5 = 22.5 gives 23.
    EXPECT_EQ(l.Icon, QRect(8, 23, 48, 48));

    in = at96(2);
    in.ButtonWidth = 80;
    l = SelectDialogLayout(in);
    // 3 * 80 + 10 = 250 for the label, plus 60 for the margins.
    EXPECT_EQ(l.ClientWidth, 310);
    EXPECT_EQ(l.Label.width(), 250);
    expectCorners(l, {{50, 38}, {135, 38}, {220, 38}});
}

TEST(SelectFocusIndex, PreSelectionRules) {
    struct Case {
        int pre, entries, focus;
        bool ticked;
    };
    // The low byte is the index and bit 256 the tick: 257 is entry 1, ticked. An index equal to
    // the entry count or beyond falls on the cancelling button, as 0x1FF does with its low byte
    // 255. Negative values also go there and never tick, although -1 has that bit set. 0x205 has
    // bit 512 but not 256, so it stays unticked.
    const Case cases[] = {
        {0, 2, 0, false},    {1, 2, 1, false},  {257, 2, 1, true},    {256, 2, 0, true},
        {2, 2, 2, false},    {3, 2, 2, false},  {0x1FF, 2, 2, true},  {-1, 2, 2, false},
        {-256, 2, 2, false}, {258, 5, 2, true}, {0x205, 5, 5, false}, {0, 0, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SelectFocusIndex(c.pre, c.entries), c.focus) << c.pre << "/" << c.entries;
        EXPECT_EQ(SelectOptionTicked(c.pre), c.ticked) << c.pre;
    }
}

TEST(SelectResult, TickedBoxAdds256OnlyToAChoice) {
    // Cancelling must stay -1 even with the box ticked; adding 256 would give 255, which reads
    // like a choice.
    EXPECT_EQ(SelectResult(-1, true), -1);
    EXPECT_EQ(SelectResult(-1, false), -1);
    EXPECT_EQ(SelectResult(1, true), 257);
    EXPECT_EQ(SelectResult(0, true), 256);
    EXPECT_EQ(SelectResult(1, false), 1);
}

TEST(CountLines, CountsCrLfPairsOnly) {
    struct Case {
        const char* text;
        int lines;
    };
    // The result is one more than the number of CR LF pairs, so an empty text counts as one line
    // and a trailing pair opens another. A lone CR or LF adds nothing.
    const Case cases[] = {
        {"", 1},         {"a", 1},       {"a\r\nb\r\n", 3}, {"a\r\nb", 2},
        {"\r\n\r\n", 3}, {"a\nb\rc", 1}, {"a\r\r\nb", 2},   {"a\n\r\nb", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountLines(QString::fromLatin1(c.text)), c.lines) << c.text;
}
