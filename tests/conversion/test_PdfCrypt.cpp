// The encryption libqpdf writes over Ghostscript's unencrypted PDF and the
// check every PDF passes before it replaces the target, with the real
// Ghostscript, qpdf and poppler on PostScript made by groff, in both
// engines: AES-256 with revision 6 and the RC4 permission value with bit
// 10; a user password exactly with "Ansicht nur mit Passwort"; an /ID and a
// file key of its own for every PDF; the password in no argument list and no
// file; and PDFs that fail the check (written by a stand-in for Ghostscript,
// or by a Ghostscript or document that encrypts on its own) fail their file
// and keep the PDF that was there.
#include "conversion/GsEngine.h"
#include "conversion/GsProcess.h"
#include "conversion/PdfCrypt.h"

#include "common/NativePath.h"
#include "support/CliRunner.h"
#include "support/FakeGs.h"
#include "support/PsCorpus.h"
#include "support/Secrets.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <thread>
#include <tuple>

#include <fcntl.h>
#include <unistd.h>

using namespace velmora::test;

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

bool writeFile(const QString& Path, const QByteArray& Data) {
    QFile F(Path);
    return F.open(QIODevice::WriteOnly) && F.write(Data) == Data.size();
}

QByteArray readFile(const QString& Path) {
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// A tool's exit status and both streams.
ProgramRun tool(const QString& Program, const QStringList& Args) {
    return runProgram(Program, Args);
}

// What qpdf --show-encryption says, opened with Password.
QString showEncryption(const QString& Pdf, const QString& Password) {
    return QString::fromUtf8(
        tool(S("qpdf"), {S("--show-encryption"), S("--password=") + Password, Pdf}).out);
}

// The permission value qpdf shows, or a value no PDF has.
qint64 shownP(const QString& Encryption) {
    const QRegularExpressionMatch M =
        QRegularExpression(S("^P = (-?\\d+)$"), QRegularExpression::MultilineOption)
            .match(Encryption);
    return M.hasMatch() ? M.captured(1).toLongLong() : qint64(1) << 40;
}

// The first word of a PDF's /ID in hex, as libqpdf's writer puts it in the
// trailer; empty when there is none.
QString firstId(const QString& Pdf) {
    const QRegularExpressionMatch Id =
        QRegularExpression(S("/ID \\[<([0-9a-f]{32})><[0-9a-f]{32}>\\]"))
            .match(QString::fromLatin1(readFile(Pdf)));
    return Id.captured(1);
}

// The encryption parameters qpdf reads with the password With: V, R, bits,
// P and the file key in hex ("key").
QJsonObject encryptionOf(const QString& Pdf, const QString& With) {
    const ProgramRun Run =
        tool(S("qpdf"), {S("--json"), S("--json-key=encrypt"), S("--show-encryption-key"),
                         S("--password=") + With, Pdf});
    return QJsonDocument::fromJson(Run.out)
        .object()[S("encrypt")]
        .toObject()[S("parameters")]
        .toObject();
}

const QString Password = S("Streng Geheim 7ä");

class PdfCrypt : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureCoreApplication(); }
    void SetUp() override {
        Base = std::make_unique<QTemporaryDir>(S(VELMORA_BINARY_DIR "/pdfcrypt-XXXXXX"));
        ASSERT_TRUE(Base->isValid());
        Src = Base->filePath(S("src"));
        ASSERT_TRUE(QDir().mkpath(Src));
        QByteArray Long = ".TL\nBericht\n.PP\n";
        for (int P = 1; P <= 3; ++P)
            Long += "Seite " + QByteArray::number(P) + " mit etwas Text.\n.bp\n.PP\n";
        ASSERT_TRUE(writeFile(Src + S("/bericht.ps"), groff(Long + "Ende.\n")));
        ASSERT_TRUE(writeFile(Src + S("/brief.ps"), groff(".PP\nEin Brief auf einer Seite.\n")));
    }
    void TearDown() override { TGsProcess::ResetCancel(); }

    QString dest(const QString& Name) const {
        const QString D = Base->filePath(Name);
        QDir().mkpath(D);
        return D;
    }
    TGsJob job(const QString& Name, const QString& Dest, const char* KeyLength,
               const TRestrictions& R = {}, bool Encrypt = false,
               const QString& GsDir = S("/usr")) const {
        return TGsJob{GsDir,
                      Src + u'/' + Name,
                      Dest,
                      S("printer"),
                      S(KeyLength),
                      SecretOf(Password),
                      PermissionValue(R),
                      false,
                      Encrypt};
    }
    static QString pdfOf(const QString& Dest, const QString& Name) {
        return Dest + u'/' + Name.left(Name.lastIndexOf(u'.')) + S(".pdf");
    }
    // Everything in Dest but the PDFs and a resident worker's own files in
    // its folder: temporary files, the unencrypted PDF, private folders.
    static QStringList litter(const QString& Dest) {
        QStringList Left;
        for (const QString& E :
             QDir(Dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (E.endsWith(S(".pdf")))
                continue;
            const QStringList Inside =
                QDir(Dest + u'/' + E)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            if (E.startsWith(S(".velmora-")) && Inside.contains(S(TGsWorker::LoopName))) {
                // A running worker's own files, and the scratch files its
                // Ghostscript keeps open there until it ends.
                for (const QString& F : Inside)
                    if (F != S(TGsWorker::LoopName) && F != S(TGsWorker::IdleName) &&
                        F != S(TGsWorker::ScratchName) && F != S("lock") && !F.startsWith(S("gs_")))
                        Left << E + u'/' + F;
                continue;
            }
            Left << E;
        }
        return Left;
    }

    // brief.ps as plain Ghostscript writes it, at Pdf.
    bool writeGoodPdf(const QString& Pdf) const {
        return tool(S("gs"), {S("-q"), S("-dBATCH"), S("-dNOPAUSE"), S("-sDEVICE=pdfwrite"),
                              S("-sOutputFile=") + Pdf, Src + S("/brief.ps")})
                   .exitCode == 0;
    }

    std::unique_ptr<QTemporaryDir> Base;
    QString Src;
};

