// A batch spread over two "machines" with GNU parallel, exactly as the
// README's recipes do it: both machines are host names of one sshd of the
// test's own on 127.0.0.1 (support/LocalSshd), with two and one job slots.
// With file transfer every PostScript file travels to its job's temporary
// folder and its PDF comes back beside the source; with a shared folder the
// jobs read and write the same folder. The returned PDFs are checked with
// qpdf and pdfinfo, and the JSON lines of all jobs are joined by
// scripts/velmora-join-reports into one summary. Each batch is then resumed
// with GNU parallel's --resume-failed once its broken file is mended: only
// the failed job runs again, and the join of both reports counts every file
// once, with its later record.
#include "support/CliRunner.h"
#include "support/LocalSshd.h"
#include "support/PsCorpus.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>
#include <memory>

using namespace velmora::test;

namespace {

// The README's recipe with file transfer, run in the folder of the files.
const char* const TransferRecipe = R"(export RSYNC_OLD_ARGS=1
find . -name '*.ps' -print0 | sort -z |
  parallel -0 --will-cite --sshlogin 2/velmora-a,1/velmora-b --workdir ... \
    --transferfile {} --return {.}.pdf --cleanup --joblog velmora-jobs.log \
    "printf '%s\0' {} | velmora-cli --report json --quiet -0 --files-from -" \
    > velmora-report.jsonl
echo "parallel: $?" >&2
velmora-join-reports velmora-report.jsonl
)";

// The README's recipe for a folder that every machine sees at the same path
// (/srv/velmora, replaced by the test's folder).
const char* const SharedRecipe = R"(find /srv/velmora/ps -name '*.ps' -print0 | sort -z |
  parallel -0 --will-cite --sshlogin 2/velmora-a,1/velmora-b -n 2 --joblog velmora-jobs.log \
    "printf '%s\0' {} | velmora-cli --report json --quiet -0 --files-from - -d /srv/velmora/pdf" \
    > velmora-report.jsonl
echo "parallel: $?" >&2
velmora-join-reports velmora-report.jsonl
)";

// The README's resumed runs: the same input and command with the same job
// log, so that GNU parallel runs again only the jobs that failed; their
// report goes to a second file, and the join takes both, the later record
// of a file winning.
const char* const TransferResume = R"(export RSYNC_OLD_ARGS=1
find . -name '*.ps' -print0 | sort -z |
  parallel -0 --will-cite --sshlogin 2/velmora-a,1/velmora-b --workdir ... \
    --transferfile {} --return {.}.pdf --cleanup --joblog velmora-jobs.log --resume-failed \
    "printf '%s\0' {} | velmora-cli --report json --quiet -0 --files-from -" \
    > velmora-report-2.jsonl
echo "parallel: $?" >&2
velmora-join-reports velmora-report.jsonl velmora-report-2.jsonl
)";

const char* const SharedResume = R"(find /srv/velmora/ps -name '*.ps' -print0 | sort -z |
  parallel -0 --will-cite --sshlogin 2/velmora-a,1/velmora-b -n 2 --joblog velmora-jobs.log \
    --resume-failed \
    "printf '%s\0' {} | velmora-cli --report json --quiet -0 --files-from - -d /srv/velmora/pdf" \
    > velmora-report-2.jsonl
echo "parallel: $?" >&2
velmora-join-reports velmora-report.jsonl velmora-report-2.jsonl
)";

struct Document {
    QString name; // relative to the folder of the batch
    int pages;    // 0: not PostScript, must fail
};

// Names with a blank, a quote, brackets, umlauts, a hidden file, a
// subfolder, and one file Ghostscript cannot convert.
const std::vector<Document> Documents{
    {QStringLiteral("eins.ps"), 1},        {QStringLiteral("mit Leerzeichen.ps"), 2},
    {QStringLiteral("quote's (1).ps"), 3}, {QStringLiteral("Größe ÄÖÜ.ps"), 1},
    {QStringLiteral(".versteckt.ps"), 2},  {QStringLiteral("Unterordner/zwei Seiten.ps"), 2},
    {QStringLiteral("kaputt.ps"), 0},
};

