// velmora-cli with the resident engine and with one Ghostscript per file,
// over the same awkward and hostile files with the real Ghostscript: the
// same PDFs, the same lines on both streams and the same exit status, with
// and without a password; and Ctrl+C during a resident run.
#include "common/NativePath.h"
#include "support/CliRunner.h"
#include "support/FakeGs.h"
#include "support/HostileCorpus.h"
#include "support/PsCorpus.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

using namespace velmora::test;

namespace {

// The names in a folder by their bytes.
QList<QByteArray> entries(const QString& Dir) {
    QList<QByteArray> Names;
    if (DIR* D = ::opendir(EncodePath(Dir).constData())) {
        while (const dirent* E = ::readdir(D))
            if (QByteArray(E->d_name) != "." && QByteArray(E->d_name) != "..")
                Names << E->d_name;
        ::closedir(D);
    }
    std::sort(Names.begin(), Names.end());
    return Names;
}

class CliEngines : public ::testing::Test {
protected:
    void SetUp() override {
        ensureCoreApplication();
        // Outside TMPDIR, where Ghostscript would write without a permit.
        Base = std::make_unique<QTemporaryDir>(
            QStringLiteral(VELMORA_BINARY_DIR "/cli-engines-XXXXXX"));
        ASSERT_TRUE(Base->isValid());
        Src = Base->filePath(QStringLiteral("src"));
        ASSERT_TRUE(QDir().mkpath(Src));
        for (const CorpusFile& F : corpus())
            ASSERT_TRUE(writeFileBytes(Src + u'/' + DecodePath(F.name), F.content));
        ASSERT_TRUE(writeFileBytes(Src + QStringLiteral("/endlos.ps"), "%!PS\n{ } loop\n"));
    }
    QString dest(const QString& Name) {
        const QString D = Base->filePath(Name);
        QDir().mkpath(D);
        return D;
    }

    std::unique_ptr<QTemporaryDir> Base;
    QString Src;
};

// Without and with a password, each a case of its own, so that the two
// spread over the cores.
class CliEnginesPassword : public CliEngines, public ::testing::WithParamInterface<bool> {};

TEST_P(CliEnginesPassword, BothEnginesGiveTheSameRun) {
    const QString Password = GetParam() ? QStringLiteral("Geheim") : QString();
    ProgramRun Runs[2];
    QString Dests[2];
    // Both runs side by side: each spends 3 seconds on the looping file.
    std::vector<std::function<void()>> Tasks;
    for (int E = 0; E < 2; ++E) {
        const QString Engine = E == 0 ? QStringLiteral("process") : QStringLiteral("resident");
        Dests[E] = dest(Engine + Password);
        ProgramOptions Options;
        QStringList Args{QStringLiteral("-g"),       QStringLiteral("/usr"),
                         QStringLiteral("-s"),       Src,
                         QStringLiteral("-d"),       Dests[E],
                         QStringLiteral("--engine"), Engine,
                         QStringLiteral("-j2"),      QStringLiteral("--timeout"),
                         QStringLiteral("3")};
        if (!Password.isEmpty()) {
            Options.env.insert(QStringLiteral("VELMORA_TEST_PW"), Password);
            Args << QStringLiteral("--password-env") << QStringLiteral("VELMORA_TEST_PW");
        }
        Args << QStringLiteral("*.ps") << QStringLiteral("*.eps");
        Tasks.push_back(
            [&Runs, E, Args, Options] { Runs[E] = runProgram(cliProgram(), Args, Options); });
    }
    runConcurrently(Tasks);
    EXPECT_EQ(Runs[1].exitCode, Runs[0].exitCode);
    EXPECT_EQ(Runs[0].exitCode, 1); // the broken, the looping and the talking files
    EXPECT_EQ(QString::fromUtf8(Runs[1].out).replace(Dests[1], Dests[0]),
              QString::fromUtf8(Runs[0].out));
    EXPECT_EQ(QString::fromUtf8(Runs[1].err).replace(Dests[1], Dests[0]),
              QString::fromUtf8(Runs[0].err));
    EXPECT_TRUE(Runs[0].err.contains("Zeitgrenze von 3 Sekunden")) << Runs[0].err.constData();
    const QList<QByteArray> Made = entries(Dests[0]);
    EXPECT_EQ(entries(Dests[1]), Made);
    EXPECT_GE(Made.size(), 8);
    for (const QByteArray& Pdf : Made) {
        SCOPED_TRACE(Pdf.constData());
        EXPECT_EQ(describePdf(Dests[1] + u'/' + DecodePath(Pdf), Password),
                  describePdf(Dests[0] + u'/' + DecodePath(Pdf), Password));
    }
}

INSTANTIATE_TEST_SUITE_P(Passwords, CliEnginesPassword, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& Case) {
                             return Case.param ? "WithPassword" : "WithoutPassword";
                         });