struct RestrictionCase {
    const char* name;
    TRestrictions r;
};
const RestrictionCase RestrictionSets[] = {
    {"keine", {}},
    {"kein Drucken", {.NoPrint = true}},
    {"Einfachausdruck", {.LowPrint = true}},
    {"kein Kopieren", {.NoExtract = true}},
    {"kein Ändern", {.NoEdit = true}},
    {"kein Ausfüllen", {.NoFill = true}},
    {"Einfachausdruck, kein Ändern", {.LowPrint = true, .NoEdit = true}},
    {"alle", {.NoPrint = true, .NoExtract = true, .NoEdit = true, .NoFill = true}},
};

std::unique_ptr<TGsEngine> engine(TGsEngineKind Kind, TConversionReport& Report) {
    return MakeGsEngine(Kind, Report);
}

// Each engine is a case of its own, so that the two spread over the cores.
class PdfCryptEngine : public PdfCrypt, public ::testing::WithParamInterface<TGsEngineKind> {};

TEST_P(PdfCryptEngine, Aes256WithTheRc4WaysPermissionsAndBit10) {
    const TGsEngineKind Kind = GetParam();
    const char* KindName = Kind == TGsEngineKind::Process ? "process" : "resident";
    RecordingReport Report;
    const std::unique_ptr<TGsEngine> Engine = engine(Kind, Report);
    int Case = 0;
    for (const RestrictionCase& C : RestrictionSets) {
        // The P that -k 128 gives, as qpdf reads it from its PDF.
        const QString Rc4 = dest(S("%1-rc4-%2").arg(S(KindName)).arg(Case));
        ASSERT_TRUE(Engine->ConvertFile(job(S("brief.ps"), Rc4, "128", C.r))) << C.name;
        const qint64 P128 = shownP(showEncryption(pdfOf(Rc4, S("brief.ps")), Password));
        EXPECT_EQ(P128, PermissionValue(C.r)) << C.name;
        for (bool Encrypt : {false, true}) {
            SCOPED_TRACE(std::string(C.name) + (Encrypt ? ", Ansicht nur mit Passwort" : ""));
            const QString D = dest(S("%1-aes-%2-%3").arg(S(KindName)).arg(Case).arg(Encrypt));
            Report = RecordingReport();
            ASSERT_TRUE(Engine->ConvertFile(job(S("bericht.ps"), D, "256", C.r, Encrypt)))
                << Report.errors.join(u'\n').toStdString();
            EXPECT_TRUE(Report.errors.isEmpty());
            const QString Pdf = pdfOf(D, S("bericht.ps"));
            const QString Shown = showEncryption(Pdf, Password);
            EXPECT_TRUE(Shown.contains(S("R = 6\n"))) << Shown.toStdString();
            EXPECT_EQ(shownP(Shown), P128 | 0x200) << Shown.toStdString();
            EXPECT_TRUE(Shown.contains(S("extract for accessibility: allowed")));
            for (const char* What : {"stream", "string", "file"})
                EXPECT_TRUE(Shown.contains(S(What) + S(" encryption method: AESv3")));
            // qpdf --requires-password: 0 needs one, 3 opens without one.
            EXPECT_EQ(tool(S("qpdf"), {S("--requires-password"), Pdf}).exitCode, Encrypt ? 0 : 3);
            EXPECT_EQ(tool(S("qpdf"), {S("--check"), S("--password=") + Password, Pdf}).exitCode,
                      0);
            // poppler: the password opens it as owner password, and as user
            // password exactly when it is one; no password opens it otherwise.
            QList<QStringList> Opening{{S("-opw"), Password}};
            Opening << (Encrypt ? QStringList{S("-upw"), Password} : QStringList{});
            for (const QStringList& With : Opening) {
                const ProgramRun Info = tool(S("pdfinfo"), With + QStringList{Pdf});
                EXPECT_EQ(Info.exitCode, 0)
                    << With.join(u' ').toStdString() << Info.err.constData();
                EXPECT_TRUE(Info.out.contains("algorithm:AES-256")) << Info.out.constData();
                EXPECT_TRUE(Info.out.contains("Pages:           4")) << Info.out.constData();
            }
            EXPECT_EQ(tool(S("pdfinfo"), {Pdf}).exitCode == 0, !Encrypt);
            if (Encrypt) {
                EXPECT_NE(tool(S("pdfinfo"), {S("-upw"), S("falsch"), Pdf}).exitCode, 0);
            }
            EXPECT_EQ(litter(D), QStringList()); // the unencrypted PDF too is gone
        }
        ++Case;
    }
    if (auto* Resident = dynamic_cast<TResidentEngine*>(Engine.get())) {
        EXPECT_EQ(Resident->Fallbacks(), 0);
        EXPECT_EQ(Resident->ResidentConversions(), 3 * int(std::size(RestrictionSets)));
    }
}

INSTANTIATE_TEST_SUITE_P(BothEngines, PdfCryptEngine,
                         ::testing::Values(TGsEngineKind::Process, TGsEngineKind::Resident),
                         [](const ::testing::TestParamInfo<TGsEngineKind>& Case) {
                             return Case.param == TGsEngineKind::Process ? "Process" : "Resident";
                         });