QString scriptsDir() {
    return QStringLiteral(VELMORA_SOURCE_DIR "/scripts");
}

QString shellQuoted(const QString& Text) {
    return u'\'' + QString(Text).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

class CliParallel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ensureCoreApplication();
        Skip = new QString(whyNot());
        if (!Skip->isEmpty())
            return;
        Sshd = new LocalSshd({QStringLiteral("velmora-a"), QStringLiteral("velmora-b")});
        // The "remote" velmora-cli is the one of this build, found on the PATH.
        Sshd->start(binDir() + QStringLiteral(":/usr/local/bin:/usr/bin:/bin"), *Skip);
    }
    static void TearDownTestSuite() {
        delete Sshd;
        delete Skip;
    }

    void SetUp() override {
        if (!Skip->isEmpty())
            GTEST_SKIP() << Skip->toStdString();
    }

    static QString whyNot() {
        // GNU parallel and the ssh client write below ~: only in the build
        // tree, as CTest sets HOME.
        if (!QDir::homePath().startsWith(QStringLiteral(VELMORA_BINARY_DIR "/")))
            return QStringLiteral("HOME is not inside the build tree; run this test through ctest");
        for (const char* Tool :
             {"parallel", "rsync", "ssh", "ssh-keygen", "groff", "qpdf", "pdfinfo"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(Tool)).isEmpty())
                return QStringLiteral(
                           "%1 is not installed (scripts/velmora-setup test installs it)")
                    .arg(QString::fromLatin1(Tool));
        const ProgramRun Help = runProgram(cliProgram(), {QStringLiteral("--help")});
        for (const char* Option : {"--files-from", "--report", "--quiet"})
            if (!Help.out.contains(Option))
                return QStringLiteral("this velmora-cli has no %1, which the recipes need")
                    .arg(QString::fromLatin1(Option));
        return {};
    }

    // Writes the documents below Dir (made by groff: the pages asked for,
    // each saying which document it belongs to).
    static void writeDocuments(const QString& Dir) {
        for (std::size_t I = 0; I < Documents.size(); ++I) {
            const Document& Doc = Documents[I];
            ASSERT_TRUE(QDir().mkpath(QFileInfo(Dir + u'/' + Doc.name).path()));
            QByteArray Ps = "%!PS\nthis is not postscript (\n";
            if (Doc.pages > 0) {
                QByteArray Roff;
                for (int P = 1; P <= Doc.pages; ++P)
                    Roff += ".PP\nDokument " + QByteArray::number(I) + " Seite " +
                            QByteArray::number(P) + "\n" + (P < Doc.pages ? ".bp\n" : "");
                Ps = groff(Roff);
            }
            ASSERT_TRUE(writeFileBytes(Dir + u'/' + Doc.name, Ps)) << Doc.name.toStdString();
        }
    }

    // The PDF's name: the source's with ".pdf" for ".ps".
    static QString pdfName(const Document& Doc) {
        return QFileInfo(Doc.name).fileName().chopped(3) + ".pdf";
    }

    // The recipe run with bash in WorkDir; the local side finds the join
    // script on its PATH and reaches the "machines" through the test's ssh
    // client configuration.
    static ProgramRun runRecipe(const QString& Recipe, const QString& WorkDir) {
        ProgramOptions Options;
        Options.workDir = WorkDir;
        Options.env.insert(QStringLiteral("PATH"),
                           scriptsDir() + u':' + Options.env.value(QStringLiteral("PATH")));
        Options.env.insert(QStringLiteral("PARALLEL_SSH"), Sshd->sshCommand());
        return runProgram(QStringLiteral("bash"), {QStringLiteral("-c"), Recipe}, Options);
    }

    // Every PDF is whole (qpdf --check), has its pages and says whose it is;
    // the file that is no PostScript has none.
    static void expectPdfs(const QString& PdfDir, bool BesideSource) {
        for (std::size_t I = 0; I < Documents.size(); ++I) {
            const Document& Doc = Documents[I];
            const QString Pdf = PdfDir + u'/' +
                                (BesideSource ? QFileInfo(Doc.name).path() + u'/' : QString()) +
                                pdfName(Doc);
            if (Doc.pages == 0) {
                EXPECT_FALSE(QFileInfo::exists(Pdf)) << Pdf.toStdString();
                continue;
            }
            const ProgramRun Check =
                runProgram(QStringLiteral("qpdf"), {QStringLiteral("--check"), Pdf});
            EXPECT_EQ(Check.exitCode, 0) << Pdf.toStdString() << "\n" << Check.out.toStdString();
            const QString Described = describePdf(Pdf, QString());
            EXPECT_TRUE(Described.contains(QStringLiteral("Pages: %1").arg(Doc.pages)))
                << Pdf.toStdString() << "\n"
                << Described.toStdString();
            EXPECT_TRUE(Described.contains(QStringLiteral("Dokument %1 Seite").arg(I)))
                << Described.toStdString();
        }
    }

    // The joined report: one "file" line per document (in any order: the
    // jobs finish as they finish), each with its PDF made below TargetsIn,
    // and the summary last.
    static void expectJoinedReport(const ProgramRun& Run, const QString& TargetsIn,
                                   bool Resumed = false) {
        const QStringList Lines = Run.outLines();
        ASSERT_EQ(Lines.size(), qsizetype(Documents.size() + 1)) << Run.out.toStdString();
        std::map<QString, QString> Results;
        for (qsizetype I = 0; I + 1 < Lines.size(); ++I) {
            const QJsonObject Line = QJsonDocument::fromJson(Lines[I].toUtf8()).object();
            EXPECT_EQ(Line.value(QStringLiteral("type")).toString(), QStringLiteral("file"))
                << Lines[I].toStdString();
            EXPECT_TRUE(Line.value(QStringLiteral("target")).toString().startsWith(TargetsIn))
                << Lines[I].toStdString();
            Results[QFileInfo(Line.value(QStringLiteral("source")).toString()).fileName()] =
                Line.value(QStringLiteral("result")).toString();
        }
        for (const Document& Doc : Documents)
            EXPECT_EQ(Results[QFileInfo(Doc.name).fileName()], Doc.pages > 0 || Resumed
                                                                   ? QStringLiteral("converted")
                                                                   : QStringLiteral("failed"))
                << Doc.name.toStdString();
        if (Resumed) {
            EXPECT_EQ(Lines.back(), QStringLiteral(R"({"type":"summary","matched":7,)"
                                                   R"("converted":7,"failed":0,"exit":0})"));
            EXPECT_EQ(Run.exitCode, 0) << Run.err.toStdString();
            return;
        }
        EXPECT_EQ(
            Lines.back(),
            QStringLiteral(R"({"type":"summary","matched":7,"converted":6,"failed":1,"exit":1})"));
        EXPECT_EQ(Run.exitCode, 1) << Run.err.toStdString();
    }

    // Makes the broken file one Ghostscript converts, runs the resumed
    // recipe, and checks that it converted the failed job's files alone
    // (JobFiles of them) and that the join of both reports counts each file
    // once, with the later record.
    static void expectResumedRun(const QString& Recipe, const QString& WorkDir,
                                 const QString& SourceDir, const QString& TargetsIn,
                                 const QString& Pdf, int JobFiles) {
        ASSERT_TRUE(writeFileBytes(SourceDir + QStringLiteral("/kaputt.ps"),
                                   groff(".PP\nDokument repariert\n")));
        const QString JobLog = WorkDir + QStringLiteral("/velmora-jobs.log");
        const qsizetype JobsBefore = readFileBytes(JobLog).count('\n');
        const ProgramRun Run = runRecipe(Recipe, WorkDir);
        EXPECT_TRUE(Run.err.contains("parallel: 0\n")) << Run.err.toStdString();
        expectJoinedReport(Run, TargetsIn, true);
        // The resumed run's own report: the failed job's files, the broken
        // one now converted; GNU parallel logged that one job more.
        const QList<QByteArray> Again =
            readFileBytes(WorkDir + QStringLiteral("/velmora-report-2.jsonl"))
                .trimmed()
                .split('\n');
        ASSERT_EQ(Again.size(), JobFiles + 1) << Again.join('\n').toStdString();
        bool Repaired = false;
        for (const QByteArray& Line : Again.mid(0, JobFiles)) {
            const QJsonObject Record = QJsonDocument::fromJson(Line).object();
            Repaired = Repaired || (Record.value(QStringLiteral("source"))
                                        .toString()
                                        .endsWith(QStringLiteral("/kaputt.ps")) &&
                                    Record.value(QStringLiteral("result")).toString() ==
                                        QStringLiteral("converted"));
        }
        EXPECT_TRUE(Repaired) << Again.join('\n').toStdString();
        const QByteArray Log = readFileBytes(JobLog);
        EXPECT_EQ(Log.count('\n'), JobsBefore + 1) << Log.toStdString();
        EXPECT_TRUE(Log.trimmed().split('\n').last().contains("kaputt.ps")) << Log.toStdString();
        const ProgramRun Check =
            runProgram(QStringLiteral("qpdf"), {QStringLiteral("--check"), Pdf});
        EXPECT_EQ(Check.exitCode, 0) << Check.out.toStdString();
        EXPECT_TRUE(describePdf(Pdf, QString()).contains(QStringLiteral("Dokument repariert")));
    }

    // Both machines took jobs: the job log names each.
    static void expectBothHosts(const QString& JobLog) {
        const QByteArray Log = readFileBytes(JobLog);
        EXPECT_TRUE(Log.contains("\tvelmora-a\t")) << Log.toStdString();
        EXPECT_TRUE(Log.contains("\tvelmora-b\t")) << Log.toStdString();
    }

    static LocalSshd* Sshd;
    static QString* Skip;
};

