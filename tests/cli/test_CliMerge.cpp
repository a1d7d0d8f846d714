// velmora-cli --merge with the real Ghostscript, the merged PDFs looked at
// with pdfinfo, mutool, qpdf and pikepdf: pages, one bookmark per converted
// file at its first page, page labels per file, the title, the security at
// each key length with an /ID of its own, PDF/A, a broken file left out, a
// run where none converts, and a batch larger than the limit of open files.
#include "common/NativePath.h"
#include "support/CliRunner.h"
#include "support/FakeGs.h"
#include "support/PdfAProbe.h"
#include "support/PsCorpus.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

using namespace velmora::test;

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

QByteArray pagesOf(int Pages, const QByteArray& Word) {
    QByteArray Ps = "%!PS\n/Helvetica findfont 14 scalefont setfont\n";
    for (int I = 1; I <= Pages; ++I)
        Ps += "72 700 moveto (" + Word + " " + QByteArray::number(I) + ") show showpage\n";
    return Ps;
}

// Outline entries "title page", page labels "index prefix", the title and
// the page count, as pikepdf reads them (with Password, when given).
constexpr char kOutline[] = R"PY(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1], password=sys.argv[2] if len(sys.argv) > 2 else '')
pages = {p.objgen: i + 1 for i, p in enumerate(pdf.pages)}
with pdf.open_outline() as outline:
    for item in outline.root:
        print('outline', str(item.title), pages[item.destination[0].objgen], len(item.children))
nums = pdf.Root.PageLabels.Nums
for i in range(0, len(nums), 2):
    print('label', int(nums[i]), str(nums[i + 1].P), str(nums[i + 1].S))
print('title', str(pdf.docinfo.Title))
print('pages', len(pdf.pages))
)PY";

class CliMerge : public ::testing::Test {
protected:
    void SetUp() override {
        ensureCoreApplication();
        Base = std::make_unique<QTemporaryDir>(S(VELMORA_BINARY_DIR "/cli-merge-XXXXXX"));
        ASSERT_TRUE(Base->isValid());
        Src = Base->filePath(S("src"));
        ASSERT_TRUE(QDir().mkpath(Src));
    }
    void put(const QByteArray& Name, const QByteArray& Content) {
        ASSERT_TRUE(writeFileBytes(Src + u'/' + DecodePath(Name), Content));
    }
    ProgramRun merge(const QString& Pdf, const QStringList& Extra = {}) const {
        return runProgram(cliProgram(), QStringList{S("-s"), Src, S("--merge"), Pdf} + Extra +
                                            QStringList{S("*.ps")});
    }
    QStringList look(const QString& Pdf, const QString& Password = QString()) const {
        QStringList Args{Pdf};
        if (!Password.isEmpty())
            Args << Password;
        return QString::fromUtf8(runPikepdf(kOutline, Args)).split(u'\n', Qt::SkipEmptyParts);
    }

    std::unique_ptr<QTemporaryDir> Base;
    QString Src;
};

