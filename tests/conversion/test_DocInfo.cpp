// The title, author and creator of a PostScript file's header comments, and
// the pdfmark that carries them: what the header reader takes, how the
// values become PDF text strings, that nothing of a comment's own text
// reaches the pdfmark, and what pdfinfo and pikepdf read in the PDFs of both
// engines made with the real Ghostscript.
#include "conversion/DocInfo.h"
#include "conversion/GsEngine.h"
#include "conversion/GsProcess.h"
#include "conversion/PdfA.h"

#include "support/CliRunner.h"
#include "support/FakeGs.h"
#include "support/PdfAProbe.h"
#include "support/PsCorpus.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <ostream>
#include <tuple>

#include <unistd.h>

using namespace velmora::test;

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
        {"ASCII",
         "%!PS-Adobe-3.0\n%%Title: Testbericht\n%%For: joerg\n%%Creator: groff\n",
         {S("Testbericht"), S("joerg"), S("groff")}},
        {"UTF-8",
         "%!PS-Adobe-3.0\n%%Title: Bericht \xC3\xBC"
         "ber Gr\xC3\xB6\xC3\x9F"
         "en\n"
         "%%For: J\xC3\xB6rg\n",
         {S("Bericht über Größen"), S("Jörg"), {}}},
        {"Latin-1 bytes",
         "%!PS\r\n%%Title: Caf\xE9\r\n%%For: J\xF6rg\r\n",
         {S("Café"), S("Jörg"), {}}},
        {"CJK",
         "%!PS\n%%Title: \xE6\x8A\xA5\xE5\x91\x8A \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\n",
         {S("报告 テスト"), {}, {}}},
        {"a string's parentheses go",
         "%!PS\n%%Creator: (Testbericht)\n",
         {{}, {}, S("Testbericht")}},
        {"escapes",
         "%!PS\n%%Title: (a\\(b\\) \\\\ (c) \\061\\0612 J\\303\\266rg)\n"
         "%%For: (J\\366rg)\n",
         {S("a(b) \\ (c) 112 Jörg"), S("Jörg"), {}}},
        {"line breaks and tabs in a string become spaces",
         "%!PS\n%%Title: (Zeile\\nzwei\\tdrei)\n",
         {S("Zeile zwei drei"), {}, {}}},
        {"hex", "%!PS\n%%Title: <4A F6 72 67>\n%%For: <4a6f6>\n", {S("Jörg"), S("Jo`"), {}}},
        {"UTF-16 after its mark",
         "%!PS\n%%Title: <FEFF 004A 00F6 D83D DE00>\n",
         {S("Jö😀"), {}, {}}},
        {"unbalanced parentheses stay as written",
         "%!PS\n%%Title: (offen\n%%For: zu)\n",
         {S("(offen"), S("zu)"), {}}},
        {"a hostile value is text",
         "%!PS\n%%Title: ) /Author (x\n%%For: \\\n",
         {S(") /Author (x"), S("\\"), {}}},
        {"the first occurrence counts, %%+ continues it",
         "%!PS\n%%Title: Erster\n%%+ Teil\n%%Title: Zweiter\n%%+ nicht\n",
         {S("Erster Teil"), {}, {}}},
        {"(atend) and empty values are none",
         "%!PS\n%%Title: (atend)\n%%For:   \n%%Creator:\n",
         {}},
        {"decomposed text is composed", "%!PS\n%%Title: a\xCC\x88\n", {S("ä"), {}, {}}},
        {"a Ctrl-D before the header", "\x04%!PS\n%%Title: T\n", {S("T"), {}, {}}},
        {"no comments", "/Helvetica findfont 20 scalefont setfont\n%%Title: spaet\n", {}},
        {"comments past the header", "%!PS\n%%EndComments\n%%Title: danach\n", {}},
        {"comments after code",
         "%!PS\n%%For: vorher\n\nshowpage\n%%Title: danach\n",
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
        {"surrogate pair at the bound",
         A + "\xF0\x9F\x98\x80"
             "b",
         LongA},
        {"combining mark at the bound",
         A + "q\xCC\x81"
             "b",
         LongA},
        {"within the bound",
         A + "\xC3\xA9"
             "b",
         LongA + S("é")},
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
        {S("Größe €"), "Gr\xF6\xDF"
                       "e \xA0"},
        {S("„Zitat“ – x"), "\x8C"
                           "Zitat\x8D \x85 x"},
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

// A page with the file's own word, after Head (the header comments).
QByteArray document(const QByteArray& Head) {
    return "%!PS-Adobe-3.0\n" + Head +
           "%%EndComments\n%%Page: 1 1\n"
           "/Helvetica findfont 20 scalefont setfont 72 700 moveto (Seite) show showpage\n"
           "%%EOF\n";
}

struct TTitled {
    const char* Name;
    QByteArray Head;
    QString Title, Author, Creator; // as readers must show them; empty: none
};

// What pdfinfo and pikepdf read as the Title, Author and Creator of a PDF.
struct TRead {
    QString Title, Author, Creator;
    bool operator==(const TRead&) const = default;
};

void PrintTo(const TRead& R, std::ostream* Os) {
    *Os << '{' << R.Title.toStdString() << " | " << R.Author.toStdString() << " | "
        << R.Creator.toStdString() << '}';
}

TRead byPdfinfo(const QString& Pdf) {
    TRead R;
    for (const QString& Line : QString::fromUtf8(runTool(S("pdfinfo"), {Pdf})).split(u'\n')) {
        const qsizetype Colon = Line.indexOf(u':');
        const QString Key = Line.left(Colon), Value = Line.mid(Colon + 1).trimmed();
        if (Key == S("Title"))
            R.Title = Value;
        else if (Key == S("Author"))
            R.Author = Value;
        else if (Key == S("Creator"))
            R.Creator = Value;
    }
    return R;
}

// Also the raw form: a text string is PDFDocEncoding or UTF-16BE with its
// mark, never UTF-8 bytes taken as PDFDocEncoding.
constexpr char kReadInfo[] = R"PY(
import json, sys, pikepdf
out = []
for path in sys.argv[1:]:
    info = pikepdf.open(path).docinfo
    def text(key):
        return str(info[key]) if key in info else ''
    raw = [bytes(info[k]) for k in ('/Title', '/Author', '/Creator') if k in info]
    def utf8(r):
        try:
            return any(b >= 0x80 for b in r) and bool(r.decode('utf-8'))
        except UnicodeDecodeError:
            return False
    proper = all(r.startswith(b'\xfe\xff') or not utf8(r) for r in raw)
    out.append([text('/Title'), text('/Author'), text('/Creator'), proper])
print(json.dumps(out))
)PY";

