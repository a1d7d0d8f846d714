// The title, author and creator of a PostScript file's header comments, and
// the pdfmark that carries them: what the header reader takes, how the
// values become PDF text strings, and that nothing of a comment's own text
// reaches the pdfmark.
#include "conversion/DocInfo.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <unistd.h>

namespace {

QString S(const char* Utf8) {
    return QString::fromUtf8(Utf8);
}

TEST(DocInfo, TheHeaderGivesItsValues) {
    struct Case {
        const char* What;
        QByteArray Head;
        TDocInfo Expected;
    };
    const Case Cases[] = {
        {"ASCII", "%!PS-Adobe-3.0\n%%Title: Testbericht\n%%For: joerg\n%%Creator: groff\n",
         {S("Testbericht"), S("joerg"), S("groff")}},
        {"UTF-8", "%!PS-Adobe-3.0\n%%Title: Bericht \xC3\xBC" "ber Gr\xC3\xB6\xC3\x9F" "en\n"
                  "%%For: J\xC3\xB6rg\n",
         {S("Bericht über Größen"), S("Jörg"), {}}},
        {"Latin-1 bytes", "%!PS\r\n%%Title: Caf\xE9\r\n%%For: J\xF6rg\r\n",
         {S("Café"), S("Jörg"), {}}},
        {"CJK", "%!PS\n%%Title: \xE6\x8A\xA5\xE5\x91\x8A \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\n",
         {S("报告 テスト"), {}, {}}},
        {"a string's parentheses go", "%!PS\n%%Creator: (Testbericht)\n", {{}, {}, S("Testbericht")}},
        {"escapes", "%!PS\n%%Title: (a\\(b\\) \\\\ (c) \\061\\0612 J\\303\\266rg)\n"
                    "%%For: (J\\366rg)\n",
         {S("a(b) \\ (c) 112 Jörg"), S("Jörg"), {}}},
        {"line breaks and tabs in a string become spaces", "%!PS\n%%Title: (Zeile\\nzwei\\tdrei)\n",
         {S("Zeile zwei drei"), {}, {}}},
        {"hex", "%!PS\n%%Title: <4A F6 72 67>\n%%For: <4a6f6>\n", {S("Jörg"), S("Jo`"), {}}},
        {"UTF-16 after its mark", "%!PS\n%%Title: <FEFF 004A 00F6 D83D DE00>\n",
         {S("Jö😀"), {}, {}}},
        {"unbalanced parentheses stay as written", "%!PS\n%%Title: (offen\n%%For: zu)\n",
         {S("(offen"), S("zu)"), {}}},
        {"a hostile value is text", "%!PS\n%%Title: ) /Author (x\n%%For: \\\n",
         {S(") /Author (x"), S("\\"), {}}},
        {"the first occurrence counts, %%+ continues it",
         "%!PS\n%%Title: Erster\n%%+ Teil\n%%Title: Zweiter\n%%+ nicht\n",
         {S("Erster Teil"), {}, {}}},
        {"(atend) and empty values are none", "%!PS\n%%Title: (atend)\n%%For:   \n%%Creator:\n",
         {}},
        {"decomposed text is composed", "%!PS\n%%Title: a\xCC\x88\n", {S("ä"), {}, {}}},
        {"a Ctrl-D before the header", "\x04%!PS\n%%Title: T\n", {S("T"), {}, {}}},
        {"no comments", "/Helvetica findfont 20 scalefont setfont\n%%Title: spaet\n", {}},
        {"comments past the header", "%!PS\n%%EndComments\n%%Title: danach\n", {}},
        {"comments after code", "%!PS\n%%For: vorher\n\nshowpage\n%%Title: danach\n",
         {{}, S("vorher"), {}}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        const TDocInfo Got = ReadDocInfo(C.Head);
        EXPECT_EQ(Got.Title, C.Expected.Title);
        EXPECT_EQ(Got.Author, C.Expected.Author);
        EXPECT_EQ(Got.Creator, C.Expected.Creator);
    }
}

// An absurdly long value is cut at a whole character: not inside a surrogate
// pair, a UTF-8 sequence or a letter with its combining mark, also where the
// bounded read ends inside the line.
TEST(DocInfo, ALongValueIsCutAtAWholeCharacter) {
    struct Case {
        const char* What;
        QByteArray Value;
        QString Expected;
    };
    const QByteArray A(DocInfoMaxUnits - 1, 'a');
    const QString LongA(DocInfoMaxUnits - 1, u'a');
    const Case Cases[] = {
        {"surrogate pair at the bound", A + "\xF0\x9F\x98\x80" "b", LongA},
        {"combining mark at the bound", A + "q\xCC\x81" "b", LongA},
        {"within the bound", A + "\xC3\xA9" "b", LongA + S("é")},
        {"in the string form", "(" + A + "\xF0\x9F\x98\x80)", LongA},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        EXPECT_EQ(ReadDocInfo("%!PS\n%%Title: " + C.Value + '\n').Title, C.Expected);
    }
    // A line longer than the read, cut inside a UTF-8 sequence and an
    // unterminated string: still UTF-8, not Latin-1.
    QByteArray Head = "%!PS\n%%For: (";
    while (Head.size() < DocInfoHeaderBytes)
        Head += "\xC3\xBC";
    Head.truncate(DocInfoHeaderBytes);
    const QString Author = ReadDocInfo(Head).Author;
    EXPECT_EQ(Author.size(), DocInfoMaxUnits);
    EXPECT_EQ(Author, QString(DocInfoMaxUnits, u'ü'));
}

TEST(DocInfo, ReadsTheFileFromItsStartOrItsPostScriptPart) {
    char Name[] = "/tmp/docinfo-XXXXXX";
    const int Fd = ::mkstemp(Name);
    ASSERT_GE(Fd, 0);
    ::unlink(Name);
    const QByteArray Ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%Title: Bild\n";
    // A DOS EPS binary header whose PostScript part starts at byte 30.
    const QByteArray Dos = QByteArray("\xC5\xD0\xD3\xC6\x1E\0\0\0", 8) + QByteArray(22, '\0') + Ps;
    for (const QByteArray& Content : {Ps, Dos}) {
        ASSERT_EQ(::ftruncate(Fd, 0), 0);
        ASSERT_EQ(::pwrite(Fd, Content.constData(), size_t(Content.size()), 0), Content.size());
        ASSERT_EQ(::lseek(Fd, 5, SEEK_SET), 5);
        EXPECT_EQ(ReadDocInfoFile(Fd).Title, S("Bild"));
        EXPECT_EQ(::lseek(Fd, 0, SEEK_CUR), 5);
    }
    ::close(Fd);
}

TEST(DocInfo, PdfDocEncodingWhereItSufficesElseUtf16) {
    struct Case {
        QString Text;
        QByteArray Bytes;
    };
    const Case Cases[] = {
        {S("Bericht"), "Bericht"},
        {S("Größe €"), "Gr\xF6\xDF" "e \xA0"},
        {S("„Zitat“ – x"), "\x8C" "Zitat\x8D \x85 x"},
        {S("报告"), QByteArray("\xFE\xFF\x62\xA5\x54\x4A", 6)},
        {S("a😀"), QByteArray("\xFE\xFF\x00\x61\xD8\x3D\xDE\x00", 8)},
        // PDFDocEncoding bytes that would read as a byte-order mark.
        {S("þÿ"), QByteArray("\xFE\xFF\x00\xFE\x00\xFF", 6)},
        {S("ï»¿x"), QByteArray("\xFE\xFF\x00\xEF\x00\xBB\x00\xBF\x00x", 10)},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Text.toStdString());
        EXPECT_EQ(PdfTextString(C.Text).toHex(), C.Bytes.toHex());
    }
}

// Only hex strings of the program's making and the keys' names: whatever a
// comment holds cannot end a string or add a key.
TEST(DocInfo, ThePdfmarkHoldsOnlyHexStrings) {
    const TDocInfo Hostile{S(") /Author (x"), S("\\"), S("> /Subject <41")};
    const QByteArray Mark = DocInfoPdfmark(Hostile, false);
    const QRegularExpression Form(QStringLiteral(
        "^\\[ /Title <[0-9a-f]+> /Author <[0-9a-f]+> /Creator <[0-9a-f]+> /DOCINFO pdfmark\\n$"));
    EXPECT_TRUE(Form.match(QString::fromLatin1(Mark)).hasMatch()) << Mark.constData();
    EXPECT_TRUE(Mark.contains(PdfTextString(Hostile.Title).toHex()));
    EXPECT_TRUE(DocInfoPdfmark(TDocInfo(), false).isEmpty());
    EXPECT_TRUE(DocInfoProgram(TDocInfo(), false).isEmpty());
    EXPECT_TRUE(DocInfoProgram(Hostile, false).contains(Mark.trimmed()));

    // PDF/A keeps the values Ghostscript can put into the XMP metadata too.
    const TDocInfo Mixed{S("Plain title 1.0"), S("Jörg"), S("groff (1.22)")};
    EXPECT_EQ(DocInfoPdfmark(Mixed, true),
              "[ /Title <" + PdfTextString(Mixed.Title).toHex() + "> /DOCINFO pdfmark\n");
    EXPECT_TRUE(DocInfoPdfmark(TDocInfo{{}, S("Jörg"), {}}, true).isEmpty());
}

} // namespace