TEST_F(CliMerge, BookmarksAndLabelsPerFileAndABrokenFileLeftOut) {
    put("a-brief.ps", pagesOf(2, "Brief"));
    put("b-kaputt.ps", pagesOf(1, "Halb") + "/nichtda nichtda\n");
    put("c-Gr\xC3\xB6\xC3\x9F"
        "e.ps",
        groff(".PP\nGroff mit seinen Schriften.\n"));
    put("d-\xE9t\xE9.ps", pagesOf(3, "Sommer")); // Latin-1 name, not UTF-8
    put("e-ende.ps", pagesOf(1, "Ende"));
    const QString Pdf = Base->filePath(S("Alles zusammen.pdf"));
    const ProgramRun R = merge(Pdf, {S("--report"), S("json")});
    EXPECT_EQ(R.exitCode, 1) << R.err.toStdString();
    // The broken file is named, with what Ghostscript said of it.
    EXPECT_TRUE(R.err.contains("/undefined in nichtda")) << R.err.toStdString();
    EXPECT_TRUE(R.err.contains("b-kaputt.ps konnte nicht in PDF konvertiert werden!"));
    EXPECT_EQ(R.err.count("konnte nicht"), 1) << R.err.toStdString();

    const QStringList Seen = look(Pdf);
    const QStringList Expected{
        S("outline a-brief 1 0"),       S("outline c-Größe 3 0"),
        S("outline d-\\xe9t\\xe9 4 0"), S("outline e-ende 7 0"),
        S("label 0 a-brief- /D"),       S("label 2 c-Größe- /D"),
        S("label 3 d-\\xe9t\\xe9- /D"), S("label 6 e-ende- /D"),
        S("title Alles zusammen"),      S("pages 7"),
    };
    EXPECT_EQ(Seen, Expected);
    // mutool and poppler read the same.
    const QString Outline = QString::fromUtf8(runTool(S("mutool"), {S("show"), Pdf, S("outline")}));
    EXPECT_TRUE(Outline.contains(S("\"e-ende\"\t#page=7"))) << Outline.toStdString();
    const QString Info = QString::fromUtf8(runTool(S("pdfinfo"), {S("-l"), S("7"), Pdf}));
    EXPECT_TRUE(Info.contains(S("Alles zusammen"))) << Info.toStdString();

    // The report: each file, then the merged PDF with the files in it.
    QList<QJsonObject> Records;
    for (const QString& Line : R.outLines())
        Records << QJsonDocument::fromJson(Line.toUtf8()).object();
    ASSERT_EQ(Records.size(), 7);
    EXPECT_EQ(Records[1][S("result")].toString(), S("failed"));
    EXPECT_EQ(Records[3][S("pages")].toInt(), 3);
    EXPECT_EQ(Records[3][S("target")].toString(), Pdf);
    const QJsonObject M = Records[5];
    EXPECT_EQ(M[S("type")].toString(), S("merge"));
    EXPECT_EQ(M[S("result")].toString(), S("written"));
    EXPECT_EQ(M[S("pages")].toInt(), 7);
    EXPECT_EQ(M[S("bytes")].toInteger(), QFileInfo(Pdf).size());
    EXPECT_EQ(M[S("files")].toArray().size(), 4);
    EXPECT_TRUE(M.contains(S("files_b64")));
    EXPECT_EQ(Records[6][S("exit")].toInt(), 1);
}

TEST_F(CliMerge, SecurityOnceForTheWholeAtEachKeyLength) {
    put("eins.ps", pagesOf(1, "Eins"));
    put("zwei.ps", pagesOf(2, "Zwei"));
    ASSERT_TRUE(writeFileBytes(Base->filePath(S("pw")), "Geheim"));
    struct Case {
        const char* keyLength;
        const char* revision; // qpdf --show-encryption
        const char* method;   // told for AES only
    };
    const Case Cases[] = {{"40", "R = 3", ""}, {"128", "R = 3", ""}, {"256", "R = 6", "AESv3"}};
    QSet<QByteArray> Ids;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.keyLength);
        const QString Pdf = Base->filePath(S("geschützt-%1.pdf").arg(S(C.keyLength)));
        const ProgramRun R =
            merge(Pdf, {S("-k"), S(C.keyLength), S("--password-file"), Base->filePath(S("pw")),
                        S("--view-password"), S("--no-print")});
        ASSERT_EQ(R.exitCode, 0) << R.err.toStdString();
        const QByteArray Shown =
            runTool(S("qpdf"), {S("--show-encryption"), S("--password=Geheim"), Pdf});
        EXPECT_TRUE(Shown.contains(C.revision)) << Shown.toStdString();
        EXPECT_TRUE(Shown.contains(QByteArray("print low resolution: not allowed")))
            << Shown.toStdString();
        EXPECT_EQ(Shown.contains("stream encryption method: AESv3"), *C.method != 0);
        // Without the password it does not open.
        int Exit = 0;
        runTool(S("qpdf"), {S("--check"), Pdf}, &Exit);
        EXPECT_EQ(Exit, 2);
        EXPECT_EQ(look(Pdf, S("Geheim")),
                  (QStringList{S("outline eins 1 0"), S("outline zwei 2 0"), S("label 0 eins- /D"),
                               S("label 1 zwei- /D"), S("title geschützt-") + S(C.keyLength),
                               S("pages 3")}));
        const QByteArray Key = runPikepdf("import sys, pikepdf\n"
                                          "pdf = pikepdf.open(sys.argv[1], password='Geheim')\n"
                                          "print(pdf.encryption.bits, "
                                          "bytes(pdf.trailer.ID[0]).hex())\n",
                                          {Pdf});
        EXPECT_TRUE(Key.startsWith(QByteArray(C.keyLength) + ' ')) << Key.toStdString();
        EXPECT_FALSE(Ids.contains(Key.mid(Key.indexOf(' '))));
        Ids.insert(Key.mid(Key.indexOf(' ')));
    }
}