LocalSshd* CliParallel::Sshd = nullptr;
QString* CliParallel::Skip = nullptr;

TEST_F(CliParallel, TransferredFilesComeBackAsPdfsAndTheJobsJoinIntoOneSummary) {
    QTemporaryDir Spool;
    ASSERT_TRUE(Spool.isValid());
    writeDocuments(Spool.path());

    const ProgramRun Run = runRecipe(QString::fromUtf8(TransferRecipe), Spool.path());
    // GNU parallel counts the failed jobs: the one with the broken file.
    EXPECT_TRUE(Run.err.contains("parallel: 1\n"))
        << Run.err.toStdString() << Sshd->log().toStdString();
    // Each file was converted in its job's folder on a "machine", not here.
    expectJoinedReport(Run, Sshd->sessionHome() + QStringLiteral("/.parallel/tmp/"));
    expectPdfs(Spool.path(), true);
    expectBothHosts(Spool.filePath(QStringLiteral("velmora-jobs.log")));

    // Resumed once the broken file is mended: only its job runs again.
    expectResumedRun(QString::fromUtf8(TransferResume), Spool.path(), Spool.path(),
                     Sshd->sessionHome() + QStringLiteral("/.parallel/tmp/"),
                     Spool.filePath(QStringLiteral("kaputt.pdf")), 1);

    // --cleanup left nothing of the batch on the "machines".
    QDirIterator Left(Sshd->remoteHome(), QDir::Files | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    QStringList Files;
    while (Left.hasNext())
        Files << Left.next();
    EXPECT_TRUE(Files.isEmpty()) << Files.join(u'\n').toStdString();
}

TEST_F(CliParallel, SharedFolderNeedsNoTransfer) {
    QTemporaryDir Share;
    ASSERT_TRUE(Share.isValid());
    writeDocuments(Share.filePath(QStringLiteral("ps")));
    ASSERT_TRUE(QDir().mkpath(Share.filePath(QStringLiteral("pdf"))));
    // A subfolder's PDF goes to the one destination folder as well.
    const QString Recipe = QString::fromUtf8(SharedRecipe)
                               .replace(QStringLiteral("/srv/velmora"), shellQuoted(Share.path()));

    const ProgramRun Run = runRecipe(Recipe, Share.path());
    EXPECT_TRUE(Run.err.contains("parallel: 1\n")) << Run.err.toStdString();
    expectJoinedReport(Run, Share.filePath(QStringLiteral("pdf/")));
    expectPdfs(Share.filePath(QStringLiteral("pdf")), false);
    expectBothHosts(Share.filePath(QStringLiteral("velmora-jobs.log")));

    // Resumed: the one job of two files that held the broken one runs again.
    const QString Resume = QString::fromUtf8(SharedResume)
                               .replace(QStringLiteral("/srv/velmora"), shellQuoted(Share.path()));
    expectResumedRun(Resume, Share.path(), Share.filePath(QStringLiteral("ps")),
                     Share.filePath(QStringLiteral("pdf/")),
                     Share.filePath(QStringLiteral("pdf/kaputt.pdf")), 2);
}

// The join script on its own: file names that look like report text, blanks
// between the tokens, and the statuses it passes on.
TEST(JoinReports, SumsTheFileLinesAndPassesOnWhatEndedARun) {
    ensureCoreApplication();
    const QString Script = scriptsDir() + QStringLiteral("/velmora-join-reports");
    const QByteArray Tricky =
        R"({"type":"file","source":"a \"type\":\"summary\",\"exit\":0}.ps","target":"a.pdf","result":"converted","pages":1,"bytes":9,"seconds":0.1,"error":null,"output":null})";
    const QByteArray Spaced =
        R"({ "type" : "file", "source" : "b\\.ps", "target" : "b.pdf", "result" : "failed", "pages" : null, "bytes" : null, "seconds" : 2e-3, "error" : "kaputt {x}", "output" : "\u00e4\t\ud83d\ude00" })";
    const QByteArray Summary0 = R"({"type":"summary","matched":0,"converted":0,"failed":0,"exit":)";
    struct Case {
        QByteArray input;
        QByteArray out;
        int exit;
    };
    const std::vector<Case> Cases{
        {Tricky +
             "\n{\"type\":\"summary\",\"matched\":1,\"converted\":1,\"failed\":0,\"exit\":0}\n" +
             Spaced +
             "\r\n\n{\"type\":\"summary\",\"matched\":1,\"converted\":0,\"failed\":1,\"exit\":1}\n",
         Tricky + "\n" + Spaced +
             "\n{\"type\":\"summary\",\"matched\":2,\"converted\":1,\"failed\":1,\"exit\":1}\n",
         1},
        {Tricky + "\n" + Summary0 + "3}\n" + Summary0 + "130}\n" + Summary0 + "2}\n",
         Tricky +
             "\n{\"type\":\"summary\",\"matched\":1,\"converted\":1,\"failed\":0,\"exit\":130}\n",
         130},
        {Summary0 + "4}\n", Summary0 + "4}\n", 4},
        {"", Summary0 + "4}\n", 4},
    };
    for (const Case& C : Cases) {
        ProgramOptions Options;
        Options.input = C.input;
        const ProgramRun Run = runProgram(QStringLiteral("sh"), {Script}, Options);
        EXPECT_EQ(Run.out, C.out) << C.input.toStdString();
        EXPECT_EQ(Run.exitCode, C.exit) << C.input.toStdString() << Run.err.toStdString();
        EXPECT_TRUE(Run.err.isEmpty()) << Run.err.toStdString();
    }
}

