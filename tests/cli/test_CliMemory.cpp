// Documents made to exhaust memory, under a budget of 16 MiB per file
// (--memory-per-file), through velmora-cli in both engines, without and with
// encryption (RC4 128 bit, AES-256) and as PDF/A: each either converts within
// the budget (a PDF larger than the budget is checked from its file, not
// held) or fails with its own message, the run goes on, and the genuine file after
// it converts with its own text.
#include "support/CliRunner.h"
#include "support/FakeGs.h"
#include "support/HostileCorpus.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace velmora::test;

namespace {

constexpr int kBudgetMiB = 16;

// An image of 3000 by 3000 pixels kept as it is (neither downsampled nor
// compressed): a PDF of 27 MB, larger than the budget.
constexpr char kHugeImage[] = R"PS(%!PS
<< /DownsampleColorImages false /EncodeColorImages false /AutoFilterColorImages false >> setdistillerparams
/Zeile 9000 string def
0 1 8999 { Zeile exch dup 251 mod put } for
gsave 20 20 translate 550 750 scale
3000 3000 8 [3000 0 0 -3000 0 3000] { Zeile } false 3 colorimage
grestore showpage
)PS";

// 40,000 annotations on five pages (PDF/A takes 8191 at most per page):
// each a small object, which libqpdf holds as several kilobytes.
constexpr char kAnnotations[] = R"PS(%!PS
/Helvetica findfont 12 scalefont setfont
1 1 5 { 72 700 moveto (Anmerkungen ) show 2 string cvs show
  0 1 7999 { pop [ /Rect [10 10 20 20] /Contents (x) /Subtype /Text /F 4 /ANN pdfmark } for
  showpage } for
)PS";

// Global memory filled through a font of its own, which a restore at the
// end of a job does not give back.
constexpr char kFontBallast[] = R"PS(%!PS
true setglobal
/Ballast 16 dict begin
  /FontType 3 def /FontMatrix [0.001 0 0 0.001 0 0] def /FontBBox [0 0 600 700] def
  /Encoding StandardEncoding def
  /Last [ 0 1 100000 { pop 65535 string } for ] def
  /BuildChar { pop pop 600 0 setcharwidth } def
  currentdict
end
/Ballast exch definefont pop
false setglobal
/Helvetica findfont 24 scalefont setfont 72 700 moveto (Ballast) show showpage
)PS";

// What the stand-in turns into the metadata bomb; every other file goes to
// the real Ghostscript.
constexpr char kBombSource[] = "%!PS\n% VELMORA-BOMBE\nshowpage\n";