TEST_F(CliMerge, PdfAStaysPdfA) {
    put("eins.ps", groff(".PP\nErstes Dokument.\n"));
    put("zwei.ps", groff(".PP\nZweites Dokument.\n"));
    const QString Pdf = Base->filePath(S("archiv.pdf"));
    const ProgramRun R = merge(Pdf, {S("--pdfa")});
    ASSERT_EQ(R.exitCode, 0) << R.err.toStdString();
    EXPECT_EQ(pdfaProbe({Pdf}), QStringList{S("ok")});
    EXPECT_EQ(look(Pdf).filter(S("outline")),
              (QStringList{S("outline eins 1 0"), S("outline zwei 2 0")}));
    int Exit = -1;
    runTool(S("qpdf"), {S("--check"), Pdf}, &Exit);
    EXPECT_EQ(Exit, 0);
}

// With several jobs the files go into pieces of their own, written at once
// and joined: the bookmarks, labels and title are those of one job, and a
// PDF/A or an encrypted merged PDF stays what it is asked to be.
TEST_F(CliMerge, PiecesWrittenAtOnceJoinIntoTheSamePdf) {
    QStringList Expected, Labels;
    int Page = 1;
    for (int I = 0; I < 12; ++I) {
        const QByteArray Name = "teil" + QByteArray::number(10 + I);
        put(Name + ".ps", pagesOf(1 + I % 3, Name));
        Expected << S("outline %1 %2 0").arg(QString::fromLatin1(Name)).arg(Page);
        Labels << S("label %1 %2- /D").arg(Page - 1).arg(QString::fromLatin1(Name));
        Page += 1 + I % 3;
    }
    ASSERT_TRUE(writeFileBytes(Base->filePath(S("pw")), "Geheim"));
    struct Case {
        const char* jobs;
        bool pdfa;
    };
    for (const Case C : {Case{"1", true}, Case{"4", true}, Case{"4", false}}) {
        SCOPED_TRACE(std::string(C.jobs) + (C.pdfa ? " PDF/A" : " AES-256"));
        const QString Pdf = Base->filePath(S("teile-%1-%2.pdf").arg(S(C.jobs)).arg(C.pdfa));
        const QStringList Extra =
            C.pdfa ? QStringList{S("--pdfa")}
                   : QStringList{S("-k"), S("256"), S("--password-file"), Base->filePath(S("pw"))};
        const ProgramRun R = merge(Pdf, QStringList{S("-j"), S(C.jobs)} + Extra);
        ASSERT_EQ(R.exitCode, 0) << R.err.toStdString();
        const QStringList Seen = look(Pdf, C.pdfa ? QString() : S("Geheim"));
        EXPECT_EQ(Seen.filter(S("outline")), Expected);
        EXPECT_EQ(Seen.filter(S("label")), Labels);
        EXPECT_TRUE(Seen.contains(S("title teile-%1-%2").arg(S(C.jobs)).arg(C.pdfa)));
        EXPECT_EQ(Seen.last(), S("pages %1").arg(Page - 1));
        if (C.pdfa)
            EXPECT_EQ(pdfaProbe({Pdf}), QStringList{S("ok")});
        int Exit = -1;
        runTool(S("qpdf"), {S("--password=Geheim"), S("--check"), Pdf}, &Exit);
        EXPECT_EQ(Exit, 0);
    }
}

