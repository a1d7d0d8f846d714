// File names as bytes: every byte string comes back from text unchanged, and
// what is shown of it stays on one line and names the odd bytes.
#include "common/NativePath.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct TShowCase {
    QByteArray Native;
    const char* Shown;
};

TEST(NativePath, ByteNamesSurviveTheRoundTrip) {
    const QByteArray Cases[] = {"plain.ps",
                                "Gr\xc3\xb6\xc3\x9f"
                                "e.ps",
                                "x\xff.ps",
                                "x\xef\xbf\xbd.ps",
                                "\xed\xb3\xbf", // the UTF-8 form of U+DCFF itself is no valid UTF-8
                                "\xc0\xaf",
                                "\xf4\x90\x80\x80",
                                "\xe2\x82",
                                "emoji \xf0\x9f\x98\x80.ps",
                                QByteArray("a\0b", 3),
                                ""};
    for (const QByteArray& Native : Cases)
        EXPECT_EQ(EncodePath(DecodePath(Native)), Native) << Native.toHex().constData();
    // A random byte soup as a folder listing may hold.
    std::mt19937 Random(7);
    for (int Round = 0; Round < 2000; ++Round) {
        QByteArray Native;
        for (int I = int(Random() % 12); I > 0; --I)
            Native.append(char(Random() % 256));
        ASSERT_EQ(EncodePath(DecodePath(Native)), Native) << Native.toHex().constData();
    }
}

TEST(NativePath, DistinctBytesStayDistinctNames) {
    // The name with a stray byte must never decode to the name that holds
    // U+FFFD where that byte was.
    EXPECT_NE(DecodePath("x\xff.ps"), DecodePath("x\xef\xbf\xbd.ps"));
    EXPECT_TRUE(HasUndecodableBytes(DecodePath("x\xff.ps")));
    EXPECT_FALSE(HasUndecodableBytes(DecodePath("x\xef\xbf\xbd.ps")));
    EXPECT_EQ(DecodePath("Gr\xc3\xb6\xc3\x9f"
                         "e"),
              QString::fromUtf8("Gr\xc3\xb6\xc3\x9f"
                                "e"));
}

TEST(NativePath, ShownNamesNameOddBytesAndStayOnOneLine) {
    const TShowCase Cases[] = {
        {"x\xff.ps", "x\\xff.ps"},
        {"a\nb.ps", "a\\nb.ps"},
        {"a\rb\tc", "a\\rb\\tc"},
        {"bell\x07", "bell\\x07"},
        {"del\x7f", "del\\x7f"},
        {"Gr\xc3\xb6\xc3\x9f"
         "e.ps",
         "Gr\xc3\xb6\xc3\x9f"
         "e.ps"},
        {"back\\slash", "back\\slash"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"csi\xc2\x9b"
         "2J nel\xc2\x85",
         "csi\\u009b2J nel\\u0085"}, // C1 controls, valid UTF-8
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},
    };
    for (const TShowCase& C : Cases)
        EXPECT_EQ(ShowablePath(DecodePath(C.Native)), QString::fromUtf8(C.Shown))
            << C.Native.toHex().constData();
}

// Text for a terminal keeps its lines and tabs; nothing else a terminal acts on.
TEST(NativePath, ShownTextKeepsLinesAndTabsOnly) {
    const TShowCase Cases[] = {
        {"zwei\nZeilen\tTab", "zwei\nZeilen\tTab"},
        {"\x1b]0;pwned\x07", "\\x1b]0;pwned\\x07"},
        {"\x1b[2J\rfalsch\x08", "\\x1b[2J\\rfalsch\\x08"},
        {"del\x7f c1\xc2\x9b odd\xff", "del\\x7f c1\\u009b odd\\xff"},
        {"Gr\xc3\xb6\xc3\x9f"
         "e \xf0\x9f\x98\x80",
         "Gr\xc3\xb6\xc3\x9f"
         "e \xf0\x9f\x98\x80"},
    };
    for (const TShowCase& C : Cases)
        EXPECT_EQ(ShowableText(DecodePath(C.Native)), QString::fromUtf8(C.Shown))
            << C.Native.toHex().constData();
}

} // namespace