// A resident worker pays for its start from about three files on: a run
// starts one for a thread only when the thread's share of the files is that
// large, and converts one or two files with one Ghostscript each.
TEST_F(CliEngines, AResidentWorkerStartsOnlyForEnoughFiles) {
    struct Case {
        int files, jobs, workers;
    };
    const Case Cases[] = {{1, 1, 0}, {2, 1, 0}, {2, 4, 0}, {3, 1, 1}, {12, 3, 3}};
    const QByteArray Doc = readFileBytes(Src + QStringLiteral("/doc0.ps"));
    for (const Case& C : Cases) {
        const QString Name = QStringLiteral("%1-files-j%2").arg(C.files).arg(C.jobs);
        SCOPED_TRACE(Name.toStdString());
        const QString In = dest(Name + QStringLiteral("-ps"));
        const QString Out = dest(Name + QStringLiteral("-pdf"));
        for (int I = 0; I < C.files; ++I)
            ASSERT_TRUE(writeFileBytes(In + QStringLiteral("/doc%1.ps").arg(I), Doc));
        RecordingGsDir Gs;
        const ProgramRun Run = runProgram(
            cliProgram(), {QStringLiteral("-g"), Gs.path(), QStringLiteral("-s"), In,
                           QStringLiteral("-d"), Out, QStringLiteral("-j%1").arg(C.jobs)});
        EXPECT_EQ(Run.exitCode, 0) << Run.err.constData();
        EXPECT_EQ(Gs.workers().size(), C.workers);
        // A worker converts every file of its thread; no file goes to a
        // Ghostscript of its own as well.
        EXPECT_EQ(Gs.perFile(), C.workers == 0 ? C.files : 0);
        EXPECT_EQ(entries(Out).size(), C.files);
    }
}

// The processes below Pid, by their pids.
QList<pid_t> descendants(pid_t Pid) {
    QList<pid_t> Found, Queue{Pid};
    while (!Queue.isEmpty()) {
        const pid_t P = Queue.takeFirst();
        QDir Tasks(QStringLiteral("/proc/%1/task").arg(P));
        for (const QString& Task : Tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile F(Tasks.filePath(Task + QStringLiteral("/children")));
            if (F.open(QIODevice::ReadOnly))
                for (const QByteArray& Child : F.readAll().split(' '))
                    if (Child.toInt() > 0) {
                        Found << pid_t(Child.toInt());
                        Queue << pid_t(Child.toInt());
                    }
        }
    }
    return Found;
}

// Whether a worker is in the middle of a file: it holds the PDF it writes
// open (out.pdf in its folder; a resident one writes elsewhere between files).
bool inAFile(pid_t Pid) {
    const QString Fds = QStringLiteral("/proc/%1/fd").arg(Pid);
    for (const QString& Fd : QDir(Fds).entryList(QDir::System | QDir::Files))
        if (QFile::symLinkTarget(Fds + u'/' + Fd).endsWith(QStringLiteral("/out.pdf")))
            return true;
    return false;
}

bool running(pid_t Pid) {
    QFile F(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!F.open(QIODevice::ReadOnly))
        return false;
    const QByteArray Stat = F.readAll();
    const qsizetype Close = Stat.lastIndexOf(')');
    return Close > 0 && Close + 2 < Stat.size() && Stat[Close + 2] != 'Z';
}

TEST_F(CliEngines, InterruptDuringAResidentRunLeavesNothing) {
    for (int I = 0; I < 12; ++I)
        ASSERT_TRUE(
            writeFileBytes(Src + QStringLiteral("/langsam%1.ps").arg(I),
                           "%!PS\n0 1 40000000 { pop } for\n/Helvetica findfont 20 scalefont "
                           "setfont 72 700 moveto (langsam) show showpage\n"));
    const QString D = dest(QStringLiteral("interrupted"));
    ASSERT_TRUE(writeFileBytes(D + QStringLiteral("/langsam0.pdf"), "OLD"));
    QProcess Cli;
    Cli.start(cliProgram(),
              {QStringLiteral("-g"), QStringLiteral("/usr"), QStringLiteral("-s"), Src,
               QStringLiteral("-d"), D, QStringLiteral("-j3"), QStringLiteral("langsam*.ps")});
    ASSERT_TRUE(Cli.waitForStarted());
    const pid_t Pid = pid_t(Cli.processId());
    QList<pid_t> Workers;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            Workers = descendants(Pid);
            return Workers.size() >= 3;
        },
        30000));
    ASSERT_EQ(Workers.size(), 3);
    // Each in the middle of a file.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(Workers.cbegin(), Workers.cend(),
                               [](pid_t W) { return inAFile(W); });
        },
        30000));
    ::kill(Pid, SIGINT);
    ASSERT_TRUE(Cli.waitForFinished(30000));
    EXPECT_EQ(Cli.exitCode(), 130);
    for (pid_t Worker : std::as_const(Workers))
        EXPECT_FALSE(running(Worker)) << "worker " << Worker << " outlived the run";
    QFile Old(D + QStringLiteral("/langsam0.pdf"));
    ASSERT_TRUE(Old.open(QIODevice::ReadOnly));
    EXPECT_EQ(Old.readAll(), QByteArray("OLD"));
    for (const QByteArray& Name : entries(D))
        EXPECT_TRUE(Name.endsWith(".pdf")) << "left behind: " << Name.constData();
}

} // namespace