TEST_F(PdfCrypt, EveryKeyLengthReplacesAnExistingPdfAndKeepsItsMode) {
    // The AES file takes the output's way into place: a link is followed, and
    // an existing PDF keeps its mode.
    for (const char* Bits : {"40", "128", "256"}) {
        SCOPED_TRACE(Bits);
        const QString D = dest(S("mode-") + S(Bits));
        const QString Real = D + S("/echt.pdf");
        ASSERT_TRUE(writeFile(Real, "ALT"));
        ASSERT_TRUE(QFile::setPermissions(Real, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup));
        ASSERT_TRUE(QFile::link(S("echt.pdf"), D + S("/brief.pdf")));
        RecordingReport Report;
        ASSERT_TRUE(TProcessEngine(Report).ConvertFile(job(S("brief.ps"), D, Bits)));
        EXPECT_TRUE(QFileInfo(D + S("/brief.pdf")).isSymLink());
        EXPECT_EQ(QFile::permissions(Real) & 0x0777, QFileDevice::Permissions(0x0640));
        const QString Shown = showEncryption(Real, Password);
        EXPECT_TRUE(Shown.contains(S(Bits) == S("256") ? S("R = 6") : S("R = 3")))
            << Shown.toStdString();
        EXPECT_EQ(litter(D), QStringList());
    }
}

// Whether Pid is this test or one of the processes it started (directly or
// not): another run of this test on the same machine holds the same password.
bool descendsFromThisTest(int Pid) {
    for (int Steps = 0; Pid > 1 && Steps < 64; ++Steps) {
        if (Pid == int(::getpid()))
            return true;
        const QByteArray Stat = readFile(S("/proc/%1/stat").arg(Pid));
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const qsizetype End = Stat.lastIndexOf(')');
        if (End < 0)
            return false;
        const QList<QByteArray> Fields = Stat.mid(End + 2).split(' ');
        if (Fields.size() < 2)
            return false;
        Pid = Fields[1].toInt();
    }
    return false;
}

TEST_F(PdfCrypt, ThePasswordIsInNoArgumentListAndNoFileAtAnyKeyLength) {
    ASSERT_TRUE(writeFile(Src + S("/langsam.ps"),
                          "%!PS\n0 1 20000000 { pop } for\n/Helvetica findfont 20 scalefont "
                          "setfont 72 700 moveto (langsam) show showpage\n"));
    // The part before the "ä", which is the same in UTF-8 and PDFDocEncoding.
    const QByteArray Secret = Password.toUtf8().left(12);
    for (const auto& [Kind, Bits] : {std::pair{TGsEngineKind::Process, "40"},
                                     {TGsEngineKind::Resident, "40"},
                                     {TGsEngineKind::Process, "128"},
                                     {TGsEngineKind::Resident, "128"},
                                     {TGsEngineKind::Process, "256"},
                                     {TGsEngineKind::Resident, "256"}}) {
        const QString KindName = Kind == TGsEngineKind::Process ? S("process") : S("resident");
        SCOPED_TRACE(KindName.toStdString() + ", " + Bits);
        const QString D = dest(S("pw-%1-%2").arg(KindName, S(Bits)));
        RecordingReport Report;
        const std::unique_ptr<TGsEngine> Engine = engine(Kind, Report);
        QStringList Seen; // what held the password
        int Looks = 0;
        QTimer Look;
        QObject::connect(&Look, &QTimer::timeout, [&] {
            ++Looks;
            QDir Procs(S("/proc"));
            for (const QString& Pid : Procs.entryList(QDir::Dirs)) {
                if (Pid.toInt() <= 0)
                    continue;
                if (!descendsFromThisTest(Pid.toInt()))
                    continue;
                for (const char* What : {"cmdline", "environ"})
                    if (readFile(S("/proc/%1/%2").arg(Pid, S(What))).contains(Secret))
                        Seen << S(What) + S(" of ") + Pid;
            }
            for (const QString& Root : {Base->path(), QDir::tempPath()}) {
                QDirIterator It(Root, QDir::Files | QDir::Hidden | QDir::System,
                                QDirIterator::Subdirectories);
                while (It.hasNext()) {
                    const QString File = It.next();
                    if (readFile(File).contains(Secret))
                        Seen << File;
                }
            }
        });
        Look.start(100);
        ASSERT_TRUE(Engine->ConvertFile(job(S("langsam.ps"), D, Bits, {.NoEdit = true}, true)))
            << Report.errors.join(u'\n').toStdString();
        Look.stop();
        EXPECT_GT(Looks, 0);
        EXPECT_EQ(Seen, QStringList());
        EXPECT_TRUE(showEncryption(pdfOf(D, S("langsam.ps")), Password)
                        .contains(S(Bits) == S("256") ? S("R = 6") : S("R = 3")));
    }
}

// Pdf with an incremental update whose trailer's /Prev is its own
// cross-reference table.
QByteArray xrefLoop(const QByteArray& Pdf) {
    const qsizetype From = Pdf.lastIndexOf("trailer");
    const qsizetype Open = Pdf.indexOf("<<", From);
    const qsizetype Close = Pdf.indexOf(">>", Open);
    const QByteArray Dict = Pdf.mid(Open + 2, Close - Open - 2);
    QByteArray Out = Pdf;
    if (!Out.endsWith('\n'))
        Out += '\n';
    const QByteArray At = QByteArray::number(Out.size());
    Out += "xref\n0 1\n0000000000 65535 f \ntrailer\n<<" + Dict + " /Prev " + At +
           " >>\nstartxref\n" + At + "\n%%EOF\n";
    return Out;
}

