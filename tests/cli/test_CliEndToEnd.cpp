// velmora-cli end to end with the real Ghostscript on PostScript made by
// groff: page counts and encryption of every PDF checked with pdfinfo and
// qpdf, --jobs 1 against --jobs 4, the exit statuses, the password kept out
// of every process's arguments and environment, and Ctrl+C in the middle of
// a run (with a Ghostscript stand-in that stays busy long enough).
#include "crypto/Crypt.h"
#include "support/CliRunner.h"
#include "support/FakeGs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <signal.h>
#include <sys/stat.h>

using namespace velmora::test;

namespace {

// Builds a corpus of 32 good PostScript files and one broken one, runs the command-line program on
// it as a separate process, and judges each run by its exit status, its output streams and what
// lies in the destination afterwards. The corpus and its page counts are made once for the suite
// and only read by the tests; destinations sit in a temporary folder that belongs to the single
// test. Several tests repeat a run with one job and with more, because the number of jobs must not
// show in the results. The two tests that break off a run replace Ghostscript with a shell script
// that reports its pid, so the signal is sent after the children have started.
const QString BadFile = QStringLiteral("kaputt.ps");

// Names a shell or a switch parser could trip over, and a hidden file.
QStringList corpusNames() {
    // The order matters: several tests take front() as their one good file, and the position of a
    // name decides its page count in SetUpTestSuite.
    QStringList Names{QStringLiteral("mit Leerzeichen.ps"), QStringLiteral("100% fertig.ps"),
                      QStringLiteral("-minus.ps"),          QStringLiteral("Größe ÄÖÜ.ps"),
                      QStringLiteral(".versteckt.ps"),      QStringLiteral("zwei.punkte.ps"),
                      QStringLiteral("quote's \"x\".ps"),   QStringLiteral("klammer (1).ps")};
    // The loop is bounded by the length of the list, not by I: after the 8 fixed names there is
    // room for bericht00.ps to bericht23.ps. Each further fixed name drops the last of these, and
    // the pattern test needs ten matches for bericht1?.ps, so the numbers must reach at least 19.
    for (int I = 0; Names.size() < 32; ++I)
        Names << QStringLiteral("bericht%1.ps").arg(I, 2, 10, QLatin1Char('0'));
    return Names;
}

// Fixture with the shared corpus, wrappers for the program, pdfinfo and qpdf, and a scratch folder
// for each test. A test that needs other input files has to put them in a folder of its own,
// because others count the lines printed for the whole corpus.
class CliEndToEnd : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. A failed ASSERT leaves the function at once,
    // so the files after it are not made.
    static void SetUpTestSuite() {
        ensureCoreApplication();
        Corpus = new QTemporaryDir;
        Pages = new QHash<QString, int>;
        const QStringList Names = corpusNames();
        for (int I = 0; I < Names.size(); ++I) {
            // 1 to 4 pages; groff states the count in the DSC comments.
            QByteArray Roff = ".ll 15c\n.pl 10c\n";
            // The count follows from the position in the list: "mit Leerzeichen.ps" at 0 gets 1
            // page, bericht00.ps at 8 gets 8 % 4 + 1 = 1, and bericht01.ps at 9 gets 2. Varied
            // counts let a PDF made from the wrong source stand out.
            const int Count = I % 4 + 1;
            // The page break .bp goes between pages only; the last page gets none, so that the
            // number of pages stays at Count.
            for (int P = 1; P <= Count; ++P)
                Roff += "Dokument " + QByteArray::number(I) + ", Seite " + QByteArray::number(P) +
                        ".\n" + (P < Count ? ".bp\n" : "");
            QProcess Groff;
            Groff.start(QStringLiteral("groff"), {QStringLiteral("-Tps")});
            Groff.write(Roff);
            // groff reads its standard input up to the end, so without closing the channel it
            // would go on waiting and the next line would run into its 60 seconds.
            Groff.closeWriteChannel();
            ASSERT_TRUE(Groff.waitForFinished(60000));
            const QByteArray Ps = Groff.readAllStandardOutput();
            // Checks the generated input before it is used, so that a wrong page count found later
            // points at the conversion and not at groff.
            ASSERT_TRUE(Ps.contains("%%Pages: " + QByteArray::number(Count)));
            ASSERT_TRUE(writeFileBytes(Corpus->filePath(Names[I]), Ps));
            Pages->insert(Names[I], Count);
        }
        // The unclosed string and the unknown words make Ghostscript fail. The file is kept out of
        // corpusNames() and Pages, so helpers that walk over the good names expect no PDF for it;
        // but *.ps matches it, and for that reason runs over the whole folder end with status 1.
        ASSERT_TRUE(writeFileBytes(Corpus->filePath(BadFile), "%!PS\nthis is not postscript (\n"));
    }
    // Deleting the QTemporaryDir also removes the corpus from the disk.
    static void TearDownTestSuite() {
        delete Corpus;
        delete Pages;
    }

    static QString src(const QString& Name) { return Corpus->filePath(Name); }

    static ProgramRun cli(const QStringList& Args, const ProgramOptions& Options = {}) {
        return runProgram(cliProgram(), Args, Options);
    }