// Files of very different sizes go to the pieces out of their order (a long
// one gets a piece of its own, the short ones share the others): every page
// of the merged PDF is still the right file's, in the run's order, and each
// bookmark and label starts at its file's first page, also when a broken
// file among them makes its piece be written again.
TEST_F(CliMerge, PiecesOfVeryDifferentSizesKeepThePagesInTheRunsOrder) {
    struct File {
        const char* name;
        int pages; // 0: broken
    };
    const File Files[] = {{"a01-kurz", 1},  {"a02-lang", 40},   {"a03-kurz", 2}, {"a04-kaputt", 0},
                          {"a05-kurz", 1},  {"a06-mittel", 12}, {"a07-kurz", 1}, {"a08-kurz", 3},
                          {"a09-lang", 30}, {"a10-kurz", 1},    {"a11-kurz", 2}, {"a12-mittel", 9},
                          {"a13-kurz", 1},  {"a14-kurz", 1},    {"a15-kurz", 2}, {"a16-kurz", 1}};
    QStringList Pages, Outline, Labels;
    for (const File& F : Files) {
        if (F.pages == 0) {
            put(QByteArray(F.name) + ".ps", pagesOf(1, "Halb") + "/nichtda nichtda\n");
            continue;
        }
        put(QByteArray(F.name) + ".ps", pagesOf(F.pages, F.name));
        Outline << S("outline %1 %2 0").arg(S(F.name)).arg(Pages.size() + 1);
        Labels << S("label %1 %2- /D").arg(Pages.size()).arg(S(F.name));
        for (int I = 1; I <= F.pages; ++I)
            Pages << S("%1 %2").arg(S(F.name)).arg(I);
    }
    for (const char* Jobs : {"2", "8"}) {
        SCOPED_TRACE(Jobs);
        const QString Pdf = Base->filePath(S("ordnung-%1.pdf").arg(S(Jobs)));
        const ProgramRun R = merge(Pdf, {S("-j"), S(Jobs)});
        EXPECT_EQ(R.exitCode, 1) << R.err.toStdString();
        EXPECT_EQ(R.err.count("konnte nicht in PDF konvertiert werden!"), 1) << R.err.toStdString();
        // poppler's text of each page, the pages parted by form feeds.
        QStringList Seen = QString::fromUtf8(runTool(S("pdftotext"), {Pdf, S("-")})).split(u'\f');
        Seen.removeLast();
        for (QString& Text : Seen)
            Text = Text.simplified();
        EXPECT_EQ(Seen, Pages);
        const QStringList Looked = look(Pdf);
        EXPECT_EQ(Looked.filter(QRegularExpression(S("^outline "))), Outline);
        EXPECT_EQ(Looked.filter(QRegularExpression(S("^label "))), Labels);
    }
}

// --gray, --paper and --linearize shape the merged PDF as they shape each
// PDF, in one job and in pieces: grey ink only, every page on A5 with the
// text near a large page's far corner still on it, and fast web view.
TEST_F(CliMerge, OutputOptionsApplyToTheMergedPdf) {
    for (int I = 0; I < 4; ++I) {
        put("a" + QByteArray::number(I) + "-farbe.ps",
            "%!PS\n1 0 0 setrgbcolor 100 100 200 200 rectfill showpage\n");
        put("b" + QByteArray::number(I) + "-gross.ps",
            "%!PS\n<< /PageSize [1000 1000] >> setpagedevice\n"
            "/Helvetica findfont 30 scalefont setfont 800 950 moveto (Ecke) show showpage\n");
    }
    for (const char* Jobs : {"1", "4"}) {
        SCOPED_TRACE(Jobs);
        const QString Pdf = Base->filePath(S("optionen-%1.pdf").arg(S(Jobs)));
        const ProgramRun R =
            merge(Pdf, {S("-j"), S(Jobs), S("--gray"), S("--paper"), S("a5"), S("--linearize")});
        ASSERT_EQ(R.exitCode, 0) << R.err.toStdString();
        EXPECT_EQ(look(Pdf).filter(S("outline")).size(), 8);
        const QString Sizes =
            QString::fromUtf8(runTool(S("pdfinfo"), {S("-f"), S("1"), S("-l"), S("8"), Pdf}));
        EXPECT_EQ(Sizes.count(S("420 x 595 pts (A5)")), 8) << Sizes.toStdString();
        const QString Text = QString::fromUtf8(
            runTool(S("pdftotext"), {S("-f"), S("8"), S("-l"), S("8"), Pdf, S("-")}));
        EXPECT_TRUE(Text.contains(S("Ecke"))) << Text.toStdString();
        const QString Ink = QString::fromUtf8(runTool(
            S("gs"), {S("-q"), S("-o"), S("-"), S("-sDEVICE=inkcov"), S("-dLastPage=1"), Pdf}));
        EXPECT_TRUE(Ink.simplified().startsWith(S("0.00000 0.00000 0.00000"))) << Ink.toStdString();
        int Exit = -1;
        runTool(S("qpdf"), {S("--check-linearization"), Pdf}, &Exit);
        EXPECT_EQ(Exit, 0);
    }
}