// The pages the check counts are the leaves of the page tree, whatever its
// /Count says; a tree that loops has none.
TEST_F(PdfCrypt, PagesAreTheLeavesOfThePageTree) {
    QTemporaryDir Fixtures;
    const QString Good = Fixtures.filePath(S("gut.pdf"));
    ASSERT_TRUE(writeGoodPdf(Good));
    struct Case {
        const char* name;
        const char* change; // Python on pikepdf's "pdf"
        int pages;
    };
    const Case Cases[] = {
        {"wie geschrieben", "", 1},
        {"/Count 100000", "pdf.Root.Pages.Count = 100000", 1},
        {"eine Zwischenebene",
         "p = pdf.Root.Pages; k = pdf.make_indirect(pikepdf.Dictionary("
         "Type=pikepdf.Name.Pages, Kids=p.Kids, Count=1, Parent=p)); "
         "p.Kids = pikepdf.Array([k]); p.Count = 7",
         1},
        {"eine Seite zweimal", "p = pdf.Root.Pages; p.Kids = pikepdf.Array([p.Kids[0], p.Kids[0]])",
         0},
        {"Kreis", "p = pdf.Root.Pages; p.Kids = pikepdf.Array([p.Kids[0], p])", 0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.name);
        const QString Pdf = Fixtures.filePath(S("probe.pdf"));
        const ProgramRun Made = tool(
            S("/usr/bin/python3"),
            {S("-c"),
             S("import sys, pikepdf\npdf = pikepdf.open(sys.argv[1])\n%1\npdf.save(sys.argv[2])")
                 .arg(QString::fromUtf8(C.change)),
             Good, Pdf});
        ASSERT_EQ(Made.exitCode, 0) << Made.err.constData();
        const int Fd = ::open(QFile::encodeName(Pdf).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(Fd, 0);
        TPdfExpectation Expect;
        QString Error;
        int Pages = -1;
        EXPECT_EQ(CheckPdf(Fd, Expect, Error, nullptr, &Pages), C.pages > 0) << Error.toStdString();
        EXPECT_EQ(Pages, C.pages);
        ::close(Fd);
    }
}

// PDFs that fail the check, written by a stand-in for Ghostscript that ends
// normally without a word: the file fails with what was wrong, the existing
// PDF stays as it was, nothing is left behind.
TEST_F(PdfCrypt, APdfThatFailsTheCheckFailsItsFileAndKeepsTheOldOne) {
    QTemporaryDir Fixtures;
    const QString Good = Fixtures.filePath(S("gut.pdf"));
    ASSERT_TRUE(writeGoodPdf(Good));
    const QString Rc4 = Fixtures.filePath(S("rc4-40.pdf"));
    // In PDFDocEncoding, as for every RC4 password.
    ASSERT_EQ(tool(S("qpdf"), {S("--allow-weak-crypto"), S("--password-mode=unicode"),
                               S("--encrypt"), S(""), Password, S("40"), S("--"), Good, Rc4})
                  .exitCode,
              0);
    const QString NoPages = Fixtures.filePath(S("leer.pdf"));
    ASSERT_EQ(tool(S("qpdf"), {S("--empty"), NoPages}).exitCode, 0);
    const QString Cut = Fixtures.filePath(S("halb.pdf"));
    ASSERT_TRUE(writeFile(Cut, readFile(Good).left(readFile(Good).size() / 2)));
    // A wrong cross-reference offset: readable only by reconstructing it.
    const QString Damaged = Fixtures.filePath(S("versetzt.pdf"));
    QByteArray Shifted = readFile(Good);
    const qsizetype At = Shifted.lastIndexOf("startxref\n") + 10;
    Shifted.replace(At, Shifted.indexOf('\n', At) - At, "17");
    ASSERT_TRUE(writeFile(Damaged, Shifted));
    // An update whose trailer leads back to its own cross-reference table:
    // libqpdf's writer mends it, so only a check before encryption sees it.
    const QString Loop = Fixtures.filePath(S("kreis.pdf"));
    ASSERT_TRUE(writeFile(Loop, xrefLoop(readFile(Good))));
    const QString Text = Fixtures.filePath(S("text.pdf"));
    ASSERT_TRUE(writeFile(Text, "Dies ist keine PDF-Datei.\n"));
    const QString Empty = Fixtures.filePath(S("nichts.pdf"));
    ASSERT_TRUE(writeFile(Empty, ""));

    struct Case {
        const char* name;
        QString written; // what the stand-in writes
        const char* keyLength;
        bool secured;
        const char* fragment; // of the message
    };
    const Case Cases[] = {
        {"leere Datei", Empty, "128", true, "Ghostscript hat keine PDF-Datei geschrieben"},
        {"leere Datei, AES", Empty, "256", true, "Ghostscript hat keine PDF-Datei geschrieben"},
        {"kein PDF", Text, "128", false, "Die PDF-Datei ist nicht lesbar: "},
        // One check in every mode, before any encryption.
        {"kein PDF, RC4", Text, "40", true, "Die PDF-Datei ist nicht lesbar: "},
        {"kein PDF, AES", Text, "256", true, "Die PDF-Datei ist nicht lesbar: "},
        {"keine Seite", NoPages, "128", false, "Die PDF-Datei hat keine Seite!"},
        {"keine Seite, RC4", NoPages, "128", true, "Die PDF-Datei hat keine Seite!"},
        {"keine Seite, AES", NoPages, "256", true, "Die PDF-Datei hat keine Seite!"},
        {"halb geschrieben", Cut, "128", false, "Die PDF-Datei ist nicht lesbar: "},
        {"Querverweise versetzt", Damaged, "128", false, "Die PDF-Datei ist beschädigt: "},
        {"Querverweise im Kreis", Loop, "128", false, "Die PDF-Datei ist beschädigt: "},
        {"Querverweise im Kreis, RC4", Loop, "40", true, "Die PDF-Datei ist beschädigt: "},
        {"Querverweise im Kreis, AES", Loop, "256", true, "Die PDF-Datei ist beschädigt: "},
        {"verschlüsselt statt keiner", Rc4, "128", false,
         "(verlangt: unverschlüsselt; vorgefunden: RC4 mit 40 Bit, Revision"},
        // Encryption that Ghostscript wrote on its own is never taken.
        {"schon verschlüsselt, RC4", Rc4, "128", true,
         "Ghostscript hat die PDF-Datei schon verschlüsselt!"},
        {"schon verschlüsselt, AES", Rc4, "256", true,
         "Ghostscript hat die PDF-Datei schon verschlüsselt!"},
    };
    FakeGsDir Gs(
        S("for a; do case \"$a\" in -sOutputFile=*) cat \"$(cat '%1')\" > \"${a#-sOutputFile=}\";; "
          "esac; done")
            .arg(Fixtures.filePath(S("which"))));
    for (TGsEngineKind Kind : {TGsEngineKind::Process, TGsEngineKind::Resident}) {
        RecordingReport Report;
        const std::unique_ptr<TGsEngine> Engine = engine(Kind, Report);
        for (const Case& C : Cases) {
            SCOPED_TRACE(std::string(C.name) +
                         (Kind == TGsEngineKind::Process ? "" : ", resident"));
            ASSERT_TRUE(writeFile(Fixtures.filePath(S("which")), C.written.toUtf8()));
            const QString D = dest(S("fail"));
            const QString Old = pdfOf(D, S("brief.ps"));
            ASSERT_TRUE(writeFile(Old, "die alte PDF-Datei"));
            TGsJob J = job(S("brief.ps"), D, C.keyLength, {}, false, Gs.path());
            J.NoLimit = !C.secured;
            Report = RecordingReport();
            EXPECT_FALSE(Engine->ConvertFile(J));
            ASSERT_EQ(Report.errors.size(), 2) << Report.errors.join(u'\n').toStdString();
            EXPECT_TRUE(Report.errors[0].contains(S(C.fragment))) << Report.errors[0].toStdString();
            EXPECT_TRUE(Report.errors[0].contains(Old));
            EXPECT_TRUE(Report.errors[0].contains(S("ie vorhandene PDF-Datei bleibt unverändert")));
            EXPECT_EQ(Report.errors[1], FileErrorText(J.PsFile));
            EXPECT_EQ(readFile(Old), QByteArray("die alte PDF-Datei"));
            EXPECT_EQ(litter(D), QStringList());
            // The password is never part of what the user reads.
            EXPECT_FALSE(Report.errors.join(u'\n').contains(Password));
        }
    }
}

// A document can ask Ghostscript's device for security of its own. Without a
// password that does nothing, and the job's encryption is written over it;
// with one Ghostscript 10.0 crashes, and the file fails. Both engines agree.
TEST_F(PdfCrypt, ADocumentCannotChangeTheEncryptionOfItsPdf) {
    struct Case {
        const char* name;
        const char* request; // before the page
        bool converts;
    };
    const Case Cases[] = {
        {"alle Rechte", "<< /Permissions -4 >>", true},
        {"RC4 mit 40 Bit", "<< /EncryptionR 2 /KeyLength 40 /Permissions -4 >>", true},
        {"eigenes Passwort", "<< /OwnerPassword (fremd) /EncryptionR 3 /KeyLength 128 >>", false},
    };
    const TRestrictions All{.NoPrint = true, .NoExtract = true, .NoEdit = true, .NoFill = true};
    RecordingReport ProcessReport, ResidentReport;
    TProcessEngine Process(ProcessReport);
    TResidentEngine Resident(ResidentReport);
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.name);
        ASSERT_TRUE(writeFile(Src + S("/rechte.ps"),
                              "%!PS\n" + QByteArray(C.request) +
                                  " setpagedevice\n/Helvetica findfont 20 scalefont setfont 72 "
                                  "700 moveto (Rechte) show showpage\n"));
        const QString P = dest(S("process-") + S(C.name)), R = dest(S("resident-") + S(C.name));
        for (const QString& D : {P, R})
            ASSERT_TRUE(writeFile(pdfOf(D, S("rechte.ps")), "die alte PDF-Datei"));
        ProcessReport = RecordingReport();
        ResidentReport = RecordingReport();
        EXPECT_EQ(Process.ConvertFile(job(S("rechte.ps"), P, "128", All)), C.converts);
        EXPECT_EQ(Resident.ConvertFile(job(S("rechte.ps"), R, "128", All)), C.converts);
        EXPECT_EQ(ResidentReport.errors.join(u'\n').replace(R, P),
                  ProcessReport.errors.join(u'\n'));
        for (const QString& D : {P, R}) {
            const QString Pdf = pdfOf(D, S("rechte.ps"));
            if (C.converts) {
                const QJsonObject Shown = encryptionOf(Pdf, Password);
                EXPECT_EQ(Shown[S("P")].toInt(), PermissionValue(All));
                EXPECT_EQ(Shown[S("R")].toInt(), 3);
                EXPECT_EQ(Shown[S("bits")].toInt(), 128);
            } else {
                EXPECT_EQ(readFile(Pdf), QByteArray("die alte PDF-Datei"));
            }
            EXPECT_EQ(litter(D), QStringList());
        }
    }
    EXPECT_EQ(Resident.ResidentConversions(), 2);
}