// A report that lost or garbled a line must not join into a summary that
// looks whole: each damage is named with its file and line, nothing at all
// goes to standard output, and the status is 2.
TEST(JoinReports, DamagedReportsGiveNoSummary) {
    ensureCoreApplication();
    const QString Script = scriptsDir() + QStringLiteral("/velmora-join-reports");
    const QByteArray Ok =
        R"({"type":"file","source":"/a/eins.ps","target":"/a/eins.pdf","result":"converted","pages":1,"bytes":900,"seconds":0.1,"error":null,"output":null})";
    const QByteArray Failed =
        R"({"type":"file","source":"/a/zwei.ps","target":"/a/zwei.pdf","result":"failed","pages":null,"bytes":null,"seconds":0.2,"error":"Datei: /a/zwei.ps konnte nicht in PDF konvertiert werden!","output":"Error: /undefined"})";
    const QByteArray End = R"({"type":"summary","matched":2,"converted":1,"failed":1,"exit":1})";
    const auto with = [&](const QByteArray& From, const QByteArray& To) {
        return QByteArray(Failed).replace(From, To);
    };
    struct Case {
        const char* name;
        QByteArray input;
        QByteArray err; // a part of standard error
    };
    const std::vector<Case> Cases{
        {"failed line cut off in transfer", Ok + "\n" + Failed.left(60) + "\n" + End + "\n",
         "-, line 2: the record breaks off"},
        {"last line cut off", Ok + "\n" + Failed.left(Failed.indexOf("\"error\"") + 12),
         "-, line 2: the record breaks off"},
        {"cut between the tokens",
         Ok + "\n" + Failed.left(Failed.indexOf(",\"seconds\"") + 1) + "\n",
         "-, line 2: the record breaks off"},
        {"escape \\q", Ok + "\n" + with("/undefined", "\\q") + "\n",
         "-, line 2: an invalid escape \\q"},
        {"escape \\u12", Ok + "\n" + with("/undefined\"", "\\u12\"") + "\n",
         "-, line 2: an invalid escape \\u12"},
        {"half a surrogate pair", with("Error", "\\ud83d") + "\n", "-, line 1: half a character"},
        {"byte order mark", "\xEF\xBB\xBF" + Failed + "\n" + Ok + "\n",
         "-, line 1: a byte order mark"},
        {"byte that is not UTF-8", with("Error", "\xFF") + "\n",
         "-, line 1: a byte that is not UTF-8"},
        {"raw control character", with("Error", "\t") + "\n", "-, line 1: a control character"},
        {"record without its target", Ok + "\n" + with(R"("target":"/a/zwei.pdf",)", "") + "\n",
         "-, line 2: the record has no \"target\""},
        {"failed file with pages", with(R"("pages":null)", R"("pages":3)") + "\n",
         "a failed file with pages"},
        {"result given twice",
         with(R"("result":"failed")", R"("result":"failed","result":"converted")") + "\n",
         "the key \"result\" twice"},
        {"unknown result", with(R"("failed")", R"("skipped")") + "\n", "a result other than"},
        {"unknown key", with(R"("output")", R"("comment":1,"output")") + "\n",
         "the key \"comment\""},
        {"nested value", with(R"("Error: /undefined")", R"(["Error"])") + "\n",
         "a value that no report record has"},
        {"two lines run together", Ok + Failed + "\n", "-, line 1: text after the object"},
        {"not a record", "Datei: /a/eins.ps\n" + Ok + "\n", "-, line 1: no JSON object"},
        {"neither file nor summary",
         R"({"type":"fil","source":"x"})"
         "\n",
         "neither a file nor a summary"},
        {"summary that does not add up",
         Ok + "\n" + QByteArray(End).replace("\"failed\":1", "\"failed\":0") + "\n",
         "do not add up"},
        {"summary without its counts", Ok + "\n" + R"({"type":"summary","exit":0})" + "\n",
         "the record has no"},
        {"two records of one source", Ok + "\n" + Failed + "\n" + Ok + "\n",
         "-, line 3: a second record of the same source (the first is line 1)"},
    };
    for (const Case& C : Cases) {
        ProgramOptions Options;
        Options.input = C.input;
        const ProgramRun Run = runProgram(QStringLiteral("sh"), {Script}, Options);
        EXPECT_EQ(Run.exitCode, 2) << C.name << ": " << Run.out.toStdString();
        EXPECT_TRUE(Run.out.isEmpty()) << C.name << ": " << Run.out.toStdString();
        EXPECT_TRUE(Run.err.contains(C.err)) << C.name << ": " << Run.err.toStdString();
        EXPECT_TRUE(Run.err.contains("no summary written")) << C.name;
    }
}