    // Returns the page count that pdfinfo prints, or -1 if there is no "Pages:" line. Since each
    // corpus file has at least one page, a missing, damaged or locked PDF can't pass a comparison
    // with Pages. The password is handed over as the user password, the one needed for opening.
    static int pdfPages(const QString& Pdf, const QString& Password = QString()) {
        QStringList Args;
        if (!Password.isEmpty())
            Args << QStringLiteral("-upw") << Password;
        const QString Info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), Args << Pdf));
        const auto M = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"),
                                          QRegularExpression::MultilineOption)
                           .match(Info);
        return M.hasMatch() ? M.captured(1).toInt() : -1;
    }

    // "R=3 P=-1856 bits=40" from qpdf's view of the file.
    static QString encryption(const QString& Pdf, const QString& Password) {
        // Passed as one argument with "=", so that spaces and quotes in the password reach qpdf
        // unchanged; no shell is involved.
        const QStringList Pw{QStringLiteral("--password=") + Password};
        const QString Shown = QString::fromUtf8(
            runTool(QStringLiteral("qpdf"), QStringList{QStringLiteral("--show-encryption"),
                                                        QStringLiteral("--show-encryption-key")}
                                                << Pw << Pdf));
        const auto R =
            QRegularExpression(QStringLiteral("^R = (\\d+)$"), QRegularExpression::MultilineOption)
                .match(Shown);
        const auto P = QRegularExpression(QStringLiteral("^P = (-?\\d+)$"),
                                          QRegularExpression::MultilineOption)
                           .match(Shown);
        const auto K = QRegularExpression(QStringLiteral("^Encryption key = ([0-9a-f]+)$"),
                                          QRegularExpression::MultilineOption)
                           .match(Shown);
        // All three values are needed. If one is missing, qpdf's whole text is returned, so that a
        // failed comparison shows what qpdf said; callers can test for the start "unencrypted".
        if (!R.hasMatch() || !P.hasMatch() || !K.hasMatch())
            return QStringLiteral("unencrypted or unreadable: ") + Shown;
        // The key length is taken from the key itself: each hex digit stands for 4 bits, so 10
        // digits give bits=40 and 32 digits give bits=128.
        return QStringLiteral("R=%1 P=%2 bits=%3")
            .arg(R.captured(1), P.captured(1))
            .arg(K.captured(1).size() * 4);
    }

    // qpdf exits with 0 if the file can't be opened without a password. A PDF that is encrypted
    // but has an empty user password therefore gives false. Code starts at -1, so an exit status
    // that was not filled in reads as false too.
    static bool requiresPassword(const QString& Pdf) {
        int Code = -1;
        runTool(QStringLiteral("qpdf"), {QStringLiteral("--requires-password"), Pdf}, &Code);
        return Code == 0;
    }

    // Every good file converted into Dest with its page count, nothing else there.
    static void expectCorpusPdfs(const QString& Dest, const QString& Password = QString()) {
        // Collects the names while checking the page counts. The checks are EXPECTs, so one bad
        // PDF does not hide the others.
        QStringList Expected;
        for (const QString& Name : corpusNames()) {
            // Cuts off just ".ps": "zwei.punkte.ps" becomes "zwei.punkte.pdf", with its inner dot
            // kept.
            const QString Pdf = Name.chopped(3) + QStringLiteral(".pdf");
            Expected << Pdf;
            EXPECT_EQ(pdfPages(Dest + u'/' + Pdf, Password), Pages->value(Name))
                << Pdf.toStdString();
        }
        // Hidden is needed for ".versteckt.pdf". A PDF left behind for the broken file would turn
        // up here as an extra name.
        QStringList Present = QDir(Dest).entryList(QDir::Files | QDir::Hidden);
        // Both lists are sorted by the same function, because the order in which QDir lists names
        // is not the plain string order of QStringList::sort().
        Present.sort();
        Expected.sort();
        EXPECT_EQ(Present, Expected);
    }

    // Pointers, so that the folder is not made before SetUpTestSuite has called
    // ensureCoreApplication().
    static QTemporaryDir* Corpus;
    static QHash<QString, int>* Pages;
    // A member of the fixture object, which GoogleTest builds anew for each test: the folder is
    // empty at the start of a test and is removed at its end.
    QTemporaryDir Out;
    // Makes the folder and returns its path. mkpath() also succeeds if the folder exists, so the
    // same name used twice within a test gives the same folder with its old content. It creates
    // parent folders as well, which a name with slashes needs.
    QString dest(const QString& Name) {
        QDir(Out.path()).mkpath(Name);
        return Out.filePath(Name);
    }
};

QTemporaryDir* CliEndToEnd::Corpus = nullptr;
QHash<QString, int>* CliEndToEnd::Pages = nullptr;

TEST_F(CliEndToEnd, CorpusConvertsTheSameWithOneAndFourJobs) {
    const QString D1 = dest(QStringLiteral("j1")), D4 = dest(QStringLiteral("j4"));
    // No pattern is given, so this also covers the default selection, which must take in the
    // hidden file and the broken one.
    const ProgramRun One = cli(
        {QStringLiteral("-s"), Corpus->path(), QStringLiteral("-d"), D1, QStringLiteral("-j1")});
    const ProgramRun Four = cli({QStringLiteral("-s"), Corpus->path(), QStringLiteral("-d"), D4,
                                 QStringLiteral("--jobs"), QStringLiteral("4")});

    // The rejected file fails; every other one converts.
    EXPECT_EQ(One.exitCode, 1);
    const QStringList Lines = One.outLines();
    // 32 good files and the broken one give 33 "Datei:" lines, and the closing line makes 34. The
    // final count leaves out the failed file.
    ASSERT_EQ(Lines.size(), 34) << One.out.constData();
    EXPECT_EQ(Lines.back(), QStringLiteral("32 Dateien konvertiert!"));
    // Compared as sorted lists, so this run does not fix the order in which a folder is read. The
    // set differences below only serve the failure message.
    QStringList Listed = Lines.mid(0, 33), Expected;
    const QStringList All = corpusNames() << BadFile;
    for (const QString& Name : All)
        Expected << QStringLiteral("Datei: ") + src(Name);
    Listed.sort();
    Expected.sort();
    EXPECT_EQ(Listed, Expected)
        << "only listed: "
        << QStringList((QSet(Listed.begin(), Listed.end()) - QSet(Expected.begin(), Expected.end()))
                           .values())
               .join(u'|')
               .toStdString()
        << " only expected: "
        << QStringList((QSet(Expected.begin(), Expected.end()) - QSet(Listed.begin(), Listed.end()))
                           .values())
               .join(u'|')
               .toStdString();
    // The program's own failure line has to be the last thing on standard error, after the error
    // text from Ghostscript, which is passed on.
    const QString Err = QString::fromUtf8(One.err);
    EXPECT_TRUE(Err.endsWith(QStringLiteral("Datei: ") + src(BadFile) +
                             QStringLiteral(" konnte nicht in PDF konvertiert werden!\n")))
        << Err.toStdString();
    EXPECT_TRUE(Err.contains(QStringLiteral("Error: /undefined")));
    EXPECT_EQ(Err.count(QStringLiteral("konnte nicht")), 1);
    expectCorpusPdfs(D1);

    // Four at once: the same lines on both streams, in the same order.
    EXPECT_EQ(Four.exitCode, 1);
    // The two runs write to different folders and can still be compared byte for byte, because the
    // expected lines name the source file and not the destination.
    EXPECT_EQ(Four.out, One.out);
    EXPECT_EQ(Four.err, One.err);
    expectCorpusPdfs(D4);
}

