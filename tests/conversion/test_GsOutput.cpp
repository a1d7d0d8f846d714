// Filtering Ghostscript's console output into the lines the viewer shows.
#include "conversion/GsOutput.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

// Feeds Output cut at the given positions (ascending, each within Output).
struct Streamed {
    QStringList lines;
    bool clean;
    qsizetype omitted;
};

Streamed stream(const QByteArray& output, const std::vector<qsizetype>& cuts,
                qsizetype keepHead = 1 << 20, qsizetype keepTail = 1 << 20) {
    TGsOutputFilter filter(keepHead, keepTail);
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        filter.Feed(QByteArrayView(output).sliced(from, cut - from));
        from = cut;
    }
    filter.Feed(QByteArrayView(output).sliced(from));
    filter.Finish();
    EXPECT_EQ(filter.Text(), filter.Lines().join(u'\n'));
    return {filter.Lines(), filter.Clean(), filter.Omitted()};
}

// Fed at once, with room for every line: all that is left to show.
QStringList whole(const QByteArray& output) {
    return stream(output, {}, std::numeric_limits<qsizetype>::max(), 0).lines;
}

TEST(TGsOutputFilter, LinesLeftToShow) {
    struct Case {
        QByteArray output;
        QStringList expected;
    };
    const Case cases[] = {
        {"", {}},
        {"%%BoundingBox: 0 0 1 1\r\n%%Pages: 2\n", {}},            // only comments: converted
        {"%%Pages: 2\r\n% one percent\r\n", {S("% one percent")}}, // a single "%" stays
        {"\n", {S("")}},                                           // one line break: one empty line
        {"\r\n", {S("")}},
        {"a\nb\n", {S("a"), S("b")}}, // LF like CR LF
        {"a\r\nb\r\n", {S("a"), S("b")}},
        {"a\r\n\r\nb", {S("a"), S(""), S("b")}}, // inner empty line counts
        {"a\rb\r\n", {S("a\rb")}},               // a lone CR stays in its line
        {"end\r", {S("end\r")}},
        {QByteArray("a\0b\n", 4), {S("ab")}}, // zero bytes dropped, rest kept
        {"%%x\n\n%%y\n", {S("")}},
        {" %%not first\n", {S(" %%not first")}},
        {"\x81\x9a\xe1\n", {S("üÜß")}}, // code page 850
    };
    for (const Case& c : cases)
        EXPECT_EQ(whole(c.output), c.expected) << c.output.toStdString();
}

TEST(TGsOutputFilter, OutputsAroundOneKiBComeThroughWhole) {
    // Output of exactly 1024 and 2048 bytes, and a zero byte right at a
    // boundary, come through whole.
    for (const int size : {1023, 1024, 1025, 2048}) {
        QByteArray output(size - 1, 'x');
        output += '\n';
        const QStringList lines = whole(output);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0].size(), size - 1);
    }
    QByteArray output = QByteArray(1023, 'a') + '\0' + QByteArray(1024, 'b');
    const QStringList lines = whole(output);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], QString(1023, u'a') + QString(1024, u'b'));
}

// Every way of cutting short outputs into two or three chunks, and byte by
// byte: line ends, comment marks, zero bytes and code page bytes split
// anywhere come out as from the whole output.
TEST(TGsOutputFilter, ChunkBoundariesAnywhereGiveTheSameLines) {
    const struct {
        QByteArray output;
        QStringList expected;
    } cases[] = {
        {"%%BoundingBox: 0 0 1 1\r\n%%Pages: 2\n", {}},
        {"%%Pages: 2\r\n% one percent\r\n", {S("% one percent")}},
        {"a\r\n\r\nb", {S("a"), S(""), S("b")}},
        {"a\rb\r\nend\r", {S("a\rb"), S("end\r")}},
        {"\r\r\nx\r\ry", {S("\r"), S("x\r\ry")}},
        {QByteArray("a\r\0\nb\0\0\n", 9), {S("a"), S("b")}},
        {QByteArray("%\0%x\n\0%\ny\n", 11), {S("%"), S("y")}}, // zero inside "%%"
        {QByteArray("\0\n\0", 3), {S("")}},
        {"%%only a comment, no line end", {}},
        {"%", {S("%")}},
        {" %%x\n%%\n%%\r\n", {S(" %%x")}},
        {"Fehler \x81\x9a\xe1\r\n\x81", {S("Fehler üÜß"), S("ü")}},
    };
    for (const auto& c : cases) {
        const qsizetype n = c.output.size();
        SCOPED_TRACE(c.output.toStdString());
        EXPECT_EQ(whole(c.output), c.expected);
        std::vector<std::vector<qsizetype>> cutSets;
        for (qsizetype i = 0; i <= n; ++i)
            for (qsizetype j = i; j <= n; ++j)
                cutSets.push_back({i, j});
        cutSets.emplace_back();
        for (qsizetype i = 1; i < n; ++i)
            cutSets.back().push_back(i);
        for (const auto& cuts : cutSets) {
            const Streamed got = stream(c.output, cuts);
            ASSERT_EQ(got.lines, c.expected) << "cut at " << cuts.front() << ", " << cuts.back();
            EXPECT_EQ(got.clean, c.expected.isEmpty());
            EXPECT_EQ(got.omitted, 0);
        }
    }
}

