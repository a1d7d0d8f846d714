// The pure parts of the message boxes: formatting and placement arithmetic.
#include "common/Catalogue.h"
#include "dialogs/MsgDialogs.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

const QString Q(const char* s) {
    return QString::fromUtf8(s);
}

const QList<TMonitorArea> OneMonitor{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)}};

TEST(SafeFormat, FormatsLikeThePlatformFormat) {
    struct Case {
        const char* fmt;
        QList<TFormatArg> args;
        const char* result;
    };
    const Case cases[] = {
        {"Unable to write to %s", {"/cfg/velmora.ini"}, "Unable to write to /cfg/velmora.ini"},
        {"%u Dateien konvertiert!", {3u}, "3 Dateien konvertiert!"},
        {"%d and %d", {-5, 7}, "-5 and 7"},
        {"%s: %u of %u", {"Kopieren", 2u, 10u}, "Kopieren: 2 of 10"},
        {"100%%", {}, "100%"},
        {"no placeholder", {"surplus", 1}, "no placeholder"},
        {"%5d|%-5s|%.3d|%.2s", {42, "ab", 7, "xyz"}, "   42|ab   |007|xy"},
        {"%1:s %0:s %s", {"a", "b"}, "b a b"},
        {"%U %S %X", {1u, "t", 255}, "1 t FF"},
        {"%u", {-1}, "4294967295"},
        {"%*d", {4, 1}, "   1"},
        {"%s", {Q("Grüße")}, "Grüße"},
        {"", {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeFormat(Q(c.fmt), c.args), Q(c.result)) << c.fmt;
}

TEST(SafeFormat, FailuresGiveFormatErrorAndTheFormat) {
    struct Case {
        const char* fmt;
        QList<TFormatArg> args;
    };
    const Case cases[] = {
        {"Unable to write to %s", {}}, // too few arguments
        {"%s and %s", {"one"}},        // too few for the second
        {"%d files", {"three"}},       // text for an integer
        {"%s", {3u}},                  // integer for a text
        {"%u%", {1u}},                 // "%" at the end
        {"%q", {1u}},                  // unknown type
        {"%f", {1u}},                  // a type the program has no values for
        {"%5", {1u}},                  // no type after the width
        {"%3:s", {"a"}},               // index past the arguments
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeFormat(Q(c.fmt), c.args), Q("Format error: ") + Q(c.fmt)) << c.fmt;
}

TEST(SafeFormat, FormatErrorTextIsLookedUp) {
    InitCatalogues(DefaultCatalogueFolders(Q(VELMORA_BIN_DIR)), Q("de_DE"));
    EXPECT_EQ(SafeFormat(Q("%s")), Q("Formatfehler: %s"));
    InitCatalogues({}, QString());
}

TEST(Placement, FitIntoRect) {
    struct Case {
        QPoint in;
        QSize size;
        QPoint out;
    };
    const QRect work(0, 0, 1920, 1040);
    const QRect shifted(100, 50, 800, 600); // a work area that does not start at 0
    const Case cases[] = {
        {{5000, 5000}, {300, 150}, {1600, 860}}, // past right and bottom
        {{100, 100}, {300, 150}, {100, 100}},    // inside: untouched
        {{1620, 890}, {300, 150}, {1620, 890}},  // touching right and bottom edges exactly
        {{1621, 891}, {300, 150}, {1600, 860}},  // one pixel over
        {{-1, 200}, {300, 150}, {20, 200}},      // left of the area
        {{-500, -500}, {300, 150}, {20, 20}},
        {{0, 0}, {2500, 1200}, {20, 20}}, // larger than the work area
    };
    for (const Case& c : cases) {
        int x = c.in.x(), y = c.in.y();
        FitIntoRect(x, y, c.size.width(), c.size.height(), work);
        EXPECT_EQ(QPoint(x, y), c.out) << c.in.x() << "," << c.in.y();
    }
    int x = 5000, y = 5000;
    FitIntoRect(x, y, 300, 150, shifted);
    EXPECT_EQ(QPoint(x, y), QPoint(100 + 800 - 300 - 20, 50 + 600 - 150 - 30));
    x = 0, y = 0;
    FitIntoRect(x, y, 300, 150, shifted);
    EXPECT_EQ(QPoint(x, y), QPoint(120, 70));
}

TEST(Placement, MessageBoxPosition) {
    EXPECT_EQ(BoxPlacement({5000, 5000}, {300, 150}, OneMonitor), QPoint(1600, 860));
    EXPECT_EQ(BoxPlacement({-1, 200}, {300, 150}, OneMonitor), QPoint(20, 200)); // not centred
    EXPECT_EQ(BoxPlacement({200, -1}, {300, 150}, OneMonitor), QPoint(200, 20));
    EXPECT_EQ(BoxPlacement(CenterPos, {300, 150}, OneMonitor), std::nullopt);
    EXPECT_EQ(BoxPlacement({-7, -3}, {300, 150}, OneMonitor), std::nullopt);
}

TEST(Placement, NearestMonitorDecides) {
    // Two monitors side by side, the right one with a task bar on its left.
    const QList<TMonitorArea> two{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)},
                                  {QRect(1920, 0, 1280, 1024), QRect(1980, 0, 1220, 1024)}};
    EXPECT_EQ(WorkAreaNearest({100, 100}, two), QRect(0, 0, 1920, 1040));
    EXPECT_EQ(WorkAreaNearest({2000, 100}, two), QRect(1980, 0, 1220, 1024));
    EXPECT_EQ(WorkAreaNearest({9000, 500}, two), QRect(1980, 0, 1220, 1024));
    EXPECT_EQ(WorkAreaNearest({-500, 500}, two), QRect(0, 0, 1920, 1040));
    // On the right monitor, below its task bar: pulled 20 pixels inside its work area.
    EXPECT_EQ(BoxPlacement({1930, 100}, {300, 150}, two), QPoint(2000, 100));
    EXPECT_EQ(BoxPlacement({5000, 5000}, {300, 150}, two), QPoint(3200 - 320, 1024 - 180));
}

TEST(Placement, FormPosition) {
    const QRect form(300, 400, 500, 200);
    EXPECT_EQ(FormPlacement(form, {-1, 200}, false, OneMonitor), QPoint(300, 200));
    EXPECT_EQ(FormPlacement(form, {50, -1}, false, OneMonitor), QPoint(50, 400));
    EXPECT_EQ(FormPlacement(form, CenterPos, false, OneMonitor), std::nullopt);
    // Above: the point becomes the bottom-left corner.
    EXPECT_EQ(FormPlacement(form, {100, 700}, true, OneMonitor), QPoint(100, 500));
    EXPECT_EQ(FormPlacement(form, {100, 100}, true, OneMonitor), QPoint(100, 20));
    EXPECT_EQ(FormPlacement(form, {5000, 5000}, false, OneMonitor), QPoint(1400, 810));
}

} // namespace