class DocInfoPdf : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureCoreApplication(); }
    void SetUp() override {
        Base = std::make_unique<QTemporaryDir>(S(VELMORA_BINARY_DIR "/docinfo-XXXXXX"));
        ASSERT_TRUE(Base->isValid());
        Src = Base->filePath(S("src"));
        ASSERT_TRUE(QDir().mkpath(Src));
    }
    void TearDown() override { TGsProcess::ResetCancel(); }

    TGsJob job(const QString& Name, const QString& Dest, const TPdfOptions& Options) const {
        TGsJob J{
            S("/usr"), Src + u'/' + Name, Dest, S("screen"), S("128"), nullptr, -4, false, false,
            120000};
        J.Options = Options;
        return J;
    }
    static TPdfOptions pdfA() {
        TPdfOptions Options;
        Options.PdfA = true;
        return Options;
    }
    // The files one after the other through a new engine of Kind; their PDFs.
    QStringList convert(TGsEngineKind Kind, const std::vector<TTitled>& Files,
                        const TPdfOptions& Options, const QString& DestName,
                        int* Resident = nullptr) {
        const QString Dest = Base->filePath(DestName);
        QDir().mkpath(Dest);
        RecordingReport Report;
        const std::unique_ptr<TGsEngine> Engine = MakeGsEngine(Kind, Report);
        if (auto* R = dynamic_cast<TResidentEngine*>(Engine.get()))
            R->SetFilesAhead(100); // enough to pay for a worker
        QStringList Pdfs;
        for (const TTitled& F : Files) {
            EXPECT_TRUE(Engine->ConvertFile(job(S(F.Name), Dest, Options)))
                << F.Name << Report.errors.join(u'\n').toStdString()
                << Report.outputs.join(u'\n').toStdString();
            Pdfs << Dest + u'/' + S(F.Name).section(u'.', 0, 0) + S(".pdf");
        }
        if (auto* R = dynamic_cast<TResidentEngine*>(Engine.get()); R && Resident)
            *Resident = R->ResidentConversions();
        return Pdfs;
    }
    static std::vector<TRead> byPikepdf(const QStringList& Pdfs, std::vector<bool>& Proper) {
        std::vector<TRead> Read;
        const QJsonArray All = QJsonDocument::fromJson(runPikepdf(kReadInfo, Pdfs)).array();
        for (const auto& One : All) {
            const QJsonArray V = One.toArray();
            Read.push_back({V[0].toString(), V[1].toString(), V[2].toString()});
            Proper.push_back(V[3].toBool());
        }
        return Read;
    }
    void write(const std::vector<TTitled>& Files) {
        for (const TTitled& F : Files)
            ASSERT_TRUE(writeFileBytes(Src + u'/' + S(F.Name), document(F.Head)));
    }

    std::unique_ptr<QTemporaryDir> Base;
    QString Src;
};