// A resumed batch: the report given later replaces the records of its
// sources; a report that is not there is no report without failures.
TEST(JoinReports, ALaterReportReplacesTheRecordsOfItsSources) {
    ensureCoreApplication();
    QTemporaryDir Dir;
    const QString Script = scriptsDir() + QStringLiteral("/velmora-join-reports");
    const QByteArray Eins =
        R"({"type":"file","source":"/a/eins.ps","target":"/a/eins.pdf","result":"converted","pages":1,"bytes":900,"seconds":0.1,"error":null,"output":null})";
    const QByteArray ZweiFailed =
        R"({"type":"file","source":"/a/zwei.ps","target":"/a/zwei.pdf","result":"failed","pages":null,"bytes":null,"seconds":0.2,"error":"Datei: /a/zwei.ps konnte nicht in PDF konvertiert werden!","output":null})";
    const QByteArray ZweiDone =
        R"({"type":"file","source":"/a/zwei.ps","target":"/a/zwei.pdf","result":"converted","pages":2,"bytes":1800,"seconds":0.3,"error":null,"output":null})";
    const QString First = Dir.filePath(QStringLiteral("erster.jsonl"));
    const QString Second = Dir.filePath(QStringLiteral("zweiter.jsonl"));
    ASSERT_TRUE(writeFileBytes(First, Eins + "\n" + ZweiFailed + "\n"));
    ASSERT_TRUE(writeFileBytes(Second, ZweiDone + "\n"));
    const ProgramRun Run = runProgram(QStringLiteral("sh"), {Script, First, Second});
    EXPECT_EQ(
        Run.out,
        Eins + "\n" + ZweiDone +
            "\n{\"type\":\"summary\",\"matched\":2,\"converted\":2,\"failed\":0,\"exit\":0}\n");
    EXPECT_EQ(Run.exitCode, 0) << Run.err.toStdString();
    // The other way round the failure stands.
    const ProgramRun Back = runProgram(QStringLiteral("sh"), {Script, Second, First});
    EXPECT_EQ(Back.exitCode, 1);
    EXPECT_TRUE(Back.out.endsWith("\"matched\":2,\"converted\":1,\"failed\":1,\"exit\":1}\n"))
        << Back.out.toStdString();
    // Damage is told by the file's name.
    ASSERT_TRUE(writeFileBytes(Second, ZweiDone.left(40) + "\n"));
    const ProgramRun Cut = runProgram(QStringLiteral("sh"), {Script, First, Second});
    EXPECT_EQ(Cut.exitCode, 2);
    EXPECT_TRUE(Cut.err.contains(Second.toUtf8() + ", line 1:")) << Cut.err.toStdString();
    const ProgramRun Missing = runProgram(
        QStringLiteral("sh"), {Script, First, Dir.filePath(QStringLiteral("fehlt.jsonl"))});
    EXPECT_EQ(Missing.exitCode, 2);
    EXPECT_TRUE(Missing.out.isEmpty()) << Missing.out.toStdString();
}

} // namespace