// Each file's pages turn as its own PDF's do, by its header's orientation,
// in one job and in pieces: none of a file's is left for the next.
TEST_F(CliMerge, EachFileKeepsItsHeadersOrientation) {
    const QByteArray Page = "/Helvetica findfont 20 scalefont setfont 100 700 moveto (Seite) "
                            "show showpage\n";
    const QByteArray Header = "%!PS-Adobe-3.0\n%%Orientation: ";
    put("a.ps", Header + "Landscape\n%%EndComments\n" + Page);
    put("b.ps", Header + "Portrait\n%%EndComments\n" + Page);
    put("c.ps", Header + "Landscape\n%%EndComments\n" + Page);
    put("d.ps", "%!PS\n" + Page);
    for (const char* Jobs : {"1", "4"}) {
        SCOPED_TRACE(Jobs);
        const QString Pdf = Base->filePath(S("gedreht-%1.pdf").arg(S(Jobs)));
        const ProgramRun R = merge(Pdf, {S("-j"), S(Jobs)});
        ASSERT_EQ(R.exitCode, 0) << R.err.toStdString();
        const QString Info =
            QString::fromUtf8(runTool(S("pdfinfo"), {S("-f"), S("1"), S("-l"), S("4"), Pdf}));
        QStringList Turns;
        for (const QString& Line : Info.split(u'\n'))
            if (Line.contains(S(" rot:")))
                Turns << Line.section(u':', 1).trimmed();
        EXPECT_EQ(Turns, (QStringList{S("90"), S("0"), S("90"), S("0")})) << Info.toStdString();
    }
}

TEST_F(CliMerge, NoneConvertsAndTheOldPdfStays) {
    put("a.ps", "/nichtda nichtda\n");
    put("b.ps", "%!PS\n(nur Text) print\n");
    const QString Pdf = Base->filePath(S("alt.pdf"));
    ASSERT_TRUE(writeFileBytes(Pdf, "die alte PDF-Datei"));
    const ProgramRun R = merge(Pdf);
    EXPECT_EQ(R.exitCode, 1);
    EXPECT_EQ(R.err.count("konnte nicht in PDF konvertiert werden!"), 2) << R.err.toStdString();
    EXPECT_TRUE(R.out.contains("Keine Datei konvertiert!"));
    EXPECT_EQ(readFileBytes(Pdf), "die alte PDF-Datei");
    EXPECT_EQ(QDir(Base->path()).entryList(QDir::Files), QStringList{S("alt.pdf")});
}

// The files that try to break an interpreter for the files after them,
// among genuine ones: each genuine file has the pages it has when converted
// on its own; a file that fails alone fails here too (the one that changes
// globaldict for the files after it says so), and so does a file that ends
// Ghostscript, since nothing after it would be converted. An EPS file, an empty file and one with
// unbalanced stacks keep their page.
TEST_F(CliMerge, HostileFilesAreLeftOutAndTheOthersKeepTheirPages) {
    for (const CorpusFile& F : corpus())
        put(F.name, F.content);
    const QString Pdf = Base->filePath(S("alle.pdf"));
    const ProgramRun Merged =
        runProgram(cliProgram(), {S("-s"), Src, S("--merge"), Pdf, S("--report"), S("json"),
                                  S("*.ps"), S("*.eps")});
    ASSERT_EQ(Merged.exitCode, 1) << Merged.err.toStdString();
    const QString Each = Base->filePath(S("einzeln"));
    ASSERT_TRUE(QDir().mkpath(Each));
    const ProgramRun Alone =
        runProgram(cliProgram(), {S("-s"), Src, S("-d"), Each, S("--report"), S("json"),
                                  S("--engine"), S("process"), S("*.ps"), S("*.eps")});
    const auto pagesOfEach = [](const ProgramRun& Run) {
        QMap<QString, int> Pages; // 0: failed
        for (const QString& Line : Run.outLines()) {
            const QJsonObject R = QJsonDocument::fromJson(Line.toUtf8()).object();
            if (R[S("type")].toString() == S("file"))
                Pages[QFileInfo(R[S("source")].toString()).fileName()] = R[S("pages")].toInt();
        }
        return Pages;
    };
    QMap<QString, int> Expected = pagesOfEach(Alone);
    ASSERT_EQ(Expected.size(), int(corpus().size()));
    EXPECT_GT(Expected[S("beendet.ps")], 0);
    Expected[S("beendet.ps")] = 0;
    const QMap<QString, int> Got = pagesOfEach(Merged);
    EXPECT_EQ(Got, Expected);
    EXPECT_TRUE(Merged.err.contains("globaldict")) << Merged.err.toStdString();
    int Sum = 0;
    for (int Pages : Got)
        Sum += Pages;
    EXPECT_EQ(look(Pdf).last(), S("pages %1").arg(Sum));
}