// Both engines, the resident one with every file in its worker: the first
// job of a worker, and a file without comments after titled ones (whose
// values must not carry over to it).
TEST_F(DocInfoPdf, BothEnginesCarryTheHeadersText) {
    const QByteArray LongValue = QByteArray(3000, 'x').replace("x", "\xC3\xA4");
    const std::vector<TTitled> Files = {
        {"utf8.ps",
         "%%Title: Bericht \xC3\xBC"
         "ber Gr\xC3\xB6\xC3\x9F"
         "en\n%%For: J\xC3\xB6rg\n"
         "%%Creator: (Testbericht)\n",
         S("Bericht über Größen"), S("Jörg"), S("Testbericht")},
        {"ohne.ps", "", {}, {}, {}},
        {"ascii.ps", "%%Title: Quarterly report\n%%For: joerg\n%%Creator: groff version 1.22.4\n",
         S("Quarterly report"), S("joerg"), S("groff version 1.22.4")},
        {"latin1.ps",
         "%%Title: Caf\xE9 Gr\xF6\xDF"
         "e\n%%For: J\xF6rg\n",
         S("Café Größe"),
         S("Jörg"),
         {}},
        {"cjk.ps",
         "%%Title: \xE6\x8A\xA5\xE5\x91\x8A \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\n",
         S("报告 テスト"),
         {},
         {}},
        {"escapes.ps",
         "%%Title: (a\\(b\\) \\\\ \\303\\274 \\342\\202\\254)\n%%For: <FEFF D83D DE00>\n",
         S("a(b) \\ ü €"),
         S("😀"),
         {}},
        {"feindlich.ps", "%%Title: ) /Author (x\n%%For: \\\n%%Creator: (offen\n", S(") /Author (x"),
         S("\\"), S("(offen")},
        {"lang.ps", "%%Title: " + LongValue + "\n", QString(DocInfoMaxUnits, u'ä'), {}, {}},
        {"ohne2.ps", "%%Pages: 1\n", {}, {}, {}},
        // Bytes PDFDocEncoding lacks (ß is C3 9F) in a later job.
        {"utf8-2.ps",
         "%%Title: Gr\xC3\xB6\xC3\x9F"
         "e\n%%For: J\xC3\xB6rg\n",
         S("Größe"),
         S("Jörg"),
         {}},
    };
    write(Files);
    int Resident = 0;
    const QStringList ByProcess = convert(TGsEngineKind::Process, Files, {}, S("process"));
    const QStringList ByResident =
        convert(TGsEngineKind::Resident, Files, {}, S("resident"), &Resident);
    EXPECT_EQ(Resident, int(Files.size()));
    for (const QStringList& Pdfs : {ByProcess, ByResident}) {
        std::vector<bool> Proper;
        const std::vector<TRead> Pike = byPikepdf(Pdfs, Proper);
        ASSERT_EQ(Pike.size(), Files.size());
        for (std::size_t I = 0; I < Files.size(); ++I) {
            SCOPED_TRACE(Pdfs[qsizetype(I)].toStdString());
            const TRead Expected{Files[I].Title, Files[I].Author, Files[I].Creator};
            EXPECT_EQ(byPdfinfo(Pdfs[qsizetype(I)]), Expected);
            EXPECT_EQ(Pike[I], Expected);
            EXPECT_TRUE(Proper[I]);
        }
    }
}

