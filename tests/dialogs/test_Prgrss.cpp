// Stepping arithmetic of the activity bar, without any widget.
#include "dialogs/Prgrss.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Paints after every step of `incr` pixels from a reset bar, as the timer and
// the repaint it requests would, and records each frame.
std::vector<TBarFrame> sweep(int width, int barWidth, int incr, int steps) {
    std::vector<TBarFrame> frames;
    int position = 0;
    bool forward = true;
    for (int i = 0; i < steps; ++i) {
        position += incr;
        const TBarFrame f = BarFrame(position, forward, width, barWidth);
        position = f.Position;
        forward = f.Forward;
        frames.push_back(f);
    }
    return frames;
}

} // namespace

TEST(BarFrame, TurnsAt139On151Pixels) {
    // Positions 2..138 forward (69 frames), then 140 turns.
    const auto frames = sweep(151, 10, 2, 71);
    const TBarFrame lastForward = frames[68];
    EXPECT_EQ(lastForward.Position, 138);
    EXPECT_TRUE(lastForward.Forward);
    EXPECT_EQ(lastForward.Left, 140);

    const TBarFrame turned = frames[69];
    EXPECT_EQ(turned.Position, 0);
    EXPECT_FALSE(turned.Forward);
    EXPECT_EQ(turned.Left, 139);

    EXPECT_EQ(frames[70].Position, 2);
    EXPECT_EQ(frames[70].Left, 137);
}

TEST(BarFrame, FullCycleStaysInsideTheBorderAndComesBack) {
    const auto frames = sweep(151, 10, 2, 140);
    int turns = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_GE(frames[i].Left, 1) << i;
        EXPECT_LE(frames[i].Left + 10, 150) << i; // right border column is 150
        if (i > 0 && frames[i].Forward != frames[i - 1].Forward)
            ++turns;
    }
    EXPECT_EQ(turns, 2);
    // Second turn: backward at x = 1 (position 138), then forward again at 2.
    EXPECT_EQ(frames[138].Left, 1);
    EXPECT_TRUE(frames[139].Forward);
    EXPECT_EQ(frames[139].Left, 2);
}

TEST(BarFrame, PositionFarPastTheEndStartsOver) {
    // Steps without a paint in between (a hidden bar) leave the position
    // anywhere beyond the end; the next paint starts over from 0.
    const TBarFrame f = BarFrame(1000, true, 261, 10);
    EXPECT_EQ(f.Position, 0);
    EXPECT_FALSE(f.Forward);
    EXPECT_EQ(f.Left, 249);
}

TEST(NudgeOutcome, OneStepPerIntervalPlusOneNudges) {
    struct Case {
        int interval;
        int nudges;
        int steps;
        int counterAfter;
    };
    const Case cases[] = {
        {10, 10, 0, 10}, {10, 11, 1, 0}, {10, 22, 2, 0}, {10, 25, 2, 3}, {0, 5, 5, 0}, {1, 5, 2, 1},
    };
    for (const Case& c : cases) {
        int counter = 0;
        int steps = 0;
        for (int i = 0; i < c.nudges; ++i) {
            const TNudgeOutcome o = NudgeOutcome(counter, c.interval);
            counter = o.Counter;
            steps += o.Step ? 1 : 0;
        }
        EXPECT_EQ(steps, c.steps) << c.interval << "/" << c.nudges;
        EXPECT_EQ(counter, c.counterAfter) << c.interval << "/" << c.nudges;
    }
}

TEST(ColorToQColor, PlainColoursAreBlueGreenRedFromTheHighByte) {
    const QPalette palette;
    EXPECT_EQ(ColorToQColor(10506240, palette), QColor(0, 80, 160));
    EXPECT_EQ(ColorToQColor(0xA07000, palette), QColor(0, 112, 160));
    EXPECT_EQ(ColorToQColor(clCream, palette), QColor(255, 251, 240));
    EXPECT_EQ(ColorToQColor(clRed, palette), QColor(255, 0, 0));
}

TEST(ColorToQColor, SystemColoursComeFromThePalette) {
    QPalette palette;
    palette.setColor(QPalette::Button, QColor(1, 2, 3));
    palette.setColor(QPalette::Dark, QColor(4, 5, 6));
    palette.setColor(QPalette::Light, QColor(7, 8, 9));
    EXPECT_EQ(ColorToQColor(clBtnFace, palette), QColor(1, 2, 3));
    EXPECT_EQ(ColorToQColor(clBtnShadow, palette), QColor(4, 5, 6));
    EXPECT_EQ(ColorToQColor(clBtnHighlight, palette), QColor(7, 8, 9));
}
