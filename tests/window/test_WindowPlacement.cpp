// When a window rectangle from an earlier start is used again.
#include "window/WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowPlacement, AtLeastHalfOnOneScreen) {
    const QRect Left(0, 0, 1920, 1050), Right(1920, 0, 1280, 1024);
    // The limit is exact: a frame 800 wide at x = 1520 has 400 columns on the 1920 wide screen and
    // is used, at 1521 it has 399 and is not. Shares of two screens are not added up: the frame
    // across both has 200 x 350 = 70000 pixels on Left and 600 x 324 = 194400 on Right, each below
    // half of its 416000, though their sum is above.
    const struct {
        const char* Name;
        QRect Frame;
        QList<QRect> Screens;
        bool Used;
    } Cases[] = {
        {"inside", {100, 100, 800, 520}, {Left}, true},
        {"the whole screen", Left, {Left}, true},
        {"larger than the screen, mostly on it", {-10, -10, 1940, 1070}, {Left}, true},
        {"half off the right edge", {1520, 100, 800, 520}, {Left}, true},
        {"more than half off", {1521, 100, 800, 520}, {Left}, false},
        {"above the top", {100, -400, 800, 520}, {Left}, false},
        {"on the second screen", {2000, 100, 800, 520}, {Left, Right}, true},
        {"second screen unplugged", {2000, 100, 800, 520}, {Left}, false},
        {"across both, under half on either", {1720, 700, 800, 520}, {Left, Right}, false},
        {"far away", {5000, 5000, 800, 520}, {Left, Right}, false},
        {"no screen", {100, 100, 800, 520}, {}, false},
        {"empty", {100, 100, 0, 0}, {Left}, false},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(PlacementOnScreens(C.Frame, C.Screens), C.Used) << C.Name;
}

} // namespace