TEST_F(CliEndToEnd, PasswordAndAllRestrictionsWithOneAndFourJobs) {
    const QString PwFile = Out.filePath(QStringLiteral("pw"));
    // The file ends with a newline that is not part of Password below. The PDFs are later read
    // with the version without it, so the program has to drop the line end while keeping the space
    // and the quote.
    ASSERT_TRUE(writeFileBytes(PwFile, "Geh eim\"1\n"));
    const QString Password = QStringLiteral("Geh eim\"1");
    ProgramRun Runs[2];
    // J is an index: 0 runs with one job, 1 with four.
    for (int J : {0, 1}) {
        const QString D = dest(QStringLiteral("e%1").arg(J));
        Runs[J] =
            cli({QStringLiteral("-s"), Corpus->path(), QStringLiteral("-d"), D,
                 QStringLiteral("-j"), J ? QStringLiteral("4") : QStringLiteral("1"),
                 QStringLiteral("-k"), QStringLiteral("40"), QStringLiteral("--password-file"),
                 PwFile, QStringLiteral("--no-print"), QStringLiteral("--no-extract"),
                 QStringLiteral("--no-edit"), QStringLiteral("--no-fill"), QStringLiteral("*.ps")});
        EXPECT_EQ(Runs[J].exitCode, 1);
        // Called without a password on purpose: this password guards the restrictions, and the
        // PDFs must still open for reading.
        expectCorpusPdfs(D);
        for (const QString& Name : corpusNames()) {
            const QString Pdf = D + u'/' + Name.chopped(3) + QStringLiteral(".pdf");
            // Without restrictions P is -4, with just the two lowest bits clear. The four switches
            // together also clear 4, 8, 16, 32, 256, 512 and 1024, which add up to 1852, and -4 -
            // 1852 = -1856.
            EXPECT_EQ(encryption(Pdf, Password), QStringLiteral("R=3 P=-1856 bits=40"))
                << Pdf.toStdString();
            EXPECT_FALSE(requiresPassword(Pdf));
        }
    }
    EXPECT_EQ(Runs[1].out, Runs[0].out);
    EXPECT_EQ(Runs[1].err, Runs[0].err);
}

// Scans every process's argument list and environment for a text.
// The environment of velmora-cli itself is left out: the caller put the
// secret there, and /proc shows a process's environment as it was at its
// start, also in a child forked from it until that child has executed gs.
struct ProcessScan {
    // Counts sightings, not processes: a child met in two scans counts twice. The number only
    // shows that the scans met a running Ghostscript.
    int GsSeen = 0;
    QStringList Leaks;
    QString Cli;
    // One pass over /proc; the caller repeats it while the program runs, and the results add up
    // over the passes. The command line is checked for the program too, because its arguments must
    // hold no more than the name of the variable.
    void scan(const QByteArray& Secret) {
        const QStringList Pids =
            QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
        for (const QString& Pid : Pids) {
            const QByteArray Cmdline = readFileBytes(QStringLiteral("/proc/%1/cmdline").arg(Pid));
            if (Cmdline.contains("-sDEVICE#pdfwrite"))
                ++GsSeen;
            if (Cmdline.contains(Secret))
                Leaks << QStringLiteral("arguments of ") + Pid;
            // Arguments in cmdline end with a NUL byte, and including it makes the whole program
            // path match instead of a longer path with the same start. This test also covers
            // forked children that still show the program's command line under another pid.
            const bool IsCli = Pid == Cli || Cmdline.startsWith(cliProgram().toUtf8() + '\0');
            if (!IsCli &&
                readFileBytes(QStringLiteral("/proc/%1/environ").arg(Pid)).contains(Secret))
                Leaks << QStringLiteral("environment of ") + Pid;
        }
    }
};