// velmora-join-reports passes a merge record on after the files (a later
// report's record of the same merged PDF wins) and counts only the files;
// a merge record that is not whole is damage like any other.
TEST_F(CliMerge, JoinedReportsKeepTheMergeRecord) {
    put("eins.ps", pagesOf(1, "Eins"));
    put("kaputt.ps", "/nichtda nichtda\n");
    const QString Pdf = Base->filePath(S("zusammen.pdf"));
    const ProgramRun First = merge(Pdf, {S("--report"), S("json")});
    ASSERT_EQ(First.exitCode, 1) << First.err.toStdString();
    put("kaputt.ps", pagesOf(2, "Heil"));
    const ProgramRun Second = merge(Pdf, {S("--report"), S("json")});
    ASSERT_EQ(Second.exitCode, 0) << Second.err.toStdString();
    ASSERT_TRUE(writeFileBytes(Base->filePath(S("1.jsonl")), First.out));
    ASSERT_TRUE(writeFileBytes(Base->filePath(S("2.jsonl")), Second.out));
    const QString Script = S(VELMORA_SOURCE_DIR "/scripts/velmora-join-reports");
    const ProgramRun Joined =
        runProgram(Script, {Base->filePath(S("1.jsonl")), Base->filePath(S("2.jsonl"))});
    ASSERT_EQ(Joined.exitCode, 0) << Joined.err.toStdString();
    const QStringList Lines = Joined.outLines();
    ASSERT_EQ(Lines.size(), 4) << Joined.out.toStdString();
    EXPECT_EQ(Lines[2], Second.outLines()[2]);
    EXPECT_TRUE(Lines[2].contains(S("\"pages\":3"))) << Lines[2].toStdString();
    EXPECT_EQ(Lines[3], S(R"({"type":"summary","matched":2,"converted":2,"failed":0,"exit":0})"));

    ProgramOptions Cut;
    Cut.input =
        Second.outLines()[2].left(Second.outLines()[2].indexOf(S("\"files\"")) + 12).toUtf8() +
        "\n";
    const ProgramRun Damaged = runProgram(Script, {}, Cut);
    EXPECT_EQ(Damaged.exitCode, 2);
    EXPECT_TRUE(Damaged.err.contains("-, line 1:")) << Damaged.err.toStdString();
    EXPECT_TRUE(Damaged.out.isEmpty());
}

// Pieces written at once hold descriptors each: under a low limit of open
// files the merge makes fewer of them rather than failing files.
TEST_F(CliMerge, ALowLimitOfOpenFilesMakesFewerPieces) {
    const int Count = 40;
    for (int I = 0; I < Count; ++I)
        put(QByteArray::number(100 + I) + ".ps", pagesOf(1 + I % 2, QByteArray::number(I)));
    const QString Pdf = Base->filePath(S("knapp.pdf"));
    const ProgramRun R = runProgram(
        S("/bin/sh"),
        {S("-c"), S("ulimit -n 64 && exec \"$0\" -q -j 8 -s \"$1\" --merge \"$2\" '*.ps'"),
         cliProgram(), Src, Pdf});
    ASSERT_EQ(R.exitCode, 0) << R.err.left(2000).toStdString();
    const QStringList Seen = look(Pdf);
    EXPECT_EQ(Seen.filter(S("outline")).size(), Count);
    EXPECT_EQ(Seen.last(), S("pages %1").arg(Count + Count / 2));
}

// More files than the process may have open: the sources are read one at a
// time, and Ghostscript reads them all through one pipe.
TEST_F(CliMerge, MoreFilesThanTheLimitOfOpenFiles) {
    const int Count = 1100;
    for (int I = 0; I < Count; ++I)
        put(QByteArray::number(10000 + I) + ".ps", pagesOf(1, QByteArray::number(I)));
    const QString Pdf = Base->filePath(S("viele.pdf"));
    const ProgramRun R =
        runProgram(S("/bin/sh"),
                   {S("-c"), S("ulimit -n 1024 && exec \"$0\" -q -s \"$1\" --merge \"$2\" '*.ps'"),
                    cliProgram(), Src, Pdf});
    ASSERT_EQ(R.exitCode, 0) << R.err.left(2000).toStdString();
    const QStringList Seen = look(Pdf);
    EXPECT_EQ(Seen.filter(S("outline")).size(), Count);
    EXPECT_EQ(Seen.last(), S("pages %1").arg(Count));
    EXPECT_EQ(Seen.filter(S("outline")).last(), S("outline 11099 1100 0"));
}

} // namespace