// Where Ghostscript would see a title with bytes PDFDocEncoding lacks (ß is
// C3 9F), it warns on standard error, and the resident engine would send the
// file to the process engine: such files stay in the worker.
TEST_F(DocInfoPdf, TitlesWithBytesPdfDocEncodingLacksStayInTheWorker) {
    QByteArray Ps = groff(".TH GROESSE 1\n.SH NAME\ngroesse \\- Seite\n");
    Ps.insert(Ps.indexOf('\n') + 1, "%%Title: Gr\xC3\xB6\xC3\x9F"
                                    "en\n%%For: J\xC3\xB6rg\n");
    std::vector<TTitled> Files;
    for (const char* Name : {"g1.ps", "g2.ps", "g3.ps", "g4.ps"}) {
        ASSERT_TRUE(writeFileBytes(Src + u'/' + S(Name), Ps));
        Files.push_back({Name, {}, S("Größen"), S("Jörg"), {}});
    }
    int Resident = 0;
    const QStringList Pdfs = convert(TGsEngineKind::Resident, Files, {}, S("g"), &Resident);
    EXPECT_EQ(Resident, int(Files.size()));
    for (const QString& Pdf : Pdfs)
        EXPECT_EQ(byPdfinfo(Pdf).Title, S("Größen"));
}

// A landscape page keeps its orientation from the header in the process
// engine, as without the document information (which runs before the input
// and must not end Ghostscript's reading of the file's DSC comments).
TEST_F(DocInfoPdf, TheHeaderStillTurnsThePage) {
    const std::vector<TTitled> Files = {
        {"quer.ps", "%%Title: (Quer)\n%%Orientation: Landscape\n", S("Quer"), {}, {}}};
    write(Files);
    const QString Pdf = convert(TGsEngineKind::Process, Files, {}, S("quer")).value(0);
    EXPECT_TRUE(QString::fromUtf8(runTool(S("pdfinfo"), {Pdf})).contains(S("Page rot:        90")));
    EXPECT_EQ(byPdfinfo(Pdf).Title, S("Quer"));
}