TEST_F(CliEndToEnd, ViewPasswordFromTheEnvironmentStaysOutOfEveryProcess) {
    // The pid makes the text differ from that of another test process running at the same time,
    // which a scan over the whole system would otherwise report as a leak.
    const QByteArray Secret = "Nur-Mit-Passwort-" + QByteArray::number(::getpid());
    const QString D = dest(QStringLiteral("v"));
    QProcess Cli;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    // Env is a copy; the variable reaches the child but is not set in the test process.
    Env.insert(QStringLiteral("VELMORA_PDF_PW"), QString::fromUtf8(Secret));
    Cli.setProcessEnvironment(Env);
    Cli.start(cliProgram(),
              {QStringLiteral("-s"), Corpus->path(), QStringLiteral("-d"), D, QStringLiteral("-j4"),
               QStringLiteral("--password-env"), QStringLiteral("VELMORA_PDF_PW"),
               QStringLiteral("--view-password"), QStringLiteral("*.ps")});
    ASSERT_TRUE(Cli.waitForStarted());
    ProcessScan Scan;
    Scan.Cli = QString::number(Cli.processId());
    // Our own environment holds the secret (we gave it to the child); skip it.
    const QByteArray Own = readFileBytes(QStringLiteral("/proc/self/environ"));
    // The scans do not skip the test process itself, so if the secret were in its environment,
    // each pass would report a leak that the program did not cause.
    ASSERT_FALSE(Own.contains(Secret));
    // Waits at most 2 ms per round and returns false while the program is running, so the scans
    // follow one another closely enough to catch short-lived children.
    while (!Cli.waitForFinished(2))
        Scan.scan(Secret);
    EXPECT_EQ(Cli.exitCode(), 1);
    // Without this check an empty list of leaks would prove nothing if the scans had met no
    // Ghostscript.
    EXPECT_GT(Scan.GsSeen, 0) << "no Ghostscript child was caught running";
    EXPECT_TRUE(Scan.Leaks.isEmpty()) << Scan.Leaks.join(u',').toStdString();

    expectCorpusPdfs(D, QString::fromUtf8(Secret));
    for (const QString& Name : corpusNames()) {
        const QString Pdf = D + u'/' + Name.chopped(3) + QStringLiteral(".pdf");
        // The counterpart of the test before: with --view-password the same kind of PDF can't be
        // opened without the password. P=-4 below means that nothing is restricted, and the key
        // has 128 bits when no -k is given.
        EXPECT_TRUE(requiresPassword(Pdf)) << Pdf.toStdString();
        EXPECT_EQ(encryption(Pdf, QString::fromUtf8(Secret)), QStringLiteral("R=3 P=-4 bits=128"));
    }
}

TEST_F(CliEndToEnd, FinalLinesAndExitStatuses) {
    const QString Good = corpusNames().front();
    // One row of the table: options and patterns go in, the exit status, last output line and a
    // part of the error text are expected. An ErrPart left empty is found in any text, so such a
    // row says nothing about standard error.
    struct Case {
        QStringList Options;
        QStringList Patterns;
        int Exit;
        QString LastOut; // empty: no standard output at all
        QString ErrPart;
        QString Dest = QString(); // empty: a fresh folder
    };
    const QString Missing = Out.filePath(QStringLiteral("kein gs"));
    const QString NoDest = Out.filePath(QStringLiteral("kein ziel"));
    const QString FileDest = Out.filePath(QStringLiteral("ziel ist datei"));
    ASSERT_TRUE(writeFileBytes(FileDest, "x"));
    const QString NotFound = QStringLiteral("Zielverzeichnis nicht gefunden: ");
    // The statuses are 0 for all converted, 1 for at least one failure, 2 for bad options or
    // destination, 3 for no Ghostscript and 4 for no match. The rows with two faults at once fix
    // the order of the checks: 3 wins over a bad destination, and a bad destination wins over 4.
    const QList<Case> Cases{
        // Exactly one converted says so, whichever file came last.
        {{}, {BadFile + u';' + Good}, 1, QStringLiteral("1 Datei konvertiert!"), QString()},
        {{},
         {Good, BadFile},
         1,
         QStringLiteral("1 Datei konvertiert!"),
         QStringLiteral("konnte nicht")},
        {{}, {Good}, 0, QStringLiteral("1 Datei konvertiert!"), QString()},
        {{},
         {Good, BadFile, Good},
         1,
         QStringLiteral("2 Dateien konvertiert!"),
         QStringLiteral("konnte nicht")},
        // Files matched but none converted is not "nothing matched".
        {{},
         {BadFile},
         1,
         QStringLiteral("Keine Datei konvertiert!"),
         QStringLiteral("konnte nicht")},
        {{},
         {QStringLiteral("*.nix")},
         4,
         QStringLiteral("Keine passenden Dateien gefunden!"),
         QString()},
        {{QStringLiteral("-g"), Missing},
         {Good},
         3,
         QString(),
         QStringLiteral("Ghostscript nicht gefunden!\n")},
        {{QStringLiteral("--no-print")}, {Good}, 2, QString(), QStringLiteral("need a password")},
        {{QStringLiteral("--timeout"), QStringLiteral("-1")},
         {Good},
         2,
         QString(),
         QStringLiteral("--timeout needs a number")},
        {{QStringLiteral("--engine=gs")},
         {Good},
         2,
         QString(),
         QStringLiteral("unknown engine 'gs'")},
        // A destination that is no folder stops the run before its first file,
        // after the Ghostscript folder is checked.
        {{}, {Good}, 2, QString(), NotFound + NoDest + u'\n', NoDest},
        {{}, {Good}, 2, QString(), NotFound + FileDest + u'\n', FileDest},
        {{}, {QStringLiteral("*.nix")}, 2, QString(), NotFound + NoDest, NoDest},
        {{QStringLiteral("-g"), Missing},
         {Good},
         3,
         QString(),
         QStringLiteral("Ghostscript nicht gefunden!\n"),
         NoDest},
    };
    for (const Case& C : Cases) {
        for (const QString& Jobs : {QStringLiteral("1"), QStringLiteral("3")}) {
            // Rows without a Dest share the folder "s", so later runs replace PDFs of earlier
            // ones. This does no harm, as the rows look at statuses and texts and not at the
            // folder's content.
            const QString D = C.Dest.isEmpty() ? dest(QStringLiteral("s")) : C.Dest;
            // The "--" ends the options, so that the patterns after it can't be taken for
            // switches.
            const ProgramRun Run =
                cli(QStringList{QStringLiteral("-s"), Corpus->path(), QStringLiteral("-d"), D,
                                QStringLiteral("-j"), Jobs}
                    << C.Options << QStringLiteral("--") << C.Patterns);
            const std::string What = ((C.Options + C.Patterns).join(u' ') + QStringLiteral(" -d ") +
                                      D + QStringLiteral(" -j") + Jobs)
                                         .toStdString();
            EXPECT_EQ(Run.exitCode, C.Exit) << What;
            const QStringList Lines = Run.outLines();
            // A run without output gives an empty list, on which back() must not be called; it is
            // compared as an empty string instead.
            EXPECT_EQ(Lines.isEmpty() ? QString() : Lines.back(), C.LastOut) << What;
            EXPECT_TRUE(QString::fromUtf8(Run.err).contains(C.ErrPart))
                << What << Run.err.constData();
            if (!C.Dest.isEmpty()) { // told once, and nothing else
                EXPECT_EQ(QString::fromUtf8(Run.err).count(u'\n'), 1)
                    << What << Run.err.constData();
            }
        }
    }
    // Checked after all the runs: the program reports a missing destination and must not create
    // it.
    EXPECT_FALSE(QFileInfo::exists(NoDest));
}

