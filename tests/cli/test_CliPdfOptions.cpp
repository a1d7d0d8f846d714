// --eps-crop, --no-auto-rotate and --pdfa through velmora-cli with the real
// Ghostscript, in both engines and both ways of running (one job, several):
// the page sizes poppler reads, the page rotation, PDF/A as pikepdf sees it
// (also when only the settings file asks for it), and PDF/A with a password
// refused before anything is converted; a feature PDF/A forbids failing its
// file with Ghostscript's message. --gray as Ghostscript's inkcov device
// reads the ink, --linearize as qpdf and pdfinfo see it (also encrypted),
// --paper as the page size and the text that stays on the page.
#include "support/CliRunner.h"
#include "support/FakeGs.h"
#include "support/PdfAProbe.h"
#include "support/PsCorpus.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace velmora::test;

namespace {

// UTF-8 decoding matters once a literal holds a character outside ASCII. Text goes into a QString
// constructor that measures it up to the terminating NUL, so callers with an optional pointer
// choose a substitute before they call, as the paper test does with its nullptr row.
QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

// Header must end in a newline, because %%EndComments is appended straight to it. The drawing
// contains no showpage, so the page sizes checked below also depend on the page being emitted for
// a source that never asks for it.
QByteArray epsBody(const QByteArray& Header) {
    return Header + "%%EndComments\n1 0 0 setrgbcolor 20 30 100 100 rectfill\n"
                    "/Helvetica findfont 12 scalefont setfont 30 40 moveto (EPS) show\n%%EOF\n";
}

// What pdfinfo says of the first page: "size rotation".
QString pageOf(const QString& Pdf) {
    const QString Info = QString::fromUtf8(runTool(S("pdfinfo"), {Pdf}));
    // MultilineOption lets ^ and $ match at each line of the output. The lazy group together with
    // the optional bracket drops a paper name: "595 x 842 pts (A4)" gives "595 x 842 pts", while
    // "200 x 150 pts" stays as it is.
    const QString Size = QRegularExpression(S("^Page size:\\s+(.*?)( \\(\\w+\\))?$"),
                                            QRegularExpression::MultilineOption)
                             .match(Info)
                             .captured(1);
    const QString Rot =
        QRegularExpression(S("^Page rot:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(Info)
            .captured(1);
    // A pattern that did not match contributes an empty string, so unreadable pdfinfo output
    // becomes ", rot " and fails the comparison instead of passing unnoticed.
    return Size + S(", rot ") + Rot;
}

// Every test gets a fresh folder with the same six sources. It vanishes with Base when the fixture
// is destroyed, so no PDF survives from one test to the next.
class CliPdfOptions : public ::testing::Test {
protected:
    void SetUp() override {
        ensureCoreApplication();
        Base = std::make_unique<QTemporaryDir>(S(VELMORA_BINARY_DIR "/cli-pdfoptions-XXXXXX"));
        ASSERT_TRUE(Base->isValid());
        Src = Base->filePath(S("src"));
        ASSERT_TRUE(QDir().mkpath(Src));
        // Kept apart from the other sources because its size goes into the binary header built
        // next. Its box of 300 x 120 is unlike the others, so a mix-up of files would show.
        const QByteArray Dos = epsBody("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 300 120\n");
        QByteArray Header("\xC5\xD0\xD3\xC6", 4);
        // Six little-endian words, low byte first: 30 becomes 1E 00 00 00. The first is the offset
        // of the PostScript: 4 bytes of signature, 24 of words and the 2 bytes added in the table
        // below make 30. The second is its length. Changing the header's length means changing the
        // 30.
        for (quint32 Word : {30u, quint32(Dos.size()), 0u, 0u, 0u, 0u})
            for (int B = 0; B < 4; ++B)
                Header += char((Word >> (8 * B)) & 0xFF);
        // The sources cover a page without any box, EPS known by its header, by its name alone or
        // inside a binary wrapper, and a page whose text runs upwards. Base names must differ,
        // since each PDF is named after its source without the extension.
        const std::pair<const char*, QByteArray> Files[] = {
            {"doc0.ps", groff(".PP\nEin Brief auf einer Seite.\n")},
            {"bild.eps", epsBody("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 150\n")},
            // Ghostscript takes the finer box of the two.
            {"fein.ps", epsBody("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 20 210 170\n"
                                "%%HiResBoundingBox: 10.5 20.25 209.75 169.5\n")},
            {"dos.bin", Header + "\xff\xff" + Dos},
            // EPS by its name alone: Ghostscript would not cut it by itself.
            {"nur-name.eps", epsBody("%!PS-Adobe-3.0\n%%BoundingBox: 5 5 105 55\n")},
            {"quer.ps", "%!PS\n/Helvetica findfont 20 scalefont setfont 300 100 moveto 90 rotate\n"
                        "0 1 20 { pop (Quer gestellter Text auf der Seite) show 0 -24 rmoveto\n"
                        "currentpoint exch pop 0 exch moveto } for showpage\n"},
        };
        for (const auto& [Name, Content] : Files)
            ASSERT_TRUE(writeFileBytes(Src + u'/' + S(Name), Content));
    }
    // Callers pass a name of their own for each run. A shared folder would let a PDF left by an
    // earlier run satisfy the checks of a later one. The folder exists before velmora-cli starts.
    QString dest(const QString& Name) const {
        const QString D = Base->filePath(Name);
        QDir().mkpath(D);
        return D;
    }
    // Extra stands before the file patterns. The three patterns together cover all six sources, so
    // an exit status of 0 speaks for quer.ps too, even where a test does not look at its PDF.
    ProgramRun run(const QString& Dest, const QStringList& Extra,
                   const ProgramOptions& Options = {}) const {
        return runProgram(cliProgram(),
                          QStringList{S("-s"), Src, S("-d"), Dest} + Extra +
                              QStringList{S("*.ps"), S("*.eps"), S("*.bin")},
                          Options);
    }

    std::unique_ptr<QTemporaryDir> Base;
    QString Src;
};

// Written as pageOf returns it, rounded to whole points and without the paper name.
const char* const A4 = "595 x 842 pts";

TEST_F(CliPdfOptions, EpsFilesBecomePagesOfTheirBoundingBoxOnlyWhenAsked) {
    struct Case {
        const char* pdf;
        const char* cropped; // page with --eps-crop
        const char* plain;   // without
    };
    // The expected crop is the box's upper corner minus its lower one. For fein.ps the finer box
    // counts: 209.75 - 10.5 = 199.25 and 169.5 - 20.25 = 149.25, where the coarse box would give
    // 200 x 150. quer.pdf is left out because the check below demands rotation 0, and that page is
    // turned by default.
    const Case Cases[] = {
        {"doc0.pdf", A4, A4},
        {"bild.pdf", "200 x 150 pts", A4},
        {"fein.pdf", "199.25 x 149.25 pts", A4},
        {"dos.pdf", "300 x 120 pts", A4},
        {"nur-name.pdf", "100 x 50 pts", A4},
    };
    for (const char* Engine : {"process", "resident"}) {
        for (const char* Jobs : {"-j1", "-j2"}) {
            for (const bool Crop : {true, false}) {
                // Engine, job count and mode all go into the folder name, which keeps the eight
                // runs apart.
                const QString Name = S(Engine) + S(Jobs) + (Crop ? S("-crop") : S(""));
                SCOPED_TRACE(Name.toStdString());
                const QString D = dest(Name);
                QStringList Args{S("--engine"), S(Engine), S(Jobs)};
                if (Crop)
                    Args << S("--eps-crop");
                const ProgramRun R = run(D, Args);
                ASSERT_EQ(R.exitCode, 0) << R.err.toStdString();
                for (const Case& C : Cases)
                    EXPECT_EQ(pageOf(D + u'/' + S(C.pdf)),
                              S(Crop ? C.cropped : C.plain) + S(", rot 0"))
                        << C.pdf;
            }
        }
    }
}

TEST_F(CliPdfOptions, NoAutoRotateKeepsThePageAsItIs) {
    for (const char* Engine : {"process", "resident"}) {
        SCOPED_TRACE(Engine);
        // Neither run passes --eps-crop, and they differ in one option only, so the difference in
        // rotation can come from nothing else.
        const QString Turned = dest(S(Engine) + S("-turned")), Kept = dest(S(Engine) + S("-kept"));
        ASSERT_EQ(run(Turned, {S("--engine"), S(Engine)}).exitCode, 0);
        ASSERT_EQ(run(Kept, {S("--engine"), S(Engine), S("--no-auto-rotate")}).exitCode, 0);
        // The size is the same in both cases: turning changes the page's rotation entry, not its
        // dimensions.
        EXPECT_EQ(pageOf(Turned + S("/quer.pdf")), S(A4) + S(", rot 90"));
        EXPECT_EQ(pageOf(Kept + S("/quer.pdf")), S(A4) + S(", rot 0"));
    }
}

TEST_F(CliPdfOptions, PdfAFromTheOptionOrTheSettingsFileAndNeverWithAPassword) {
    QTemporaryDir Config;
    ASSERT_TRUE(
        writeFileBytes(Config.filePath(S("velmora.ini")), "[Config]\nGsDir=/usr\nPdfA=1\n"));
    ProgramOptions WithSettings;
    // Both ways below run with this environment, so what differs between them is only whether
    // PDF/A is asked for by --pdfa or by --settings.
    WithSettings.env.insert(S("XDG_CONFIG_HOME"), Config.path());
    const QStringList Pdfs{S("doc0.pdf"), S("bild.pdf"), S("dos.pdf"), S("nur-name.pdf")};
    for (const char* Engine : {"process", "resident"}) {
        for (const char* Jobs : {"-j1", "-j3"}) {
            SCOPED_TRACE(std::string(Engine) + Jobs);
            const QStringList Ways[] = {{S("--pdfa")}, {S("--settings")}};
            for (const QStringList& Way : Ways) {
                // Way[0] is the option itself, so it also serves as a folder name, such as
                // "process-j1--pdfa".
                const QString D = dest(S(Engine) + S(Jobs) + Way[0]);
                const ProgramRun R =
                    run(D, QStringList{S("--engine"), S(Engine), S(Jobs), S("--eps-crop")} + Way,
                        WithSettings);
                ASSERT_EQ(R.exitCode, 0) << R.err.toStdString();
                QStringList Paths;
                for (const QString& Pdf : Pdfs)
                    Paths << D + u'/' + Pdf;
                // The probe has to answer "ok" once for each path. Comparing whole lists also
                // catches a missing answer, which a search for "ok" would not.
                EXPECT_EQ(pdfaProbe(Paths), QStringList(Pdfs.size(), S("ok")))
                    << Way[0].toStdString();
                // --eps-crop is passed as well, so these two lines show that PDF/A output does not
                // undo the cropping.
                EXPECT_EQ(pageOf(D + S("/bild.pdf")), S("200 x 150 pts, rot 0"));
                EXPECT_EQ(pageOf(D + S("/nur-name.pdf")), S("100 x 50 pts, rot 0"));
            }
        }
    }
    // A password, typed or stored, would encrypt: refused before any file.
    ProgramOptions Password = WithSettings;
    // Password is a copy of WithSettings, so the settings file still asks for PDF/A here and the
    // --settings way must be refused too.
    Password.env.insert(S("VELMORA_TEST_PW"), S("Geheim"));
    const QStringList Refused[] = {{S("--pdfa")}, {S("--settings")}};
    for (const QStringList& Way : Refused) {
        const QString D = dest(S("refused") + Way[0]);
        const ProgramRun R =
            run(D, Way + QStringList{S("--password-env"), S("VELMORA_TEST_PW")}, Password);
        // Status 2 means the run was refused as a whole; a file that fails during conversion gives
        // 1, as the next test expects. The empty standard output and the empty folder confirm that
        // no file was begun.
        EXPECT_EQ(R.exitCode, 2);
        EXPECT_TRUE(R.err.contains("forbids encryption")) << R.err.toStdString();
        EXPECT_TRUE(R.out.isEmpty()) << R.out.toStdString();
        EXPECT_TRUE(QDir(D).isEmpty());
    }
}

} // namespace

namespace {

TEST(CliPdfA, AFeaturePdfAForbidsFailsTheFileWithGhostscriptsMessage) {
    ensureCoreApplication();
    QTemporaryDir Dir(S(VELMORA_BINARY_DIR "/cli-pdfa-forbidden-XXXXXX"));
    // A non-printing annotation: PDF/A wants it printed, and Ghostscript
    // aborts the file instead of changing it.
    ASSERT_TRUE(writeFileBytes(Dir.filePath(S("verboten.ps")),
                               "%!PS\n[ /Rect [0 0 100 100] /Subtype /Link /A << /S /JavaScript "
                               "/JS (app.alert(1)) >> /ANN pdfmark\n/Helvetica findfont 20 "
                               "scalefont setfont 72 700 moveto (JS) show showpage\n"));
    ASSERT_TRUE(writeFileBytes(Dir.filePath(S("verboten.pdf")), "die alte PDF-Datei"));
    for (const char* Engine : {"process", "resident"}) {
        SCOPED_TRACE(Engine);
        const ProgramRun R = runProgram(cliProgram(), {S("--pdfa"), S("--engine"), S(Engine),
                                                       S("-s"), Dir.path(), S("verboten.ps")});
        EXPECT_EQ(R.exitCode, 1);
        EXPECT_TRUE(R.err.contains("not permitted in PDF/A, aborting conversion"))
            << R.err.toStdString();
        // The message about the file must appear in addition to Ghostscript's own, so that the
        // user learns both which file failed and why.
        EXPECT_TRUE(R.err.contains("verboten.ps konnte nicht in PDF konvertiert werden!"));
        EXPECT_EQ(readFileBytes(Dir.filePath(S("verboten.pdf"))), "die alte PDF-Datei");
    }
}

} // namespace

namespace {

// What Ghostscript's inkcov device reads from the first page: "C M Y K".
QString inkOf(const QString& Pdf) {
    // "-o -" sends the figures to standard output, one line for each page, with four numbers
    // before the word CMYK.
    const QString Out =
        QString::fromUtf8(runTool(S("gs"), {S("-q"), S("-o"), S("-"), S("-sDEVICE=inkcov"), Pdf}));
    // The first line is cut off before "CMYK", and simplified() reduces each run of blanks to one.
    // Splitting at a single blank then yields exactly four fields; empty output yields one, which
    // the caller's size check catches.
    return Out.section(u'\n', 0, 0).section(S("CMYK"), 0, 0).simplified();
}

// A coloured page, a page of 1000 x 1000 pt with text near its far corner,
// and a letter that sets no size: three files, so the resident engine
// starts a worker for them.
class CliOutputOptions : public ::testing::Test {
protected:
    void SetUp() override {
        ensureCoreApplication();
        Base = std::make_unique<QTemporaryDir>(S(VELMORA_BINARY_DIR "/cli-output-XXXXXX"));
        ASSERT_TRUE(Base->isValid());
        Src = Base->filePath(S("src"));
        ASSERT_TRUE(QDir().mkpath(Src));
        // Red and green together put ink into cyan, magenta and yellow. The gray test needs this,
        // because its run without options expects all three to be above zero.
        ASSERT_TRUE(writeFileBytes(Src + S("/farbe.ps"),
                                   "%!PS\n1 0 0 setrgbcolor 100 100 200 200 rectfill\n"
                                   "0 0.6 0 setrgbcolor /Helvetica findfont 24 scalefont setfont\n"
                                   "100 500 moveto (Farbe) show showpage\n"));
        // "Ecke" starts at x = 850, beyond even the widest paper tested, A3 with 842 points. It
        // can only stay on the page if the page is scaled down rather than cut.
        ASSERT_TRUE(writeFileBytes(Src + S("/gross.ps"),
                                   "%!PS\n<< /PageSize [1000 1000] >> setpagedevice\n"
                                   "/Helvetica findfont 20 scalefont setfont\n"
                                   "20 20 moveto (Anfang) show 850 960 moveto (Ecke) show\n"
                                   "showpage\n"));
        ASSERT_TRUE(writeFileBytes(Src + S("/brief.ps"), groff(".PP\nEin Brief.\n")));
    }
    // Dest is overwritten by every call, and pdf() and the checks on Dest refer to the latest run.
    // Look at a run's PDFs before starting the next one.
    ProgramRun run(const QString& Name, const QStringList& Extra,
                   const ProgramOptions& Options = {}) {
        Dest = Base->filePath(Name);
        QDir().mkpath(Dest);
        return runProgram(cliProgram(), QStringList{S("-s"), Src, S("-d"), Dest, S("-j1")} + Extra,
                          Options);
    }
    QString pdf(const char* Name) const { return Dest + u'/' + S(Name); }

    std::unique_ptr<QTemporaryDir> Base;
    QString Src, Dest;
};

TEST_F(CliOutputOptions, GrayLeavesOnlyBlackInkAlsoInPdfA) {
    for (const char* Engine : {"process", "resident"}) {
        // The empty way is the control: it proves that the page has coloured ink to lose.
        const QStringList Ways[] = {{}, {S("--gray")}, {S("--gray"), S("--pdfa")}};
        for (const QStringList& Way : Ways) {
            const QString Name = S(Engine) + Way.join(QString());
            SCOPED_TRACE(Name.toStdString());
            const ProgramRun R = run(Name, QStringList{S("--engine"), S(Engine)} + Way);
            ASSERT_EQ(R.exitCode, 0) << R.err.toStdString();
            const QStringList Ink = inkOf(pdf("farbe.pdf")).split(u' ');
            ASSERT_EQ(Ink.size(), 4);
            const bool Gray = !Way.isEmpty();
            // One comparison serves both directions: with --gray each of the three channels must
            // be exactly zero, without it none may be.
            for (int Channel = 0; Channel < 3; ++Channel)
                EXPECT_EQ(Ink[Channel].toDouble() == 0, Gray) << Ink.join(u' ').toStdString();
            // Black must remain, otherwise an empty page would pass as gray.
            EXPECT_GT(Ink[3].toDouble(), 0);
            EXPECT_TRUE(describePdf(pdf("farbe.pdf"), QString()).contains(S("Farbe")));
            // Only the way with --gray and --pdfa has two entries. A further two-option way
            // without --pdfa would wrongly be probed here.
            if (Way.size() == 2) {
                EXPECT_EQ(pdfaProbe({pdf("farbe.pdf"), pdf("gross.pdf"), pdf("brief.pdf")}),
                          QStringList(3, S("ok")));
            }
        }
    }
}

TEST_F(CliOutputOptions, EveryPageIsScaledOntoThePaperWithItsTextOnIt) {
    // The row of null pointers stands for a run without --paper. "A5" is in capitals on purpose to
    // the check: the name has to be accepted in either case. Legal is listed without a name in
    // brackets, as only its measurements are compared.
    const std::pair<const char*, const char*> Papers[] = {
        {nullptr, nullptr},
        {"a4", "595 x 842 pts (A4)"},
        {"a3", "842 x 1191 pts (A3)"},
        {"A5", "420 x 595 pts (A5)"},
        {"letter", "612 x 792 pts (letter)"},
        {"legal", "612 x 1008 pts"},
    };
    for (const char* Engine : {"process", "resident"}) {
        for (const auto& [Paper, Size] : Papers) {
            SCOPED_TRACE(std::string(Engine) + " " + (Paper ? Paper : "unchanged"));
            QStringList Args{S("--engine"), S(Engine)};
            if (Paper)
                Args << S("--paper") << S(Paper);
            const ProgramRun R = run(S(Engine) + S(Paper ? Paper : "-"), Args);
            ASSERT_EQ(R.exitCode, 0) << R.err.toStdString();
            const QString Gross = describePdf(pdf("gross.pdf"), QString());
            const QString Brief = describePdf(pdf("brief.pdf"), QString());
            // Without a paper the page keeps the size it asks for, and a
            // file that asks for none is A4.
            EXPECT_TRUE(Gross.contains(S("Page size: ") + S(Size ? Size : "1000 x 1000 pts")))
                << Gross.toStdString();
            EXPECT_TRUE(Brief.contains(S("Page size: ") + S(Size ? Size : "595 x 842 pts (A4)")))
                << Brief.toStdString();
            EXPECT_TRUE(Gross.contains(S("Anfang")) && Gross.contains(S("Ecke")))
                << Gross.toStdString();
        }
    }
    // A name that is no paper size stops the run before any file.
    const ProgramRun Bad = run(S("bad"), {S("--paper"), S("b5")});
    EXPECT_EQ(Bad.exitCode, 2);
    EXPECT_TRUE(Bad.err.contains("unknown paper size 'b5'")) << Bad.err.toStdString();
    EXPECT_TRUE(QDir(Dest).isEmpty());
}

TEST_F(CliOutputOptions, LinearizedPdfsPassQpdfsCheckAlsoEncryptedOrPdfA) {
    ProgramOptions Password;
    Password.env.insert(S("VELMORA_TEST_PW"), S("Geheim"));
    // Secured below is derived from the length of a way: "-k" with its key length makes two
    // entries, --pdfa one, and the plain way none. A new way of two words would be taken for an
    // encrypted one.
    const QStringList Ways[] = {
        {}, {S("-k"), S("128")}, {S("-k"), S("256")}, {S("-k"), S("40")}, {S("--pdfa")}};
    for (const char* Engine : {"process", "resident"}) {
        for (const QStringList& Way : Ways) {
            const QString Name = S(Engine) + Way.join(QString());
            SCOPED_TRACE(Name.toStdString());
            const bool Secured = Way.size() == 2;
            QStringList Args = QStringList{S("--engine"), S(Engine), S("--linearize")} + Way;
            if (Secured)
                Args << S("--password-env") << S("VELMORA_TEST_PW");
            // Every run has the variable in its environment, but only the encrypted ones name it
            // with --password-env. The others must therefore come out unencrypted, which is
            // checked below.
            const ProgramRun R = run(Name, Args, Password);
            ASSERT_EQ(R.exitCode, 0) << R.err.toStdString();
            for (const char* File : {"farbe.pdf", "gross.pdf", "brief.pdf"}) {
                QStringList Check{S("--check-linearization"), pdf(File)};
                QStringList Info{pdf(File)};
                // qpdf and pdfinfo take the password in different forms, and both options must
                // stand before the file name, hence prepending in each case.
                if (Secured) {
                    Check.prepend(S("--password=Geheim"));
                    Info = QStringList{S("-opw"), S("Geheim")} + Info;
                }
                const ProgramRun Checked = runProgram(S("qpdf"), Check);
                EXPECT_EQ(Checked.exitCode, 0) << File << Checked.out.toStdString();
                EXPECT_TRUE(Checked.out.contains("no linearization errors"))
                    << File << Checked.out.toStdString();
                const QString Described = QString::fromUtf8(runTool(S("pdfinfo"), Info));
                EXPECT_TRUE(Described.contains(QRegularExpression(S("Optimized:\\s+yes"))))
                    << File << Described.toStdString();
                // Compared with Secured rather than merely expected, so an unwanted encryption
                // fails as well as a missing one.
                EXPECT_EQ(Described.contains(QRegularExpression(S("Encrypted:\\s+yes"))), Secured)
                    << File;
                if (Secured) {
                    // Way[1] is the key length: 256 must give AES-256, while 128 and 40 must give
                    // RC4. The index is valid only because Secured guarantees two entries.
                    EXPECT_TRUE(Described.contains(Way[1] == S("256") ? S("algorithm:AES-256")
                                                                      : S("algorithm:RC4")))
                        << File << Described.toStdString();
                }
            }
            if (Way == QStringList{S("--pdfa")}) {
                EXPECT_EQ(pdfaProbe({pdf("farbe.pdf"), pdf("gross.pdf"), pdf("brief.pdf")}),
                          QStringList(3, S("ok")));
            }
        }
    }
    // Without the option the PDFs are as Ghostscript writes them.
    ASSERT_EQ(run(S("plain"), {}).exitCode, 0);
    // The counterpart to the loop: if Ghostscript's plain output were already linearized, the
    // checks above would prove nothing about --linearize.
    EXPECT_TRUE(QString::fromUtf8(runTool(S("pdfinfo"), {pdf("brief.pdf")}))
                    .contains(QRegularExpression(S("Optimized:\\s+no"))));
}

} // namespace