// PDF/A: a value Ghostscript cannot put into the XMP metadata as well is left
// out (it would abort the job); the others go into both, in step, and the PDF
// stays archival.
TEST_F(DocInfoPdf, PdfAKeepsXmpAndDocumentInformationInStep) {
    const std::vector<TTitled> Files = {
        {"archiv.ps",
         "%%Title: Annual report 2025\n%%For: J\xC3\xB6rg\n%%Creator: dvips\n",
         S("Annual report 2025"),
         {},
         S("dvips")},
        {"archiv2.ps", "%%Title: (Klammer)\n%%For: joerg\n", S("Klammer"), S("joerg"), {}},
    };
    write(Files);
    constexpr char kXmp[] = R"PY(
import sys, pikepdf
for path in sys.argv[1:]:
    with pikepdf.open(path).open_metadata() as m:
        print('%s|%s|%s' % (m.get('dc:title', ''), ','.join(m.get('dc:creator', [])),
                            m.get('xmp:CreatorTool', '')))
)PY";
    int Resident = 0;
    for (const TGsEngineKind Kind : {TGsEngineKind::Process, TGsEngineKind::Resident}) {
        const bool IsResident = Kind == TGsEngineKind::Resident;
        const QStringList Pdfs = convert(Kind, Files, pdfA(), IsResident ? S("ar") : S("ap"),
                                         IsResident ? &Resident : nullptr);
        EXPECT_EQ(pdfaProbe(Pdfs), QStringList(Pdfs.size(), S("ok")));
        const QStringList Xmp = QString::fromUtf8(runPikepdf(kXmp, Pdfs)).trimmed().split(u'\n');
        ASSERT_EQ(Xmp.size(), Pdfs.size());
        for (qsizetype I = 0; I < Pdfs.size(); ++I) {
            const TTitled& F = Files[std::size_t(I)];
            const TRead Read = byPdfinfo(Pdfs[I]);
            EXPECT_EQ(Read, (TRead{F.Title, F.Author, F.Creator}));
            const QStringList X = Xmp[I].split(u'|');
            ASSERT_EQ(X.size(), 3);
            EXPECT_EQ(X[0], F.Title);
            EXPECT_EQ(X[1], F.Author);
            if (!F.Creator.isEmpty()) {
                EXPECT_EQ(X[2], F.Creator);
            }
        }
    }
    EXPECT_EQ(Resident, int(Files.size()));
}