TEST_F(CliEndToEnd, SettingsOrPasswordThatCannotBeTrustedStopBeforeAnyFile) {
    // Each used to convert without encryption (or with a password nobody
    // typed) and exit 0.
    const QString Good = corpusNames().front();
    // Make prepares the settings file at the given path; rows that don't need one leave it out.
    // PasswordBytes and PasswordFile are byte arrays, because the cases include bytes that a
    // QString would not carry unchanged.
    struct Case {
        const char* Name;
        std::function<void(const QString& Ini)> Make;
        QStringList Options;
        QByteArray PasswordBytes; // put into VELMORA_TEST_PW when not empty
        QString ErrPart;
        QByteArray PasswordFile = {}; // given with --password-file when not empty
    };
    // A stored password in the proper form, so that in the first case the text after the number in
    // Permissions is the one thing wrong.
    const QByteArray Stored =
        QByteArray::fromStdString(EncryptString(BuiltInPassPhrase(), "geheim", 64, false));
    const QList<Case> Cases{
        {"stored restrictions that are no number",
         [&](const QString& Ini) {
             writeFileBytes(Ini,
                            "[Config]\nPermissions=2 ; kein Drucken\nPassword=" + Stored + "\n");
         },
         {QStringLiteral("--settings")},
         {},
         QStringLiteral("(Permissions) are not a number")},
        {"password with a NUL for AES-256",
         [](const QString&) {},
         {QStringLiteral("-k"), QStringLiteral("256")},
         {},
         QStringLiteral("cannot protect PDFs with 256 bit"),
         QByteArray("ab\0c\n", 5)},
        {"damaged stored password",
         [](const QString& Ini) {
             // Here the restrictions are a proper number and the password is at fault, the reverse
             // of the first case.
             writeFileBytes(Ini, "[Config]\nPermissions=63\nPassword=kein Kennwort\n");
         },
         {QStringLiteral("--settings")},
         {},
         QStringLiteral("password stored in the settings file")},
        {"FIFO as settings file",
         [](const QString& Ini) { ::mkfifo(QFile::encodeName(Ini).constData(), 0600); },
         {QStringLiteral("--settings")},
         {},
         QStringLiteral("not a regular file")},
        {"settings file linked to /dev/zero",
         [](const QString& Ini) { QFile::link(QStringLiteral("/dev/zero"), Ini); },
         {QStringLiteral("--settings")},
         {},
         QStringLiteral("not a regular file")},
        {"password that is not UTF-8",
         [](const QString&) {},
         {QStringLiteral("--password-env"), QStringLiteral("VELMORA_TEST_PW")},
         "caf\xE9",
         QStringLiteral("not valid UTF-8")},
    };
    for (const Case& C : Cases) {
        QTemporaryDir Config;
        C.Make(Config.filePath(QStringLiteral("velmora.ini")));
        QStringList Given = C.Options;
        // The NUL case depends on the explicit length 5 in its QByteArray: a, b, NUL, c and
        // newline. Built from the literal alone, the array would end after "ab".
        if (!C.PasswordFile.isEmpty()) {
            writeFileBytes(Config.filePath(QStringLiteral("pw")), C.PasswordFile);
            Given << QStringLiteral("--password-file") << Config.filePath(QStringLiteral("pw"));
        }
        if (!C.PasswordBytes.isEmpty())
            ::setenv("VELMORA_TEST_PW", C.PasswordBytes.constData(), 1);
        // Has to stand between setenv and unsetenv, since it picks up the variable when it is
        // built. Removing the variable right after that keeps it out of the following cases.
        ProgramOptions Options; // takes the environment as it is now, bytes and all
        ::unsetenv("VELMORA_TEST_PW");
        Options.env.insert(QStringLiteral("XDG_CONFIG_HOME"), Config.path());
        // Opening a FIFO without a writer can block, and reading /dev/zero has no end. The limit
        // turns such a hang into a failed case.
        Options.timeoutMs = 30000;
        // The case name serves as folder name. The one that contains /dev/zero gives nested
        // folders, and D is then the innermost.
        const QString D = dest(QString::fromUtf8(C.Name));
        const ProgramRun Run =
            cli(QStringList{QStringLiteral("-s"), Corpus->path(), QStringLiteral("-d"), D} << Given
                                                                                           << Good,
                Options);
        EXPECT_EQ(Run.exitCode, 2) << C.Name;
        EXPECT_TRUE(QString::fromUtf8(Run.err).contains(C.ErrPart))
            << C.Name << ": " << Run.err.constData();
        // No "Datei:" line may appear: the error has to come before the first file is started, not
        // after a file was converted without protection.
        EXPECT_TRUE(Run.out.isEmpty()) << C.Name << ": " << Run.out.constData();
        EXPECT_TRUE(QDir(D).isEmpty()) << C.Name;
    }
}