// A Ghostscript that encrypts on its own (here through its GS_OPTIONS
// variable): its PDF is refused in both engines, the resident engine hands
// the file to the process engine like every unclear case, and the user gets
// the process engine's message.
TEST_F(PdfCrypt, TheResidentEngineHandsAPdfThatFailsTheCheckToTheProcessEngine) {
    const QString P = dest(S("process")), R = dest(S("resident"));
    for (const QString& D : {P, R})
        ASSERT_TRUE(writeFile(pdfOf(D, S("brief.ps")), "die alte PDF-Datei"));
    RecordingReport ProcessReport, ResidentReport;
    TProcessEngine Process(ProcessReport);
    TResidentEngine Resident(ResidentReport);
    qputenv("GS_OPTIONS", "-sOwnerPassword=fremd");
    const bool ByProcess = Process.ConvertFile(job(S("brief.ps"), P, "128", {.NoEdit = true}));
    const bool ByResident = Resident.ConvertFile(job(S("brief.ps"), R, "128", {.NoEdit = true}));
    qunsetenv("GS_OPTIONS");
    EXPECT_FALSE(ByProcess);
    EXPECT_FALSE(ByResident);
    ASSERT_EQ(ProcessReport.errors.size(), 2);
    EXPECT_TRUE(ProcessReport.errors[0].startsWith(
        S("Ghostscript hat die PDF-Datei schon verschlüsselt!\r\n")))
        << ProcessReport.errors[0].toStdString();
    EXPECT_EQ(ResidentReport.errors.join(u'\n').replace(R, P), ProcessReport.errors.join(u'\n'));
    EXPECT_EQ(Resident.Fallbacks(), 1);
    EXPECT_EQ(Resident.ResidentConversions(), 0);
    for (const QString& D : {P, R}) {
        EXPECT_EQ(readFile(pdfOf(D, S("brief.ps"))), QByteArray("die alte PDF-Datei"));
        EXPECT_EQ(litter(D), QStringList());
    }
    // That worker retired with the file; the next file gets a fresh one.
    EXPECT_TRUE(Resident.ConvertFile(job(S("brief.ps"), R, "128", {.NoEdit = true})));
    EXPECT_EQ(Resident.ResidentConversions(), 1);
    EXPECT_EQ(Resident.WorkersStarted(), 2);
}

