// Filtering Ghostscript's console output into the lines the viewer shows.
#include "conversion/GsOutput.h"

#include <gtest/gtest.h>

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

TEST(FilterGsOutput, LinesLeftToShow) {
    struct Case {
        QByteArray output;
        QStringList expected;
    };
    const Case cases[] = {
        {"", {}},
        {"%%BoundingBox: 0 0 1 1\r\n%%Pages: 2\n", {}},        // only comments: converted
        {"%%Pages: 2\r\n% one percent\r\n", {S("% one percent")}}, // a single "%" stays
        {"\n", {S("")}},                                        // one line break: one empty line
        {"\r\n", {S("")}},
        {"a\nb\n", {S("a"), S("b")}},                           // LF like CR LF
        {"a\r\nb\r\n", {S("a"), S("b")}},
        {"a\r\n\r\nb", {S("a"), S(""), S("b")}},                // inner empty line counts
        {"a\rb\r\n", {S("a\rb")}},                              // a lone CR stays in its line
        {"end\r", {S("end\r")}},
        {QByteArray("a\0b\n", 4), {S("ab")}},                   // zero bytes dropped, rest kept
        {"%%x\n\n%%y\n", {S("")}},
        {" %%not first\n", {S(" %%not first")}},
        {"\x81\x9a\xe1\n", {S("üÜß")}},                         // code page 850
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterGsOutput(c.output), c.expected) << c.output.toStdString();
}

TEST(FilterGsOutput, ChunkBoundariesLoseNothing) {
    // Output of exactly 1024 and 2048 bytes, and a zero byte right at a
    // boundary, come through whole.
    for (const int size : {1023, 1024, 1025, 2048}) {
        QByteArray output(size - 1, 'x');
        output += '\n';
        const QStringList lines = FilterGsOutput(output);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0].size(), size - 1);
    }
    QByteArray output = QByteArray(1023, 'a') + '\0' + QByteArray(1024, 'b');
    const QStringList lines = FilterGsOutput(output);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], QString(1023, u'a') + QString(1024, u'b'));
}

TEST(DecodeGsText, NormalisesLineEnds) {
    EXPECT_EQ(DecodeGsText("a\nb\r\nc\rd"), S("a\r\nb\r\nc\rd"));
    EXPECT_EQ(SplitGsLines(S("x\r\n")), QStringList{S("x")});
    EXPECT_TRUE(SplitGsLines(QString()).isEmpty());
}

} // namespace