TEST(TGsOutputFilter, OmissionLineNamesTheBytesLeftOut) {
    EXPECT_EQ(GsOmissionLine(123456789),
              S("… hier sind 123.456.789 Bytes der Ausgabe von Ghostscript ausgelassen …"));
    EXPECT_EQ(GsOmissionLine(1), S("… hier sind 1 Byte der Ausgabe von Ghostscript ausgelassen …"));
}

// Each shown line takes its bytes plus one for its line end (CR LF too);
// comments take nothing. Lines are kept whole or not at all.
TEST(TGsOutputFilter, KeepsWholeLinesOfHeadAndTail) {
    const auto omit = [](qsizetype bytes) { return GsOmissionLine(bytes); };
    const struct {
        qsizetype head, tail;
        QByteArray output;
        QStringList expected;
        qsizetype omitted;
    } cases[] = {
        {4, 4, "ab\ncd\nef\n", {S("ab"), omit(3), S("ef")}, 3},
        {6, 0, "ab\ncd\n", {S("ab"), S("cd")}, 0}, // head filled exactly
        {6, 0, "ab\ncd\ne\n", {S("ab"), S("cd"), omit(2)}, 2},
        {3, 0, "%%xxxxxxxx\nab\r\n%%yyyy\n", {S("ab")}, 0},               // comments are free
        {4, 8, "a\nlong1\nb\n", {S("a"), S("long1"), S("b")}, 0},         // too long for head: tail
        {4, 8, "a\nlong1\nb\nc\n", {S("a"), omit(6), S("b"), S("c")}, 6}, // head stays closed
        {2, 4, "a\nb\nccccccc\nd\n", {S("a"), omit(10), S("d")}, 10},     // long line empties tail
        {0, 0, "x\n", {omit(2)}, 2},
        {2, 2, "a\nbbbbbb", {S("a"), omit(7)}, 7},                      // last line without LF
        {0, 7, "aa\nbb\ncc\ndd\nee\n", {omit(9), S("dd"), S("ee")}, 9}, // ring wraps
        {0, 4, "x\n\x81\x9a\xe1\n", {omit(2), S("üÜß")}, 2},
        {1, 1, "\n\n\n", {S(""), omit(1), S("")}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        std::vector<std::vector<qsizetype>> cutSets{{}};
        for (qsizetype i = 0; i <= c.output.size(); ++i)
            cutSets.push_back({i});
        for (const auto& cuts : cutSets) {
            const Streamed got = stream(c.output, cuts, c.head, c.tail);
            ASSERT_EQ(got.lines, c.expected) << "cut at " << (cuts.empty() ? -1 : cuts[0]);
            EXPECT_EQ(got.omitted, c.omitted);
            EXPECT_FALSE(got.clean);
        }
    }
}

// The verdict counts every line that came, kept or not.
TEST(TGsOutputFilter, VerdictCoversLinesLeftOut) {
    QByteArray comments;
    for (int i = 0; i < 1000; ++i)
        comments += "%%Page: " + QByteArray::number(i) + "\r\n";
    const QByteArray error = comments + "Error: /undefined in foo\n" + comments;
    const QByteArray giantComment = "%%" + QByteArray(4 << 20, 'x');
    const QByteArray giantLine = QByteArray(4 << 20, 'x') + "\r\n%%end\n";
    const struct {
        const char* what;
        QByteArray output;
        bool clean;
        QStringList expected;
    } cases[] = {
        {"comments only", comments, true, {}},
        {"error between comments, not kept", error, false, {GsOmissionLine(25)}},
        {"giant comment without line end", giantComment, true, {}},
        {"giant line", giantLine, false, {GsOmissionLine((4 << 20) + 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const qsizetype chunk : {qsizetype(1000), qsizetype(65536)}) {
            std::vector<qsizetype> cuts;
            for (qsizetype at = chunk; at < c.output.size(); at += chunk)
                cuts.push_back(at);
            const Streamed got = stream(c.output, cuts, 16, 16);
            EXPECT_EQ(got.clean, c.clean);
            EXPECT_EQ(got.lines, c.expected);
        }
    }
}

// However the output is cut and however long its lines, the filter holds no
// more than head, tail and one line's worth of either.
TEST(TGsOutputFilter, MemoryStaysBounded) {
    constexpr qsizetype keep = 4096;
    const QByteArray line = "Substituting font Helvetica for ArialMT.\r\n";
    QByteArray many;
    while (many.size() < (1 << 20))
        many += line;
    const struct {
        const char* what;
        QByteArray chunk;
        int times;
    } cases[] = {
        {"one line without end", QByteArray(65536, 'x'), 256},
        {"one comment without end", "%%" + QByteArray(65534, 'x'), 256},
        {"many lines", many, 16},
        {"lines longer than head and tail", QByteArray(3 * keep, 'y') + '\n', 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TGsOutputFilter filter(keep, keep);
        qsizetype peak = 0;
        for (int i = 0; i < c.times; ++i) {
            filter.Feed(c.chunk);
            peak = std::max(peak, filter.RetainedBytes());
        }
        filter.Finish();
        EXPECT_LE(peak, 3 * keep);
        EXPECT_LE(filter.RetainedBytes(), 2 * keep);
    }
}

// Random outputs over the bytes that matter, cut at random, with random
// limits, against the output fed at once without limits: the same verdict, and what is kept
// is the longest run of first lines that fits the head and the longest run of
// last lines after it that fits the tail.
TEST(TGsOutputFilter, RandomChunkingKeepsLongestFittingHeadAndTail) {
    std::mt19937 random(20261222);
    const char alphabet[] = {'a', 'b', '%', '%', '\r', '\n', '\n', '\0', '\x81'};
    const auto pick = [&](int from, int to) {
        return std::uniform_int_distribution<int>(from, to)(random);
    };
    const auto weight = [](const QString& l) { return l.size() + 1; };
    for (int round = 0; round < 3000; ++round) {
        QByteArray output;
        const int size = pick(0, 200);
        for (int i = 0; i < size; ++i)
            output += alphabet[pick(0, int(sizeof alphabet) - 1)];
        std::vector<qsizetype> cuts;
        for (qsizetype at = pick(0, 8); at < output.size(); at += pick(0, 12))
            cuts.push_back(at);
        const qsizetype head = pick(0, 40), tail = pick(0, 40);
        SCOPED_TRACE(output.toHex().toStdString() + " head " + std::to_string(head) + " tail " +
                     std::to_string(tail));

        const QStringList all = whole(output);
        ASSERT_EQ(stream(output, cuts).lines, all);
        const Streamed got = stream(output, cuts, head, tail);
        ASSERT_EQ(got.lines, stream(output, {}, head, tail).lines);
        EXPECT_EQ(got.clean, all.isEmpty());

        qsizetype headCount = all.size(), total = 0, kept = 0;
        for (const QString& l : all)
            total += weight(l);
        QStringList headLines = got.lines, tailLines;
        if (got.omitted > 0) {
            headCount = got.lines.indexOf(GsOmissionLine(got.omitted));
            ASSERT_GE(headCount, 0);
            headLines = got.lines.mid(0, headCount);
            tailLines = got.lines.mid(headCount + 1);
        } else {
            ASSERT_EQ(got.lines, all);
        }
        ASSERT_EQ(headLines, all.mid(0, headLines.size()));
        ASSERT_EQ(tailLines, all.mid(all.size() - tailLines.size()));
        qsizetype headBytes = 0, tailBytes = 0;
        for (const QString& l : headLines)
            headBytes += weight(l);
        for (const QString& l : tailLines)
            tailBytes += weight(l);
        kept = headBytes + tailBytes;
        EXPECT_EQ(got.omitted, total - kept);
        if (got.omitted == 0)
            continue;
        EXPECT_LE(headBytes, head);
        EXPECT_LE(tailBytes, tail);
        const qsizetype next = headLines.size();
        EXPECT_GT(headBytes + weight(all[next]), head); // the head could take no more
        const qsizetype before = all.size() - tailLines.size() - 1;
        if (before >= next) {
            EXPECT_GT(tailBytes + weight(all[before]), tail); // nor the tail
        }
    }
}

} // namespace