// A PDF of one page with the marks PDF/A's check looks for first (an
// output intent with a profile), whose /Metadata stream inflates to 64 MiB.
QByteArray metadataBomb() {
    const QByteArray Inflated(64 << 20, ' ');
    const QByteArray Deflated = qCompress(Inflated, 9).mid(4); // zlib, without Qt's length
    const QList<QByteArray> Objects{
        "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /OutputIntents [ << /Type "
        "/OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) /DestOutputProfile 5 0 R "
        ">> ] >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Type /Metadata /Subtype /XML /Filter /FlateDecode /Length " +
            QByteArray::number(Deflated.size()) + " >>\nstream\n" + Deflated + "\nendstream",
        "<< /N 3 /Length 4 >>\nstream\nicc!\nendstream"};
    QByteArray Pdf = "%PDF-1.7\n";
    QList<qsizetype> Offsets;
    for (qsizetype I = 0; I < Objects.size(); ++I) {
        Offsets << Pdf.size();
        Pdf += QByteArray::number(I + 1) + " 0 obj\n" + Objects[I] + "\nendobj\n";
    }
    const qsizetype XRef = Pdf.size();
    Pdf += "xref\n0 " + QByteArray::number(Objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype Offset : Offsets)
        Pdf += QByteArray::number(Offset).rightJustified(10, '0') + " 00000 n \n";
    return Pdf + "trailer\n<< /Size " + QByteArray::number(Objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(XRef) + "\n%%EOF\n";
}

// Each way a file can go. The budget's messages are the program's, with
// the budget named; an empty text: the file converts within the budget.
enum TMode { Plain, Rc4, Aes, PdfA, ModeCount };
const char* const ModeNames[] = {"ohne Verschlüsselung", "RC4 128", "AES-256", "PDF/A"};

const QString CheckOver = QStringLiteral("Die Prüfung der PDF-Datei bräuchte mehr als die 16 MiB");
const QString EncryptionOver =
    QStringLiteral("Die Verschlüsselung der PDF-Datei bräuchte mehr als die 16 MiB");
const QString GsOver = QStringLiteral("Ghostscript brauchte für die Datei mehr als die 16 MiB");
const QString StreamOver =
    QStringLiteral("Ein Datenstrom der PDF-Datei wird entpackt größer als die 16 MiB");

struct THostile {
    const char* Name;
    QByteArray PostScript;
    bool StandIn; // made by the stand-in instead of Ghostscript
    QString Expected[ModeCount];
};

const std::vector<THostile>& hostiles() {
    static const std::vector<THostile> Table{
        // Checked from its file; encrypted, libqpdf would hold the image twice.
        {"riesenbild", kHugeImage, false, {{}, EncryptionOver, EncryptionOver, {}}},
        {"anmerkungen",
         kAnnotations,
         false,
         {CheckOver, EncryptionOver, EncryptionOver, CheckOver}},
        {"schriftballast", kFontBallast, false, {GsOver, GsOver, GsOver, GsOver}},
        // Only PDF/A's check decodes the metadata; the others keep the
        // stream as Ghostscript wrote it.
        {"metadatenbombe", kBombSource, true, {{}, {}, {}, StreamOver}},
    };
    return Table;
}

struct TRun {
    QString Engine;
    TMode Mode;
    bool StandIn;
    QString Dest;
    ProgramRun Result;
};

class CliMemory : public ::testing::Test {
protected:
    void SetUp() override {
        ensureCoreApplication();
        // Outside TMPDIR, where Ghostscript would write without a permit.
        Base = std::make_unique<QTemporaryDir>(
            QStringLiteral(VELMORA_BINARY_DIR "/cli-memory-XXXXXX"));
        ASSERT_TRUE(Base->isValid());
        Src = Base->filePath(QStringLiteral("src"));
        ASSERT_TRUE(QDir().mkpath(Src));
        int Number = 0;
        for (const THostile& H : hostiles()) {
            const QString Name = QString::fromLatin1(H.Name);
            ASSERT_TRUE(writeFileBytes(Src + u'/' + Name + QStringLiteral(".ps"), H.PostScript));
            const QByteArray Marker = markerWord(Number++);
            Markers << QString::fromLatin1(Marker);
            ASSERT_TRUE(writeFileBytes(Src + u'/' + Name + QStringLiteral("-echt.ps"),
                                       genuineDocument(TGenuineKind::Invoice, Marker)));
        }
        Bomb = Base->filePath(QStringLiteral("bombe.pdf"));
        ASSERT_TRUE(writeFileBytes(Bomb, metadataBomb()));
        PasswordFile = Base->filePath(QStringLiteral("passwort"));
        ASSERT_TRUE(writeFileBytes(PasswordFile, QByteArray(Password) + '\n'));
        StandIn = std::make_unique<FakeGsDir>(
            QStringLiteral(
                "for a; do case \"$a\" in -sOutputFile=*) out=\"${a#-sOutputFile=}\";; "
                "esac; last=\"$a\"; done\n"
                "if grep -q VELMORA-BOMBE \"$last\"; then cat '%1' > \"$out\"; exit 0; fi\n"
                "exec /usr/bin/gs \"$@\"")
                .arg(Bomb));
        // PDF/A takes the profile of Ghostscript's folder: the real one's.
        ASSERT_TRUE(
            QDir().mkpath(StandIn->filePath(QStringLiteral("share/color/icc/ghostscript"))));
        ASSERT_TRUE(
            QFile::link(QStringLiteral("/usr/share/color/icc/ghostscript/srgb.icc"),
                        StandIn->filePath(QStringLiteral("share/color/icc/ghostscript/srgb.icc"))));
    }

    // The files of one run: each hostile document (of Ghostscript, or of
    // the stand-in) followed by its genuine one, one job, so that the
    // genuine file is the next one its engine takes.
    QStringList filesFor(bool WithStandIn) const {
        QStringList Files;
        for (const THostile& H : hostiles())
            if (H.StandIn == WithStandIn)
                Files << QString::fromLatin1(H.Name) + QStringLiteral(".ps")
                      << QString::fromLatin1(H.Name) + QStringLiteral("-echt.ps");
        return Files;
    }

    void convert(TRun& R) const {
        QStringList Args{
            QStringLiteral("-g"),       R.StandIn ? StandIn->path() : QStringLiteral("/usr"),
            QStringLiteral("-s"),       Src,
            QStringLiteral("-d"),       R.Dest,
            QStringLiteral("--engine"), R.Engine,
            QStringLiteral("-j1"),      QStringLiteral("--memory-per-file"),
            QString::number(kBudgetMiB)};
        if (R.Mode == Rc4 || R.Mode == Aes)
            Args << QStringLiteral("-k") << QLatin1String(R.Mode == Rc4 ? "128" : "256")
                 << QStringLiteral("--password-file") << PasswordFile;
        if (R.Mode == PdfA)
            Args << QStringLiteral("--pdfa");
        R.Result = runProgram(cliProgram(), Args + filesFor(R.StandIn));
    }

    QString password(TMode Mode) const {
        return Mode == Rc4 || Mode == Aes ? QString::fromLatin1(Password) : QString();
    }

    // Whether qpdf finds the PDF sound (opened with the password).
    static bool sound(const QString& Pdf, const QString& Password) {
        int Exit = -1;
        QStringList Args{QStringLiteral("--check"), Pdf};
        if (!Password.isEmpty())
            Args.prepend(QStringLiteral("--password=") + Password);
        runTool(QStringLiteral("qpdf"), Args, &Exit);
        return Exit == 0;
    }

    static constexpr char Password[] = "Speicher9";
    std::unique_ptr<QTemporaryDir> Base;
    std::unique_ptr<FakeGsDir> StandIn;
    QString Src, Bomb, PasswordFile;
    QStringList Markers; // of each hostile document's genuine file, in order
};

// Each way a file can go is a case of its own (so that the four spread over
// the cores), in which both engines run, with Ghostscript and with the
// stand-in, side by side.
class CliMemoryMode : public CliMemory, public ::testing::WithParamInterface<TMode> {};

TEST_P(CliMemoryMode, EachHostileDocumentStaysWithinItsBudgetAndTheNextFileIsRight) {
    const TMode Mode = GetParam();
    std::vector<TRun> Runs;
    for (const QString& Engine : {QStringLiteral("process"), QStringLiteral("resident")})
        for (const bool WithStandIn : {false, true}) {
            const QString Dest = Base->filePath(QStringLiteral("%1-%2-%3")
                                                    .arg(Engine)
                                                    .arg(Mode)
                                                    .arg(WithStandIn ? "ersatz" : "gs"));
            ASSERT_TRUE(QDir().mkpath(Dest));
            Runs.push_back({Engine, Mode, WithStandIn, Dest, {}});
        }
    std::vector<std::function<void()>> Tasks;
    for (TRun& R : Runs)
        Tasks.push_back([this, &R] { convert(R); });
    runConcurrently(Tasks);

    for (const TRun& R : Runs) {
        SCOPED_TRACE(R.Engine.toStdString() + ", " + ModeNames[R.Mode]);
        const QString Err = QString::fromUtf8(R.Result.err);
        bool AnyFailed = false;
        for (std::size_t I = 0; I < hostiles().size(); ++I) {
            const THostile& H = hostiles()[I];
            if (H.StandIn != R.StandIn)
                continue;
            SCOPED_TRACE(H.Name);
            const QString Name = QString::fromLatin1(H.Name);
            const QString Pdf = R.Dest + u'/' + Name + QStringLiteral(".pdf");
            const QString Failed =
                QStringLiteral("Datei: %1/%2.ps konnte nicht in PDF konvertiert werden!")
                    .arg(Src, Name);
            const QString& Expected = H.Expected[R.Mode];
            if (Expected.isEmpty()) {
                EXPECT_FALSE(Err.contains(Failed)) << Err.toStdString();
                EXPECT_TRUE(sound(Pdf, password(R.Mode)));
            } else {
                AnyFailed = true;
                EXPECT_TRUE(Err.contains(Failed)) << Err.toStdString();
                EXPECT_TRUE(Err.contains(Expected)) << Err.toStdString();
                EXPECT_FALSE(QFile::exists(Pdf));
            }
            // The run went on: the genuine file after it is whole, with its
            // own text.
            const QString Genuine = R.Dest + u'/' + Name + QStringLiteral("-echt.pdf");
            EXPECT_TRUE(sound(Genuine, password(R.Mode)));
            EXPECT_EQ(markersIn(Genuine, password(R.Mode), Markers),
                      QStringList{Markers[qsizetype(I)]});
        }
        EXPECT_EQ(R.Result.exitCode, AnyFailed ? 1 : 0) << Err.toStdString();
    }
}

std::string modeCaseName(const ::testing::TestParamInfo<TMode>& Case) {
    static const char* const Names[] = {"Plain", "Rc4", "Aes256", "PdfA"};
    return Names[Case.param];
}

INSTANTIATE_TEST_SUITE_P(Modes, CliMemoryMode, ::testing::Values(Plain, Rc4, Aes, PdfA),
                         modeCaseName);

// A document that fills local memory and ends cleanly: the restore at the
// end of its job takes the memory from the document, not from the
// interpreter, which keeps it. Its worker goes when that is more than a
// quarter of the budget, and a fresh one takes the next files.
TEST_F(CliMemory, AWorkerThatKeptWhatADocumentFilledIsReplaced) {
    const QByteArray Filler = "%!PS\n/Ballast [ 0 1 700 { pop 65535 string } for ] def\n"
                              "/Helvetica findfont 24 scalefont setfont 72 700 moveto (Ballast) "
                              "show showpage\n";
    const QString Batch = Base->filePath(QStringLiteral("stapel"));
    ASSERT_TRUE(QDir().mkpath(Batch));
    ASSERT_TRUE(writeFileBytes(Batch + QStringLiteral("/a-ballast.ps"), Filler));
    for (int I = 0; I < 3; ++I)
        ASSERT_TRUE(writeFileBytes(Batch + QStringLiteral("/b-echt%1.ps").arg(I),
                                   genuineDocument(TGenuineKind::Invoice, markerWord(50 + I))));
    struct Case {
        int BudgetMiB; // the 45 MiB filled are more than a quarter of 64, not of 512
        int Workers;
    };
    for (const Case C : {Case{64, 2}, Case{512, 1}}) {
        SCOPED_TRACE(C.BudgetMiB);
        RecordingGsDir Gs;
        const QString Dest = Base->filePath(QStringLiteral("stapel-%1").arg(C.BudgetMiB));
        ASSERT_TRUE(QDir().mkpath(Dest));
        const ProgramRun Run = runProgram(
            cliProgram(), {QStringLiteral("-g"), Gs.path(), QStringLiteral("-s"), Batch,
                           QStringLiteral("-d"), Dest, QStringLiteral("-j1"),
                           QStringLiteral("--memory-per-file"), QString::number(C.BudgetMiB)});
        EXPECT_EQ(Run.exitCode, 0) << Run.err.constData();
        EXPECT_EQ(Gs.workers().size(), C.Workers);
        EXPECT_EQ(Gs.perFile(), 0);
        for (int I = 0; I < 3; ++I)
            EXPECT_EQ(markersIn(Dest + QStringLiteral("/b-echt%1.pdf").arg(I), QString(),
                                {QString::fromLatin1(markerWord(50 + I))}),
                      QStringList{QString::fromLatin1(markerWord(50 + I))});
    }
}

} // namespace