// velmora-cli -k 256 with and without --view-password.
TEST_F(PdfCrypt, CommandLineKeyLength256) {
    const QString PwFile = Base->filePath(S("pw"));
    ASSERT_TRUE(writeFile(PwFile, Password.toUtf8() + "\n"));
    for (bool View : {false, true}) {
        SCOPED_TRACE(View ? "--view-password" : "without --view-password");
        const QString D = dest(View ? S("cli-view") : S("cli"));
        QStringList Args{S("-s"),
                         Src,
                         S("-d"),
                         D,
                         S("-k"),
                         S("256"),
                         S("--password-file"),
                         PwFile,
                         S("--no-print"),
                         S("--no-fill"),
                         S("*.ps")};
        if (View)
            Args << S("--view-password");
        const ProgramRun Run = runProgram(cliProgram(), Args);
        ASSERT_EQ(Run.exitCode, 0) << Run.err.constData();
        for (const char* Name : {"bericht.ps", "brief.ps"}) {
            const QString Pdf = pdfOf(D, S(Name));
            const QString Shown = showEncryption(Pdf, Password);
            EXPECT_TRUE(Shown.contains(S("R = 6\n"))) << Shown.toStdString();
            EXPECT_EQ(shownP(Shown), PermissionValue({.NoPrint = true, .NoFill = true}) | 0x200);
            EXPECT_TRUE(Shown.contains(S("file encryption method: AESv3")));
            EXPECT_EQ(tool(S("qpdf"), {S("--requires-password"), Pdf}).exitCode, View ? 0 : 3);
        }
    }
}

// Copying one PDF's encryption onto many would give them all one file key
// and one first word of /ID, so that objects of the same number would share
// an RC4 key stream. Every PDF of a run, in both engines, has its own.
TEST_F(PdfCrypt, EveryPdfOfARunHasAnIdAndAFileKeyOfItsOwn) {
    for (TGsEngineKind Kind : {TGsEngineKind::Process, TGsEngineKind::Resident}) {
        const QString KindName = Kind == TGsEngineKind::Process ? S("process") : S("resident");
        RecordingReport Report;
        const std::unique_ptr<TGsEngine> Engine = engine(Kind, Report);
        // One folder: a resident worker works for the PDFs of one folder.
        const QString D = dest(S("keys-") + KindName);
        for (const auto& [Bits, V, R] : {std::tuple{"40", 2, 3}, {"128", 2, 3}, {"256", 5, 6}}) {
            SCOPED_TRACE(KindName.toStdString() + ", " + Bits);
            QSet<QString> Ids, Keys;
            // The same file twice, and another: the same objects in each.
            for (const char* Name : {"brief.ps", "bericht.ps", "brief.ps"}) {
                ASSERT_TRUE(Engine->ConvertFile(job(S(Name), D, Bits, {.NoPrint = true})))
                    << Report.errors.join(u'\n').toStdString();
                const QString Pdf = pdfOf(D, S(Name));
                const QJsonObject Shown = encryptionOf(Pdf, Password);
                EXPECT_EQ(Shown[S("V")].toInt(), V);
                EXPECT_EQ(Shown[S("R")].toInt(), R);
                EXPECT_EQ(Shown[S("bits")].toInt(), S(Bits).toInt());
                const QString Key = Shown[S("key")].toString();
                EXPECT_EQ(Key.size(), S(Bits).toInt() / 4) << Key.toStdString();
                const QString Id = firstId(Pdf);
                EXPECT_EQ(Id.size(), 32);
                Ids << Id;
                Keys << Key;
                EXPECT_EQ(
                    tool(S("qpdf"), {S("--check"), S("--password=") + Password, Pdf}).exitCode, 0);
                const QString Moved =
                    D + S("/%1-%2-%3.pdf").arg(S(Bits)).arg(Ids.size()).arg(S(Name));
                ASSERT_TRUE(QFile::rename(Pdf, Moved));
            }
            EXPECT_EQ(Ids.size(), 3);
            EXPECT_EQ(Keys.size(), 3);
        }
        if (auto* Resident = dynamic_cast<TResidentEngine*>(Engine.get())) {
            EXPECT_EQ(Resident->Fallbacks(), 0);
            EXPECT_EQ(Resident->WorkersStarted(), 1); // security is not the worker's
        }
    }
}