TEST_F(CliEndToEnd, StoredRestrictionsWithoutAPasswordWarnAndGoOnUnprotected) {
    const QString Good = corpusNames().front();
    QTemporaryDir Config;
    // Restrictions are stored but there is no password entry. Unlike a damaged password, which
    // stops the run with status 2, this leads to a warning and an ordinary PDF.
    ASSERT_TRUE(writeFileBytes(Config.filePath(QStringLiteral("velmora.ini")),
                               "[Config]\nPermissions=10\nKeylength=2\n"));
    ProgramOptions Options;
    Options.env.insert(QStringLiteral("XDG_CONFIG_HOME"), Config.path());
    Options.timeoutMs = 60000;
    const QString D = dest(QStringLiteral("unprotected"));
    const ProgramRun Run = cli({QStringLiteral("-s"), Corpus->path(), QStringLiteral("-d"), D,
                                QStringLiteral("--settings"), Good},
                               Options);
    EXPECT_EQ(Run.exitCode, 0) << Run.err.constData();
    const QString Err = QString::fromUtf8(Run.err);
    EXPECT_TRUE(Err.startsWith(QStringLiteral("velmora-cli: warning: the settings file '") +
                               Config.filePath(QStringLiteral("velmora.ini"))))
        << Run.err.constData();
    EXPECT_TRUE(Err.contains(QStringLiteral("without protection"))) << Run.err.constData();
    EXPECT_EQ(Err.count(QStringLiteral("warning")), 1);
    const QString Pdf = D + u'/' + Good.chopped(3) + QStringLiteral(".pdf");
    // Shows that the PDF can be read. The check after it needs this, because encryption() gives
    // the same opening words for a file that qpdf can't read.
    EXPECT_EQ(pdfPages(Pdf), Pages->value(Good));
    EXPECT_TRUE(encryption(Pdf, QString()).startsWith(QStringLiteral("unencrypted")))
        << encryption(Pdf, QString()).toStdString();
}

TEST_F(CliEndToEnd, PatternsAreTakenInOrderAndCountedPerMatch) {
    const QString D = dest(QStringLiteral("p"));
    const ProgramRun Run =
        cli({QStringLiteral("-s"), Corpus->path(), QStringLiteral("-d"), D,
             QStringLiteral("bericht1?.ps;-minus.ps"), QStringLiteral("bericht10.ps")});
    EXPECT_EQ(Run.exitCode, 0);
    QStringList Lines = Run.outLines();
    // Ten files from bericht10.ps to bericht19.ps, then -minus.ps, then bericht10.ps a second time
    // make 12, plus the closing line. A file matched by two patterns is converted and counted
    // twice.
    ASSERT_EQ(Lines.size(), 13);
    EXPECT_EQ(Lines.back(), QStringLiteral("12 Dateien konvertiert!"));
    // The first pattern's matches in folder order, then the others in turn.
    EXPECT_EQ(Lines[10], QStringLiteral("Datei: ") + src(QStringLiteral("-minus.ps")));
    EXPECT_EQ(Lines[11], QStringLiteral("Datei: ") + src(QStringLiteral("bericht10.ps")));
    EXPECT_EQ(Lines.mid(0, 10).filter(QStringLiteral("/bericht1")).size(), 10);
}

// Ctrl+C: a stand-in for Ghostscript that writes part of its PDF and then
// stays busy, so that the interrupt surely meets running children.
TEST_F(CliEndToEnd, InterruptStopsChildrenAndKeepsExistingPdfs) {
    // The script writes its half PDF before it reports its pid, so a reported pid means that the
    // partial output exists. "exec" lets sleep take over the pid of the shell, so the pid stays
    // that of the process that keeps running.
    for (int Jobs : {1, 3}) {
        FakeGsDir Gs(QStringLiteral("for a in \"$@\"; do case \"$a\" in -sOutputFile=*) "
                                    "out=\"${a#-sOutputFile=}\";; esac; done\n"
                                    "printf '%%PDF-1.4 half written' > \"$out\"\n"
                                    "echo $$ >> '%1/pids'\n"
                                    "exec sleep 60\n")
                         .arg(QDir::tempPath() + QStringLiteral("/gs-") + QString::number(Jobs)));
        // Must be the same path that the script above appends to. It lies outside the fixture's
        // folder, so remains of an earlier run can still be there and are removed first.
        const QString Pids = QDir::tempPath() + QStringLiteral("/gs-") + QString::number(Jobs) +
                             QStringLiteral("/pids");
        QDir().mkpath(QFileInfo(Pids).path());
        QFile::remove(Pids);
        // Has to be set up before the program starts; otherwise the script's ">>" would create an
        // ordinary file at this path.
        LineFifo Started(Pids); // each child's pid, once it has written its half PDF
        ASSERT_TRUE(Started.isValid());
        const QString D = dest(QStringLiteral("i%1").arg(Jobs));
        const QString Tmp = dest(QStringLiteral("tmp%1").arg(Jobs));
        // The scripts write to whatever -sOutputFile names. That OLD survives shows that the
        // output is not sent straight to the final name.
        ASSERT_TRUE(writeFileBytes(D + QStringLiteral("/bericht00.pdf"), "OLD"));
        const QString PwFile = Out.filePath(QStringLiteral("pw"));
        ASSERT_TRUE(writeFileBytes(PwFile, "x\n"));

        QProcess Cli;
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("TMPDIR"), Tmp);
        Cli.setProcessEnvironment(Env);
        Cli.start(cliProgram(),
                  {QStringLiteral("-g"), Gs.path(), QStringLiteral("-s"), Corpus->path(),
                   QStringLiteral("-d"), D, QStringLiteral("-j%1").arg(Jobs),
                   QStringLiteral("--password-file"), PwFile, QStringLiteral("bericht*.ps")});
        ASSERT_TRUE(Cli.waitForStarted());
        QElapsedTimer Timer;
        Timer.start();
        // Waits until as many children as jobs have reported. Their pids are probed after the exit
        // with signal 0, which delivers nothing but still succeeds for a zombie, so the children
        // must have been both ended and reaped by then.
        const QList<QByteArray> ChildPids = Started.waitForLines(Jobs);
        ASSERT_EQ(ChildPids.size(), Jobs);
        ::kill(pid_t(Cli.processId()), SIGINT);
        ASSERT_TRUE(Cli.waitForFinished(30000));
        // A process killed by the signal itself would give CrashExit. The program has to handle
        // SIGINT, clean up and then exit by itself with 130, which is 128 + 2, the number of
        // SIGINT.
        EXPECT_EQ(Cli.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(Cli.exitCode(), 130);
        EXPECT_TRUE(Cli.readAllStandardError().contains("interrupted"));
        // Far below the 60 seconds of the sleep, so the children were stopped and not waited for.
        EXPECT_LT(Timer.elapsed(), 20000);

        // The children are gone, the old PDF is untouched, no temporary file
        // or password file is left behind.
        for (const QByteArray& Pid : ChildPids)
            EXPECT_NE(::kill(pid_t(Pid.toInt()), 0), 0)
                << "child " << Pid.constData() << " still runs";
        EXPECT_EQ(readFileBytes(D + QStringLiteral("/bericht00.pdf")), QByteArray("OLD"));
        // Comparing the full list, hidden entries and folders included, also catches a leftover
        // work folder.
        EXPECT_EQ(QDir(D).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("bericht00.pdf")});
        EXPECT_TRUE(
            QDir(Tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }
}

// Processes that hold Path open.
QStringList holdersOf(const QString& Path) {
    // Follows the links in each /proc/<pid>/fd and compares their targets with Path as text, so
    // Path must be absolute and free of links. A pid appears once per matching descriptor. Folders
    // of other users' processes can't be listed without privileges and so add nothing.
    QStringList Holders;
    const QStringList Pids =
        QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString& Pid : Pids) {
        const QString Fds = QStringLiteral("/proc/") + Pid + QStringLiteral("/fd");
        // System is needed beside Files, because many descriptors point to sockets or pipes, whose
        // links lead to no ordinary file.
        for (const QString& Fd : QDir(Fds).entryList(QDir::System | QDir::Files))
            if (QFile::symLinkTarget(Fds + u'/' + Fd) == Path)
                Holders << Pid;
    }
    return Holders;
}