// The page rotation that pdfinfo reads on the first page of Pdf ("Page rot").
int pageRotation(const QString& Pdf) {
    static const QRegularExpression Rot(S("^Page rot:\\s+(\\d+)"),
                                        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch M = Rot.match(QString::fromUtf8(runTool(S("pdfinfo"), {Pdf})));
    return M.hasMatch() ? M.captured(1).toInt() : -1;
}

// A file whose pages only its header (or its text) orients.
struct TOriented {
    const char* Name;
    QByteArray Ps;
    int Rotation; // what Ghostscript alone gives it with auto-rotation
};

QByteArray oriented(const QByteArray& Head, bool Text) {
    return Head + "%%Page: 1 1\n" +
           (Text ? "/Helvetica findfont 14 scalefont setfont 300 100 moveto 90 rotate\n"
                   "(A line of text that runs up the page) show\n"
                 : "newpath 100 100 moveto 400 300 lineto stroke\n") +
           "showpage\n%%EOF\n";
}

// Landscape, portrait, landscape and unoriented files one after the other
// (so that a worker's job follows one of another orientation), headers that
// Ghostscript's DSC reader takes or leaves, and EPS files cut by Ghostscript
// or by the program.
const std::vector<TOriented>& orientedFiles() {
    static const std::vector<TOriented> Files = {
        {"quer.ps",
         oriented("%!PS-Adobe-3.0\n%%Title: Quer\n%%Orientation: Landscape\n"
                  "%%EndComments\n",
                  false),
         90},
        {"hoch.ps", oriented("%!PS-Adobe-3.0\n%%Orientation: Portrait\n%%EndComments\n", true), 0},
        {"code.ps",
         oriented("%!PS-Adobe-3.0\n/x 1 def\n%%Orientation: Landscape junk\n"
                  "%%Orientation: Portrait\n",
                  false),
         90},
        {"leer.ps", oriented("%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n", false), 0},
        {"text.ps", oriented("%!PS-Adobe-3.0\n%%Orientation: Seascape\n%%EndComments\n", true), 90},
        {"spaet.ps", oriented("%!PS-Adobe-3.0\n%%EndComments\n%%Orientation: Landscape\n", false),
         0},
        {"kein.ps", oriented("%!PS\n%%Orientation: Landscape\n", false), 0},
        {"crlf.ps", oriented("\x04%!PS-Adobe-3.0\r\n%%Orientation: Landscape\r\n", false), 90},
        {"bild.eps",
         oriented("%!PS-Adobe-3.0\n%%BoundingBox: 0 0 500 400\n"
                  "%%Orientation: Landscape\n%%EndComments\n",
                  false),
         90},
        {"bildf.eps",
         oriented("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 500 400\n"
                  "%%Orientation: Landscape\n%%EndComments\n",
                  false),
         90},
    };
    return Files;
}

enum class TOption { Plain, PdfA, EpsCrop };
using TOrientationParam = std::tuple<TOption, bool>; // the option, no auto-rotation

class DocOrientationPdf : public DocInfoPdf,
                          public ::testing::WithParamInterface<TOrientationParam> {
protected:
    TPdfOptions options() const {
        TPdfOptions Options;
        Options.PdfA = std::get<0>(GetParam()) == TOption::PdfA;
        Options.EpsCrop = std::get<0>(GetParam()) == TOption::EpsCrop;
        Options.NoAutoRotate = std::get<1>(GetParam());
        return Options;
    }
    // Ghostscript run on the file alone, with the switches of the job.
    int alone(const TOriented& F) const {
        TGsJob Job = job(S(F.Name), Base->path(), options());
        QString Error;
        if (Job.Options.PdfA) {
            EXPECT_TRUE(FindSrgbProfile(Job.GsDir, Job.Options.SrgbProfile, Error));
        }
        const QString Pdf = Base->filePath(S("alone-") + S(F.Name) + S(".pdf"));
        QStringList Args = GsFixedSwitches(Job);
        Args << S("-dBATCH") << S("-sOutputFile=") + Pdf << Job.PsFile;
        runTool(S("gs"), Args);
        return pageRotation(Pdf);
    }
};

// Every engine and option turns a page as Ghostscript run on the file alone
// with the same switches: by its header's %%Orientation, by its text where
// the header names none, and not at all without auto-rotation.
TEST_P(DocOrientationPdf, BothEnginesTurnPagesAsGhostscriptAlone) {
    std::vector<TTitled> Files;
    for (const TOriented& F : orientedFiles()) {
        ASSERT_TRUE(writeFileBytes(Src + u'/' + S(F.Name), F.Ps));
        Files.push_back({F.Name, {}, {}, {}, {}});
    }
    const TPdfOptions Options = options();
    int Resident = 0;
    const QStringList ByProcess = convert(TGsEngineKind::Process, Files, Options, S("p"));
    const QStringList ByResident =
        convert(TGsEngineKind::Resident, Files, Options, S("r"), &Resident);
    // EPS files to be cut go to the process engine, and so does the file
    // Ghostscript itself runs as EPS (its worker job is converted again).
    EXPECT_EQ(Resident, int(Files.size()) - (Options.EpsCrop ? 2 : 1));
    for (std::size_t I = 0; I < Files.size(); ++I) {
        const TOriented& F = orientedFiles()[I];
        SCOPED_TRACE(F.Name);
        const int Alone = alone(F);
        EXPECT_EQ(Alone, Options.NoAutoRotate ? 0 : F.Rotation);
        EXPECT_EQ(pageRotation(ByProcess[qsizetype(I)]), Alone);
        EXPECT_EQ(pageRotation(ByResident[qsizetype(I)]), Alone);
    }
    if (Options.PdfA) {
        EXPECT_EQ(pdfaProbe(ByProcess + ByResident), QStringList(2 * ByProcess.size(), S("ok")));
    }
}

std::string orientationCaseName(const ::testing::TestParamInfo<TOrientationParam>& Case) {
    static const char* const OptionNames[] = {"Plain", "PdfA", "EpsCrop"};
    return std::string(OptionNames[int(std::get<0>(Case.param))]) +
           (std::get<1>(Case.param) ? "NoAutoRotate" : "AutoRotate");
}

INSTANTIATE_TEST_SUITE_P(Options, DocOrientationPdf,
                         ::testing::Combine(::testing::Values(TOption::Plain, TOption::PdfA,
                                                              TOption::EpsCrop),
                                            ::testing::Bool()),
                         orientationCaseName);

} // namespace