// EncryptPdf writes over the plain PDF in its own file. Here the plain PDF
// carries an unreferenced object with a marker, so the encrypted one is much
// shorter: nothing of the plain bytes may be left behind it. The check,
// which opens such a PDF with the key instead of the password, still fails
// one whose encryption is not what was asked.
TEST_F(PdfCrypt, EncryptingOverThePlainPdfLeavesOnlyTheEncryptedOneAndTheKeyCheckStaysStrict) {
    const QString Plain = Base->filePath(S("plain.pdf"));
    ASSERT_EQ(tool(S("gs"), {S("-q"), S("-dBATCH"), S("-dNOPAUSE"), S("-sDEVICE=pdfwrite"),
                             S("-sOutputFile=") + Plain, Src + S("/brief.ps")})
                  .exitCode,
              0);
    // An incremental update that only adds an object nothing refers to.
    QByteArray Bytes = readFile(Plain);
    const QRegularExpressionMatch Prev = QRegularExpression(S("startxref\\s+(\\d+)\\s+%%EOF\\s*$"))
                                             .match(QString::fromLatin1(Bytes));
    const QRegularExpressionMatch Size =
        QRegularExpression(S("/Size (\\d+)")).match(QString::fromLatin1(Bytes));
    const QRegularExpressionMatch Root =
        QRegularExpression(S("/Root (\\d+ \\d+ R)")).match(QString::fromLatin1(Bytes));
    ASSERT_TRUE(Prev.hasMatch() && Size.hasMatch() && Root.hasMatch());
    const QByteArray Marker = "VELMORA-KLARTEXT";
    const qsizetype Obj = Bytes.size();
    Bytes += Size.captured(1).toLatin1() + " 0 obj\n(" + Marker.repeated(8192) + ")\nendobj\n";
    const qsizetype XRef = Bytes.size();
    Bytes += "xref\n" + Size.captured(1).toLatin1() + " 1\n" +
             QByteArray::number(Obj).rightJustified(10, '0') + " 00000 n \ntrailer\n<< /Size " +
             QByteArray::number(Size.captured(1).toInt() + 1) + " /Root " +
             Root.captured(1).toLatin1() + " /Prev " + Prev.captured(1).toLatin1() +
             " >>\nstartxref\n" + QByteArray::number(XRef) + "\n%%EOF\n";

    // Encrypts a copy of Plain at Name with Expect; Written gets what it wrote.
    const auto encrypted = [&](const QString& Name, const TPdfExpectation& Expect,
                               TPdfKeys& Written) {
        const QString Pdf = Base->filePath(Name);
        EXPECT_TRUE(writeFile(Pdf, readFile(Plain)));
        const int Fd = ::open(QFile::encodeName(Pdf).constData(), O_RDWR | O_CLOEXEC);
        QString Error;
        EXPECT_TRUE(EncryptPdf(Fd, Fd, Expect, Written, Error)) << Error.toStdString();
        ::close(Fd);
        return Pdf;
    };
    for (const char* Bits : {"40", "128", "256"}) {
        SCOPED_TRACE(Bits);
        const bool Aes = S(Bits) == S("256");
        TPdfExpectation Expect;
        ExpectationFor(job(S("brief.ps"), Src, Bits, {.NoEdit = true}, true), Expect);
        const QString Good = Base->filePath(S("eins-%1.pdf").arg(S(Bits)));
        ASSERT_TRUE(writeFile(Good, Bytes));
        const int Fd = ::open(QFile::encodeName(Good).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(Fd, 0);
        {
            TPdfKeys Written;
            QString Error;
            EXPECT_TRUE(EncryptPdf(Fd, Fd, Expect, Written, Error)) << Error.toStdString();
            EXPECT_TRUE(CheckPdf(Fd, Expect, Error, &Written)) << Error.toStdString();
            // Opened with the password too, as a reader does.
            EXPECT_TRUE(CheckPdf(Fd, Expect, Error)) << Error.toStdString();
        }
        ::close(Fd);
        const QByteArray Encrypted = readFile(Good);
        EXPECT_LT(Encrypted.size(), Bytes.size() / 2);
        EXPECT_FALSE(Encrypted.contains(Marker));
        EXPECT_FALSE(Encrypted.contains(Marker.left(6)));
        EXPECT_EQ(tool(S("qpdf"), {S("--check"), S("--password=") + Password, Good}).exitCode, 0);

        // What the key-based check must still refuse, each with what a
        // fresh encryption for the expected passwords wrote.
        TPdfExpectation OtherExpect;
        ExpectationFor(job(S("brief.ps"), Src, Bits, {.NoEdit = true}, true), OtherExpect);
        OtherExpect.Password = SecretOf(S("Ein anderes Kennwort"));
        TPdfKeys Ignored;
        const QString Other = encrypted(S("anders-%1.pdf").arg(S(Bits)), OtherExpect, Ignored);
        // qpdf with the same password and the permission value of "kein Ändern".
        const QString ByQpdf = Base->filePath(S("qpdf-%1.pdf").arg(S(Bits)));
        QStringList QpdfArgs{S("--allow-weak-crypto"),
                             S("--password-mode=unicode"),
                             S("--encrypt"),
                             Password,
                             Password,
                             S(Bits)};
        if (!Aes && S(Bits) == S("128"))
            QpdfArgs << S("--use-aes=n");
        QpdfArgs << S("--modify-other=n") << S("--assemble=n") << S("--") << Plain << ByQpdf;
        if (S(Bits) == S("40"))
            QpdfArgs = QStringList{S("--allow-weak-crypto"),
                                   S("--password-mode=unicode"),
                                   S("--encrypt"),
                                   Password,
                                   Password,
                                   S("40"),
                                   S("--modify=n"),
                                   S("--"),
                                   Plain,
                                   ByQpdf};
        ASSERT_EQ(tool(S("qpdf"), QpdfArgs).exitCode, 0);
        struct Case {
            const char* name;
            QString pdf;
            qint32 pFlip; // bits flipped in the expected permission value
            int keyBits;  // the expected key length, 0: as written
            const char* fragment;
        };
        // qpdf writes revision 2 for 40 bits, the same revision otherwise.
        const char* QpdfFragment = S(Bits) == S("40")
                                       ? "Die PDF-Datei ist nicht wie verlangt verschlüsselt"
                                       : "Die Passworteinträge der PDF-Datei sind nicht";
        const Case Cases[] = {
            {"andere Rechte", Good, 0x8, 0, "Die PDF-Datei ist nicht wie verlangt verschlüsselt"},
            {"unverschlüsselt", Plain, 0, 0, "vorgefunden: unverschlüsselt"},
            // The key opens whatever it is given; the entries tell.
            {"mit einem anderen Passwort", Other, 0, 0,
             "Die Passworteinträge der PDF-Datei sind nicht"},
            {"von qpdf mit demselben Passwort", ByQpdf, 0, 0, QpdfFragment},
            {"mit einer anderen Schlüssellänge", Good, 0,
             Aes                  ? 0
             : S(Bits) == S("40") ? 128
                                  : 40,
             Aes ? "Die Passworteinträge der PDF-Datei sind nicht"
                 : "Die PDF-Datei ist nicht wie verlangt verschlüsselt"},
        };
        for (const Case& C : Cases) {
            SCOPED_TRACE(C.name);
            TPdfKeys Written;
            encrypted(S("scratch.pdf"), Expect, Written);
            TPdfExpectation Asked;
            ExpectationFor(job(S("brief.ps"), Src, Bits, {.NoEdit = true}, true), Asked);
            Asked.P ^= C.pFlip;
            if (C.keyBits)
                Asked.KeyBits = C.keyBits;
            const int CheckFd = ::open(QFile::encodeName(C.pdf).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(CheckFd, 0);
            QString Error;
            EXPECT_FALSE(CheckPdf(CheckFd, Asked, Error, &Written));
            EXPECT_TRUE(Error.contains(S(C.fragment))) << Error.toStdString();
            EXPECT_FALSE(Error.contains(Password));
            ::close(CheckFd);
        }
    }
}

// The AES-256 password hashes are derived once for all threads of a run
// (their salts, in /U, show which derivation a PDF got) and wiped when the
// last thread that used them forgets them; each PDF has its own file key.
TEST_F(PdfCrypt, Aes256HashesServeEveryThreadOfARunAndGoWithTheLast) {
    const QString Plain = Base->filePath(S("plain.pdf"));
    ASSERT_EQ(tool(S("gs"), {S("-q"), S("-dBATCH"), S("-dNOPAUSE"), S("-sDEVICE=pdfwrite"),
                             S("-sOutputFile=") + Plain, Src + S("/brief.ps")})
                  .exitCode,
              0);
    const QByteArray PlainBytes = readFile(Plain);
    TPdfExpectation Expect;
    ExpectationFor(job(S("brief.ps"), Src, "256", {}, true), Expect);
    int Count = 0;
    // Encrypts a copy of the plain PDF; the /U and file key it got.
    const auto encrypt = [&]() {
        const QString Pdf = Base->filePath(S("teil-%1.pdf").arg(Count++));
        TPdfKeys Written;
        QString Error;
        if (writeFile(Pdf, PlainBytes)) {
            const int Fd = ::open(QFile::encodeName(Pdf).constData(), O_RDWR | O_CLOEXEC);
            EXPECT_TRUE(EncryptPdf(Fd, Fd, Expect, Written, Error)) << Error.toStdString();
            EXPECT_TRUE(CheckPdf(Fd, Expect, Error, &Written)) << Error.toStdString();
            ::close(Fd);
        }
        return std::pair{Written.U, Written.Key};
    };
    ForgetAes256Secrets();
    const auto First = encrypt();
    const auto Second = encrypt();
    EXPECT_EQ(Second.first, First.first);
    EXPECT_NE(Second.second, First.second);
    // Another thread uses the same hashes, and its end does not wipe them.
    std::pair<std::string, std::string> InThread;
    std::thread Other([&] {
        InThread = encrypt();
        ForgetAes256Secrets();
    });
    Other.join();
    EXPECT_EQ(InThread.first, First.first);
    EXPECT_NE(InThread.second, First.second);
    EXPECT_EQ(encrypt().first, First.first);
    // The last user's end does: new salts.
    ForgetAes256Secrets();
    EXPECT_NE(encrypt().first, First.first);
    ForgetAes256Secrets();
}

} // namespace
