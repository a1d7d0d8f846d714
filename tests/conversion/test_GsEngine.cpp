// The resident engine against the one-child-per-file engine, with the real
// Ghostscript: the same PDFs, texts and verdicts for ordinary, awkward and
// hostile files, with and without a password; a PDF that does not depend on
// what ran before it; and the faults of a resident worker (killed, silent,
// a forged end marker, a job that reads the worker's input, a stop).
#include "conversion/GsEngine.h"
#include "conversion/GsProcess.h"

#include "common/NativePath.h"
#include "support/CliRunner.h"
#include "support/FakeGs.h"
#include "support/HostileCorpus.h"
#include "support/PsCorpus.h"
#include "support/Secrets.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

using namespace velmora::test;

namespace {

// Children of this process, by their pids.
QList<pid_t> children() {
    QList<pid_t> Pids;
    QDir Tasks(QStringLiteral("/proc/self/task"));
    for (const QString& Task : Tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile F(Tasks.filePath(Task + QStringLiteral("/children")));
        if (F.open(QIODevice::ReadOnly))
            for (const QByteArray& Pid : F.readAll().split(' '))
                if (Pid.toInt() > 0)
                    Pids << pid_t(Pid.toInt());
    }
    return Pids;
}

// Whether a child of this process is in the middle of a job: it holds the
// PDF it writes open (between jobs a worker writes to another file).
bool childInAJob() {
    for (pid_t Pid : children()) {
        const QString Fds = QStringLiteral("/proc/%1/fd").arg(Pid);
        for (const QString& Fd : QDir(Fds).entryList(QDir::System | QDir::Files))
            if (QFile::symLinkTarget(Fds + u'/' + Fd).endsWith(QStringLiteral("/out.pdf")))
                return true;
    }
    return false;
}

// Runs Action from the event loop of a conversion once a child is in a job,
// looking every 10 ms for as long as the returned timer lives.
std::unique_ptr<QTimer> onceInAJob(std::function<void()> Action) {
    auto Look = std::make_unique<QTimer>();
    Look->setInterval(10);
    QObject::connect(Look.get(), &QTimer::timeout, [Timer = Look.get(), Action] {
        if (childInAJob()) {
            Timer->stop();
            Action();
        }
    });
    Look->start();
    return Look;
}

class GsEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureCoreApplication(); }
    void SetUp() override {
        // Outside TMPDIR: Ghostscript writes below its temporary folder
        // without a permit, which would hide a missing one.
        Base = std::make_unique<QTemporaryDir>(QStringLiteral(VELMORA_BINARY_DIR "/engine-XXXXXX"));
        ASSERT_TRUE(Base->isValid());
        Src = Base->filePath(QStringLiteral("src"));
        ASSERT_TRUE(QDir().mkpath(Src));
        for (const CorpusFile& F : corpus()) {
            ASSERT_TRUE(writeFileBytes(Src + u'/' + DecodePath(F.name), F.content))
                << F.name.constData();
            Names << DecodePath(F.name);
        }
        // An error after the page has marks: the PDF would hold them, and
        // only the error's report tells that the file failed.
        ASSERT_TRUE(writeFileBytes(Src + QStringLiteral("/fehler-nach-text.ps"),
                                   "%!PS\n/Helvetica findfont 20 scalefont setfont 72 700 moveto "
                                   "(vor dem Fehler) show\ngibtsnicht showpage\n"));
        Names << QStringLiteral("fehler-nach-text.ps");
    }
    void TearDown() override { TGsProcess::ResetCancel(); }

    QString dest(const QString& Name) {
        const QString D = Base->filePath(Name);
        QDir().mkpath(D);
        return D;
    }
    TGsJob job(const QString& Name, const QString& Dest, const QString& Password = QString(),
               qint64 LimitMs = 60000) const {
        return TGsJob{QStringLiteral("/usr"),
                      Src + u'/' + Name,
                      Dest,
                      QStringLiteral("printer"),
                      QStringLiteral("128"),
                      SecretOf(Password),
                      -1856,
                      false,
                      false,
                      LimitMs};
    }
    static QString pdfOf(const QString& Dest, const QString& Name) {
        return Dest + u'/' + Name.left(Name.lastIndexOf(u'.')) + QStringLiteral(".pdf");
    }
    // No private folder or temporary file left in Dest.
    static QStringList litter(const QString& Dest) {
        QStringList Left;
        for (const QString& E :
             QDir(Dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            if (!E.endsWith(QStringLiteral(".pdf")))
                Left << E;
        return Left;
    }

    std::unique_ptr<QTemporaryDir> Base;
    QString Src;
    QStringList Names;
};

// Both ways of feeding the resident engine, each without and with a
// password: file by file, and as the command line's pool does, where the
// engine takes the next file when Ghostscript ends one and runs it while the
// first one's PDF is put in place. Each way is a case of its own, so that
// the four spread over the cores.
struct TFeeding {
    bool Ahead;
    bool WithPassword;
};

class GsEngineFeeding : public GsEngine, public ::testing::WithParamInterface<TFeeding> {};

TEST_P(GsEngineFeeding, ResidentGivesWhatOneChildPerFileGives) {
    const bool Ahead = GetParam().Ahead;
    const QString Password = GetParam().WithPassword ? QStringLiteral("Geheim") : QString();
    const QString Tag = Password + (Ahead ? QStringLiteral("-ahead") : QString());
    const QString P = dest(QStringLiteral("process") + Tag);
    const QString R = dest(QStringLiteral("resident") + Tag);
    RecordingReport ProcessReport, ResidentReport;
    TProcessEngine Process(ProcessReport);
    auto Resident = std::make_unique<TResidentEngine>(ResidentReport);
    qsizetype I = 0; // the file being converted
    int TakenAhead = 0;
    if (Ahead)
        Resident->SetNextJob([&](TGsJob& Job) {
            if (I + 1 >= Names.size())
                return false;
            Job = job(Names[I + 1], R, Password);
            ++TakenAhead;
            return true;
        });
    for (I = 0; I < Names.size(); ++I) {
        const QString& Name = Names[I];
        SCOPED_TRACE(Name.toStdString());
        ProcessReport = RecordingReport();
        ResidentReport = RecordingReport();
        const bool ByProcess = Process.ConvertFile(job(Name, P, Password));
        const bool ByResident = Resident->ConvertFile(job(Name, R, Password));
        EXPECT_EQ(ByResident, ByProcess);
        EXPECT_EQ(ResidentReport.outputs, ProcessReport.outputs);
        QStringList Expected = ProcessReport.errors;
        Expected.replaceInStrings(P, R);
        EXPECT_EQ(ResidentReport.errors, Expected);
        EXPECT_EQ(describePdf(pdfOf(R, Name), Password), describePdf(pdfOf(P, Name), Password));
    }
    // The ordinary files were converted by the resident worker, the
    // hostile ones sent it away and went to one child each.
    EXPECT_GE(Resident->ResidentConversions(), 6);
    EXPECT_GE(Resident->Fallbacks(), 3);
    // Each ordinary file after an ordinary one ran while the one before was
    // put in place.
    if (Ahead) {
        EXPECT_GE(TakenAhead, 5);
        EXPECT_GE(Resident->BegunAhead(), 4);
    }
    Resident.reset();
    EXPECT_EQ(litter(R), QStringList());
    EXPECT_EQ(children(), QList<pid_t>());
}

INSTANTIATE_TEST_SUITE_P(Ways, GsEngineFeeding,
                         ::testing::Values(TFeeding{false, false}, TFeeding{false, true},
                                           TFeeding{true, false}, TFeeding{true, true}),
                         [](const ::testing::TestParamInfo<TFeeding>& Case) {
                             return std::string(Case.param.Ahead ? "NextFileTakenAhead"
                                                                 : "FileByFile") +
                                    (Case.param.WithPassword ? "WithPassword" : "");
                         });

// A worker starts only for as many files ahead as pay for its start; one
// that runs serves the files that are left, however few.
TEST_F(GsEngine, AWorkerStartsOnlyForFilesThatPayForIt) {
    struct Step {
        int ahead, workers, resident;
    };
    const Step Steps[] = {{2, 0, 0}, {1, 0, 0}, {3, 1, 1}, {2, 1, 2}, {1, 1, 3}};
    const QString R = dest(QStringLiteral("ahead"));
    RecordingReport Report;
    TResidentEngine Engine(Report);
    for (size_t I = 0; I < std::size(Steps); ++I) {
        SCOPED_TRACE(I);
        Engine.SetFilesAhead(Steps[I].ahead);
        EXPECT_TRUE(Engine.ConvertFile(job(QStringLiteral("doc%1.ps").arg(I % 3), R)));
        EXPECT_EQ(Engine.WorkersStarted(), Steps[I].workers);
        EXPECT_EQ(Engine.ResidentConversions(), Steps[I].resident);
    }
    EXPECT_EQ(Engine.Fallbacks(), 0);
}

// 199 files of the corpus, round after round, and then doc2.ps again: its
// PDF is the one a fresh engine makes of it. The 199 jobs are cut into
// shards of about 50, each through an engine of its own and each a case of
// its own, so that they spread over the cores; every shard goes through
// several rounds of the corpus, each of which retires its worker several
// times, and ends on another file before doc2.ps.
struct TJobShard {
    int First, End; // jobs First to End - 1 of the 199
};

class GsEngineHistory : public GsEngine, public ::testing::WithParamInterface<TJobShard> {};

TEST_P(GsEngineHistory, APdfDoesNotDependOnWhatRanBefore) {
    const QString First = dest(QStringLiteral("first"));
    const QString Later = dest(QStringLiteral("later"));
    RecordingReport Report;
    {
        TResidentEngine Fresh(Report);
        ASSERT_TRUE(Fresh.ConvertFile(job(QStringLiteral("doc2.ps"), First)));
    }
    auto Engine = std::make_unique<TResidentEngine>(Report);
    int Converted = 0;
    const int Jobs = GetParam().End - GetParam().First;
    for (int I = GetParam().First; I < GetParam().End; ++I)
        Converted += Engine->ConvertFile(job(Names[I % Names.size()], Later)) ? 1 : 0;
    ASSERT_TRUE(Engine->ConvertFile(job(QStringLiteral("doc2.ps"), Later)));
    EXPECT_GT(2 * Converted, Jobs) << Converted << " of " << Jobs;
    EXPECT_EQ(describePdf(pdfOf(Later, QStringLiteral("doc2.ps")), QString()),
              describePdf(pdfOf(First, QStringLiteral("doc2.ps")), QString()));
    // Within a few bytes: the object numbers (and with them the digits of
    // each reference) may differ from file to file, while a setting left over
    // from another job (resolution, compression, fonts) changes far more.
    const qint64 LaterSize = QFileInfo(pdfOf(Later, QStringLiteral("doc2.ps"))).size();
    const qint64 FirstSize = QFileInfo(pdfOf(First, QStringLiteral("doc2.ps"))).size();
    EXPECT_LE(std::abs(LaterSize - FirstSize), std::max<qint64>(64, FirstSize / 100))
        << LaterSize << " against " << FirstSize;
    // After each file that changed global memory (and after
    // MaxJobsPerWorker jobs), a fresh worker.
    EXPECT_GE(Engine->WorkersStarted(), 3);
    Engine.reset();
    EXPECT_EQ(litter(Later), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Shards, GsEngineHistory,
                         ::testing::Values(TJobShard{0, 50}, TJobShard{50, 100},
                                           TJobShard{100, 150}, TJobShard{150, 199}),
                         [](const ::testing::TestParamInfo<TJobShard>& Case) {
                             return "Jobs" + std::to_string(Case.param.First) + "To" +
                                    std::to_string(Case.param.End - 1);
                         });

// What Ghostscript's inkcov device reads from the first page: "C M Y K".
QString inkOf(const QString& Pdf) {
    const QString Out = QString::fromUtf8(runTool(
        QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("-"),
                               QStringLiteral("-sDEVICE=inkcov"), Pdf}));
    return Out.section(u'\n', 0, 0).section(QStringLiteral("CMYK"), 0, 0).simplified();
}

// Grey output and a paper size are switches a worker starts with: one job's
// never reaches the next job's PDF, whatever the order, and each PDF is the
// one a child of its own makes.
TEST_F(GsEngine, AJobsGreyAndPaperStayWithItsOwnPdf) {
    ASSERT_TRUE(writeFileBytes(Src + QStringLiteral("/farbe.ps"),
                               "%!PS\n1 0 0 setrgbcolor 100 100 200 200 rectfill\n"
                               "0 0 1 setrgbcolor 300 300 100 100 rectfill\nshowpage\n"));
    ASSERT_TRUE(writeFileBytes(Src + QStringLiteral("/gross.ps"),
                               "%!PS\n<< /PageSize [1000 1000] >> setpagedevice\n"
                               "/Helvetica findfont 20 scalefont setfont 0 0 1 setrgbcolor\n"
                               "850 960 moveto (ECKE) show showpage\n"));
    struct Step {
        const char* file;
        bool gray;
        const char* paper;
        const char* size; // pdfinfo's page size
    };
    const Step Steps[] = {
        {"farbe.ps", true, "a3", "842 x 1191 pts (A3)"},
        {"farbe.ps", false, "", "595 x 842 pts (A4)"},
        {"gross.ps", false, "letter", "612 x 792 pts (letter)"},
        {"gross.ps", false, "", "1000 x 1000 pts"},
        {"gross.ps", true, "", "1000 x 1000 pts"},
        {"farbe.ps", false, "a5", "420 x 595 pts (A5)"},
        {"gross.ps", false, "a5", "420 x 595 pts (A5)"}, // the same worker
    };
    RecordingReport Report;
    TProcessEngine Process(Report);
    TResidentEngine Resident(Report);
    const QString P = dest(QStringLiteral("process"));
    const QString R = dest(QStringLiteral("resident"));
    for (size_t I = 0; I < std::size(Steps); ++I) {
        const Step& S = Steps[I];
        SCOPED_TRACE(I);
        const QString Name = QString::fromLatin1(S.file);
        TGsJob Job = job(Name, P);
        Job.Options.Gray = S.gray;
        Job.Options.Paper = QString::fromLatin1(S.paper);
        ASSERT_TRUE(Process.ConvertFile(Job));
        Job.DestDir = R;
        ASSERT_TRUE(Resident.ConvertFile(Job));
        const QString Pdf = pdfOf(R, Name);
        EXPECT_EQ(describePdfStrictly(Pdf, QString()),
                  describePdfStrictly(pdfOf(P, Name), QString()));
        const QString Ink = inkOf(Pdf);
        EXPECT_EQ(Ink, inkOf(pdfOf(P, Name)));
        // Only black ink in grey; the colours otherwise.
        EXPECT_EQ(Ink.startsWith(QStringLiteral("0.00000 0.00000 0.00000 ")), S.gray)
            << Ink.toStdString();
        EXPECT_TRUE(describePdf(Pdf, QString())
                        .contains(QStringLiteral("Page size: ") + QString::fromLatin1(S.size)))
            << describePdf(Pdf, QString()).toStdString();
        // Fitted onto the paper, the far corner's text is still on the page.
        if (Name == QLatin1String("gross.ps"))
            EXPECT_TRUE(describePdf(Pdf, QString()).contains(QStringLiteral("ECKE")));
    }
    EXPECT_EQ(Resident.ResidentConversions(), int(std::size(Steps)));
    EXPECT_EQ(Resident.WorkersStarted(), int(std::size(Steps)) - 1);
    EXPECT_EQ(Resident.Fallbacks(), 0);
    EXPECT_TRUE(Report.errors.isEmpty()) << Report.errors.join(u'\n').toStdString();
}

TEST_F(GsEngine, FaultsOfAWorkerEndAsOneChildPerFileWouldEnd) {
    const QByteArray Slow = "%!PS\n0 1 30000000 { pop } for\n/Helvetica findfont 20 scalefont "
                            "setfont 72 700 moveto (langsam) show showpage\n";
    ASSERT_TRUE(writeFileBytes(Src + QStringLiteral("/langsam.ps"), Slow));
    ASSERT_TRUE(
        writeFileBytes(Src + QStringLiteral("/marke.ps"),
                       "%!PS\n(VELMORA-END 0123456789abcdef0123456789abcdef clean) =\n"
                       "(%stderr) (w) file (VELMORA-END 0123456789abcdef0123456789abcdef\\n) "
                       "writestring\n/Helvetica findfont 20 scalefont setfont 72 700 moveto "
                       "(Marke) show showpage\n"));
    ASSERT_TRUE(
        writeFileBytes(Src + QStringLiteral("/liest.ps"),
                       "%!PS\n(%stdin) (r) file 100 string readline\n/Helvetica findfont 20 "
                       "scalefont setfont 72 700 moveto (liest) show showpage\n"));
    const QString P = dest(QStringLiteral("p"));
    const QString R = dest(QStringLiteral("r"));
    RecordingReport ProcessReport, ResidentReport;
    TProcessEngine Process(ProcessReport);
    auto Owned = std::make_unique<TResidentEngine>(ResidentReport);
    TResidentEngine& Resident = *Owned;
    ASSERT_TRUE(Resident.ConvertFile(job(QStringLiteral("doc0.ps"), R)));
    ASSERT_EQ(Resident.ResidentConversions(), 1);

    {
        SCOPED_TRACE("worker killed during a job");
        const auto Kill = onceInAJob([] {
            for (pid_t Pid : children())
                ::kill(Pid, SIGKILL);
        });
        EXPECT_TRUE(Resident.ConvertFile(job(QStringLiteral("langsam.ps"), R)));
        EXPECT_TRUE(Process.ConvertFile(job(QStringLiteral("langsam.ps"), P)));
        EXPECT_EQ(describePdf(pdfOf(R, QStringLiteral("langsam.ps")), QString()),
                  describePdf(pdfOf(P, QStringLiteral("langsam.ps")), QString()));
    }
    {
        SCOPED_TRACE("worker killed between two files");
        ASSERT_TRUE(Resident.ConvertFile(job(QStringLiteral("doc2.ps"), R)));
        const QList<pid_t> Killed = children();
        for (pid_t Pid : Killed)
            ::kill(Pid, SIGKILL);
        // Dead before the next file comes, not merely signalled.
        for (pid_t Pid : Killed)
            ASSERT_TRUE(waitForProcessEnd(Pid)) << "worker " << Pid;
        // The next file goes to a fresh worker (or one child) and converts.
        EXPECT_TRUE(Resident.ConvertFile(job(QStringLiteral("doc3.ps"), R)));
        EXPECT_TRUE(Process.ConvertFile(job(QStringLiteral("doc3.ps"), P)));
        EXPECT_EQ(describePdf(pdfOf(R, QStringLiteral("doc3.ps")), QString()),
                  describePdf(pdfOf(P, QStringLiteral("doc3.ps")), QString()));
    }
    {
        SCOPED_TRACE("a forged end marker");
        ProcessReport = RecordingReport();
        ResidentReport = RecordingReport();
        EXPECT_EQ(Resident.ConvertFile(job(QStringLiteral("marke.ps"), R)),
                  Process.ConvertFile(job(QStringLiteral("marke.ps"), P)));
        EXPECT_EQ(ResidentReport.outputs, ProcessReport.outputs);
        EXPECT_EQ(describePdf(pdfOf(R, QStringLiteral("marke.ps")), QString()),
                  describePdf(pdfOf(P, QStringLiteral("marke.ps")), QString()));
    }
    {
        SCOPED_TRACE("a job that reads standard input gets its end, not the worker's jobs");
        ProcessReport = RecordingReport();
        ResidentReport = RecordingReport();
        EXPECT_TRUE(Resident.ConvertFile(job(QStringLiteral("liest.ps"), R, QString(), 4000)));
        EXPECT_TRUE(Process.ConvertFile(job(QStringLiteral("liest.ps"), P, QString(), 4000)));
        EXPECT_EQ(ResidentReport.outputs, ProcessReport.outputs);
        EXPECT_EQ(describePdf(pdfOf(R, QStringLiteral("liest.ps")), QString()),
                  describePdf(pdfOf(P, QStringLiteral("liest.ps")), QString()));
        EXPECT_TRUE(Resident.ConvertFile(job(QStringLiteral("doc1.ps"), R)));
    }
    {
        SCOPED_TRACE("a stop during a job");
        ResidentReport = RecordingReport();
        const auto Stop = onceInAJob([] { TGsProcess::RequestCancel(); });
        EXPECT_FALSE(
            Resident.ConvertFile(job(QStringLiteral("langsam.ps"), dest(QStringLiteral("s")))));
        EXPECT_TRUE(ResidentReport.errors.isEmpty());
        EXPECT_TRUE(ResidentReport.outputs.isEmpty());
        TGsProcess::ResetCancel();
        EXPECT_EQ(QDir(dest(QStringLiteral("s")))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
    }
    Owned.reset();
    EXPECT_EQ(children(), QList<pid_t>());
    EXPECT_EQ(litter(R), QStringList());
}

// The resident worker starts as one child per file does, with the PDF device
// and no password, whatever the key length: it never gets one, and a new
// password or key length keeps it.
TEST_F(GsEngine, ThePasswordIsInNoArgumentListAndNoFile) {
    const QString R = dest(QStringLiteral("pw"));
    ASSERT_TRUE(writeFileBytes(Src + QStringLiteral("/langsam.ps"),
                               "%!PS\n0 1 20000000 { pop } for\n/Helvetica findfont 20 scalefont "
                               "setfont 72 700 moveto (langsam) show showpage\n"));
    RecordingReport Report;
    TResidentEngine Resident(Report);
    for (const char* Bits : {"40", "128", "256"}) {
        SCOPED_TRACE(Bits);
        const QString Password = QStringLiteral("Streng7Geheim") + QLatin1String(Bits);
        // What the worker shows while it converts, looked at every 50 ms.
        QStringList CommandLines;
        QByteArrayList Environments;
        QTimer Look;
        QObject::connect(&Look, &QTimer::timeout, [&] {
            for (pid_t Pid : children()) {
                CommandLines << QString::fromUtf8(
                    readFileBytes(QStringLiteral("/proc/%1/cmdline").arg(Pid)).replace('\0', ' '));
                Environments << readFileBytes(QStringLiteral("/proc/%1/environ").arg(Pid));
            }
        });
        Look.start(50);
        TGsJob Job = job(QStringLiteral("langsam.ps"), R, Password);
        Job.KeyLength = QLatin1String(Bits);
        ASSERT_TRUE(Resident.ConvertFile(Job));
        Look.stop();
        ASSERT_FALSE(CommandLines.isEmpty());
        for (const QString& CommandLine : std::as_const(CommandLines)) {
            EXPECT_TRUE(CommandLine.contains(QStringLiteral(" -sDEVICE#pdfwrite ")));
            EXPECT_FALSE(CommandLine.contains(QStringLiteral("NODISPLAY")));
            EXPECT_FALSE(CommandLine.contains(Password));
        }
        for (const QByteArray& Environment : std::as_const(Environments))
            EXPECT_FALSE(Environment.contains(Password.toUtf8()));
        EXPECT_TRUE(describePdf(pdfOf(R, QStringLiteral("langsam.ps")), Password)
                        .contains(QLatin1String(Bits) == QLatin1String("256")
                                      ? QStringLiteral("R = 6")
                                      : QStringLiteral("R = 3")));
        // Nothing in the folder holds it either, the worker's own included.
        QDirIterator Files(R, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (Files.hasNext()) {
            const QString File = Files.next();
            EXPECT_FALSE(readFileBytes(File).contains(Password.toUtf8())) << File.toStdString();
        }
    }
    // One worker for all three: security is no part of its set-up.
    EXPECT_EQ(Resident.WorkersStarted(), 1);
    EXPECT_EQ(Resident.ResidentConversions(), 3);
}

} // namespace

// When a worker is replaced for what it kept: past a quarter of the budget
// at once, past the fixed bound only once its start has paid for itself.
TEST(GsEngineRetire, AWorkerIsReplacedForWhatItKeptOnceItsStartIsPaidFor) {
    constexpr qint64 MiB = qint64(1) << 20;
    constexpr qint64 Kept = TResidentEngine::MaxKeptBytes;
    constexpr qint64 Paid = 200 * TResidentEngine::PaybackFactor;
    struct Case {
        qint64 Kept, Budget, MaxKept, ServedMs;
        bool Spent;
    };
    const Case Cases[] = {
        {129 * MiB, 512 * MiB, Kept, 1, true},        // over a quarter of the budget
        {128 * MiB, 512 * MiB, Kept, 1, false},       // a quarter is still in
        {Kept + 1, 512 * MiB, Kept, Paid + 1, true},  // kept more, and paid for
        {Kept + 1, 512 * MiB, Kept, Paid, false},     // not yet paid for
        {Kept, 512 * MiB, Kept, 100 * Paid, false},   // kept no more than a fresh one
        {Kept + 1, 0, Kept, Paid + 1, true},          // no budget: the fixed bound still holds
        {1024 * MiB, 0, Kept, 1, false},              // no budget, not paid for
        {-MiB, 512 * MiB, Kept, 100 * Paid, false},   // gave memory back
        {100 * MiB, 512 * MiB, 0, 100 * Paid, false}, // no fixed bound
        {129 * MiB, 512 * MiB, 0, 1, true},           // the budget's rule still holds
    };
    for (const Case& C : Cases)
        EXPECT_EQ(TResidentEngine::WorkerSpent(C.Kept, C.Budget, C.MaxKept, 200, C.ServedMs),
                  C.Spent)
            << C.Kept << ' ' << C.Budget << ' ' << C.MaxKept << ' ' << C.ServedMs;
}