// --timeout with the real Ghostscript: a file that loops for ever fails
// once, with the limit named; the files after it convert; its old PDF stays.
TEST_F(CliEndToEnd, TimeLimitFailsALoopingFileAndTheRunGoesOn) {
    // A source folder of its own: the looping file must not get into the shared corpus, where it
    // would be picked up by the runs of other tests.
    const QString Src = dest(QStringLiteral("tsrc"));
    const QStringList Good{QStringLiteral("bericht00.ps"), QStringLiteral("bericht01.ps"),
                           QStringLiteral("bericht02.ps")};
    for (const QString& Name : Good)
        ASSERT_TRUE(QFile::copy(src(Name), Src + u'/' + Name));
    const QString Loop = Src + QStringLiteral("/schleife.ps");
    // Finishes one page before it loops, so Ghostscript has already produced output when the limit
    // strikes.
    ASSERT_TRUE(
        writeFileBytes(Loop, "%!PS\n/Helvetica findfont 12 scalefont setfont 72 72 moveto (x) show "
                             "showpage\n{} loop\n"));
    for (int Jobs : {1, 3}) {
        const QString D = dest(QStringLiteral("t%1").arg(Jobs));
        const QString Tmp = dest(QStringLiteral("ttmp%1").arg(Jobs));
        // The name the looping file would convert to. The old content has to outlive the failed
        // attempt.
        ASSERT_TRUE(writeFileBytes(D + QStringLiteral("/schleife.pdf"), "OLD"));
        ProgramOptions Options;
        Options.env.insert(QStringLiteral("TMPDIR"), Tmp);
        QElapsedTimer Timer;
        Timer.start();
        // The looping file comes second, with good files after it. With three jobs those can
        // finish first, and yet the lines must come out in the order of the patterns.
        const ProgramRun Run =
            cli({QStringLiteral("-s"), Src, QStringLiteral("-d"), D,
                 QStringLiteral("-j%1").arg(Jobs), QStringLiteral("--timeout"), QStringLiteral("2"),
                 QStringLiteral("--"), Good[0], QStringLiteral("schleife.ps"), Good[1], Good[2]},
                Options);
        // A generous bound for a limit of 2 seconds; it only separates a working limit from a run
        // that hangs.
        EXPECT_LT(Timer.elapsed(), 60000) << "the limit did not stop Ghostscript";
        EXPECT_EQ(Run.exitCode, 1) << Jobs;
        const QStringList Lines = Run.outLines();
        ASSERT_GE(Lines.size(), 4) << Run.out.constData();
        EXPECT_EQ(Lines.mid(0, 4), (QStringList{QStringLiteral("Datei: ") + Src + u'/' + Good[0],
                                                QStringLiteral("Datei: ") + Loop,
                                                QStringLiteral("Datei: ") + Src + u'/' + Good[1],
                                                QStringLiteral("Datei: ") + Src + u'/' + Good[2]}));
        // Compared as a whole, so nothing else may reach standard error: the limit is named once,
        // followed by the usual failure line.
        EXPECT_EQ(QString::fromUtf8(Run.err),
                  QStringLiteral("Ghostscript hat die Zeitgrenze von 2 Sekunden überschritten und "
                                 "wurde beendet.\nDatei: ") +
                      Loop + QStringLiteral(" konnte nicht in PDF konvertiert werden!\n"));
        for (const QString& Name : Good)
            EXPECT_EQ(pdfPages(D + u'/' + Name.chopped(3) + QStringLiteral(".pdf")),
                      Pages->value(Name))
                << Name.toStdString();
        EXPECT_EQ(readFileBytes(D + QStringLiteral("/schleife.pdf")), QByteArray("OLD"));
        // Three new PDFs and the old schleife.pdf; anything more would be a remnant of the stopped
        // attempt.
        EXPECT_EQ(QDir(D).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                  4);
        // No scratch file of Ghostscript, no Ghostscript left reading the file.
        EXPECT_TRUE(
            QDir(Tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        // The stopped Ghostscript had the source file open, so a process that still holds it would
        // mean that it was left running.
        EXPECT_TRUE(holdersOf(Loop).isEmpty());
    }
}

// A process that has ended (a zombie nobody reaps counts as ended).
// SIGKILL cannot be handled: the children must still end with the program,
// the password must not be on any disk, and what the run leaves in the
// destination is cleared by the next run.
TEST_F(CliEndToEnd, KilledRunLeavesNoChildAndItsFolderGoesWithTheNextRun) {
    // After SIGKILL the program can't run any cleanup of its own, so the end of the children must
    // not depend on it.
    for (int Jobs : {1, 3}) {
        const QString Log = QDir::tempPath() + QStringLiteral("/killed-%1").arg(Jobs);
        // The path is fixed and outlives the test, so remains of an earlier run are cleared before
        // the FIFO is made in it.
        QDir(Log).removeRecursively();
        QDir().mkpath(Log);
        LineFifo Started(Log + QStringLiteral("/pids")); // each child's pid, as it starts
        ASSERT_TRUE(Started.isValid());
        // The same busy script as in the interrupt test: half a PDF first, then the pid, then a
        // sleep that keeps this pid.
        FakeGsDir Slow(QStringLiteral("for a in \"$@\"; do case \"$a\" in -sOutputFile=*) "
                                      "out=\"${a#-sOutputFile=}\";; esac; done\n"
                                      "printf '%%PDF-1.4 half written' > \"$out\"\n"
                                      "echo $$ >> '%1/pids'\n"
                                      "exec sleep 60\n")
                           .arg(Log));
        const QString D = dest(QStringLiteral("k%1").arg(Jobs));
        const QString Tmp = dest(QStringLiteral("ktmp%1").arg(Jobs));
        ASSERT_TRUE(writeFileBytes(D + QStringLiteral("/bericht00.pdf"), "OLD"));
        const QString PwFile = Out.filePath(QStringLiteral("pw"));
        ASSERT_TRUE(writeFileBytes(PwFile, "Geheimnis\n"));
        // Shared by the killed run and the next one. The pattern must stay last, behind seven
        // other entries, because the next run takes mid(0, 7) and adds its own pattern.
        const QStringList Args{QStringLiteral("-s"),
                               Corpus->path(),
                               QStringLiteral("-d"),
                               D,
                               QStringLiteral("-j%1").arg(Jobs),
                               QStringLiteral("--password-file"),
                               PwFile,
                               QStringLiteral("bericht*.ps")};

        QProcess Cli;
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("TMPDIR"), Tmp);
        Cli.setProcessEnvironment(Env);
        Cli.start(cliProgram(), QStringList{QStringLiteral("-g"), Slow.path()} + Args);
        ASSERT_TRUE(Cli.waitForStarted());
        // The kill must come after this, when each job has a child with partial output; an earlier
        // one could find nothing to leave behind.
        const QList<QByteArray> ChildPids = Started.waitForLines(Jobs);
        ASSERT_EQ(ChildPids.size(), Jobs);
        // No core dump of a program that holds a password.
        EXPECT_TRUE(readFileBytes(QStringLiteral("/proc/%1/limits").arg(Cli.processId()))
                        .contains(QByteArray("Max core file size        0                    0")));
        ::kill(pid_t(Cli.processId()), SIGKILL);
        ASSERT_TRUE(Cli.waitForFinished(30000));

        // Polls for up to 10 seconds instead of checking once: the parent is gone, and the end of
        // its children is not tied to the moment when waitForFinished() returns.
        for (const QByteArray& Pid : ChildPids)
            EXPECT_TRUE(waitForProcessEnd(pid_t(Pid.toInt()), 10000))
                << "child " << Pid.constData() << " outlived the program";
        EXPECT_EQ(readFileBytes(D + QStringLiteral("/bericht00.pdf")), QByteArray("OLD"));
        const QStringList Left =
            QDir(D).entryList({QStringLiteral(".velmora-*")}, QDir::Dirs | QDir::Hidden);
        // One work folder per job is expected here. This also makes sure that the next run really
        // has something to clear.
        EXPECT_EQ(Left.size(), Jobs);
        EXPECT_TRUE(
            QDir(Tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

        // The next run in the same destination clears what the killed one left.
        const ProgramRun Next =
            runProgram(cliProgram(),
                       QStringList{QStringLiteral("-g"), QStringLiteral("/usr")} + Args.mid(0, 7) +
                           QStringList{QStringLiteral("bericht00.ps")},
                       [&] {
                           // Uses the same TMPDIR as the killed run; the destination is the same
                           // too, through Args.
                           ProgramOptions O;
                           O.env = Env;
                           return O;
                       }());
        EXPECT_EQ(Next.exitCode, 0) << Next.err.constData();
        // With three jobs there were three folders, while this run converts one file. All must be
        // gone, so the clearing is not limited to a folder that the run needs itself.
        EXPECT_EQ(QDir(D).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("bericht00.pdf")});
        // Also proves that OLD was replaced: qpdf can't read that text as a PDF, and the result
        // would then begin with "unencrypted or unreadable".
        EXPECT_TRUE(encryption(D + QStringLiteral("/bericht00.pdf"), QStringLiteral("Geheimnis"))
                        .startsWith(u"R=3"));
    }
}

} // namespace
