// How velmora-cli's report flows while the files convert, with the real
// Ghostscript: a reader that stops reading holds up the report but not the
// conversions (up to the bound on the results that wait), and loses no line;
// a file's texts are let go once it is reported, so a long run with much
// output holds only the texts of the files still waiting for their turn.
#include "cli/CliRun.h"
#include "common/NativePath.h"
#include "support/CliRunner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace velmora::test;

namespace {

// The names in a folder in the order the file system lists them.
QStringList listed(const QString& Dir) {
    QStringList Names;
    if (DIR* D = ::opendir(EncodePath(Dir).constData())) {
        while (const dirent* E = ::readdir(D))
            if (E->d_name[0] != '.')
                Names << DecodePath(QByteArray(E->d_name));
        ::closedir(D);
    }
    return Names;
}

// The PDFs in place in a folder (a PDF being written has a hidden name).
int pdfCount(const QString& Dir) {
    int Count = 0;
    for (const QString& Name : listed(Dir))
        Count += Name.endsWith(QStringLiteral(".pdf")) ? 1 : 0;
    return Count;
}

QByteArray smallPage(int I) {
    return "%!PS\n/Helvetica findfont 12 scalefont setfont 72 72 moveto (" + QByteArray::number(I) +
           ") show showpage\n";
}

class CliReportFlow : public ::testing::Test {
protected:
    void SetUp() override {
        ensureCoreApplication();
        // Outside TMPDIR, where Ghostscript would write without a permit.
        Base = std::make_unique<QTemporaryDir>(
            QStringLiteral(VELMORA_BINARY_DIR "/cli-report-flow-XXXXXX"));
        ASSERT_TRUE(Base->isValid());
        Src = Base->filePath(QStringLiteral("src"));
        Dst = Base->filePath(QStringLiteral("dst"));
        ASSERT_TRUE(QDir().mkpath(Src));
        ASSERT_TRUE(QDir().mkpath(Dst));
    }

    std::unique_ptr<QTemporaryDir> Base;
    QString Src, Dst;
};

// velmora-cli with standard output on a pipe whose reader does not read for
// 15 seconds: the "Datei: " lines of 2000 files are more than twice what the
// pipe holds, yet at least 1000 PDFs appear meanwhile, and the pool stops
// at its bound (what the pipe holds, the results that wait, the files
// running). Then every line arrives, once and in the order of the files.
TEST_F(CliReportFlow, AStalledReaderHoldsUpTheReportNotTheConversions) {
    constexpr int Files = 2000, Jobs = 8, StallMs = 15000;
    const QString Stem(100, u'n');
    for (int I = 0; I < Files; ++I)
        ASSERT_TRUE(
            writeFileBytes(Src + u'/' + Stem + QString::number(10000 + I) + ".ps", smallPage(I)));
    int Pipe[2];
    ASSERT_EQ(::pipe2(Pipe, O_CLOEXEC), 0);
    const int Capacity = ::fcntl(Pipe[0], F_GETPIPE_SZ);
    ASSERT_GT(Capacity, 0);
    // The run hands the matches over in name order (ASCII names here).
    QStringList Sources = listed(Src);
    Sources.sort();
    const qsizetype LineBytes =
        (QStringLiteral("Datei: ") + Src + u'/' + Sources[0] + u'\n').toUtf8().size();
    ASSERT_GT(Files * LineBytes, 2 * Capacity);

    const QByteArray Program = EncodePath(cliProgram());
    const QByteArray ErrFile = EncodePath(Base->filePath(QStringLiteral("err.txt")));
    QList<QByteArray> Args{Program,
                           "-g",
                           "/usr",
                           "-s",
                           EncodePath(Src),
                           "-d",
                           EncodePath(Dst),
                           "-j",
                           QByteArray::number(Jobs),
                           "*.ps"};
    std::vector<char*> Argv;
    for (QByteArray& A : Args)
        Argv.push_back(A.data());
    Argv.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, ErrFile.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t Pid = 0;
    const int Spawned =
        ::posix_spawn(&Pid, Program.constData(), &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    ::close(Pipe[1]);
    ASSERT_EQ(Spawned, 0);

    // The reader's stall, of a fixed length: the pool must hold at its bound
    // however long the reader keeps away. The PDFs are counted as they
    // appear: a new name in the destination wakes the count.
    const int Watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(Watch, 0);
    ASSERT_GE(::inotify_add_watch(Watch, EncodePath(Dst).constData(), IN_CREATE | IN_MOVED_TO), 0);
    QElapsedTimer Clock;
    Clock.start();
    qint64 ThousandAtMs = -1;
    int Count = 0;
    for (qint64 LeftMs = StallMs; LeftMs > 0; LeftMs = StallMs - Clock.elapsed()) {
        Count = pdfCount(Dst);
        if (Count >= 1000 && ThousandAtMs < 0)
            ThousandAtMs = Clock.elapsed();
        pollfd Ready{Watch, POLLIN, 0};
        ::poll(&Ready, 1, int(LeftMs));
        char Events[1 << 16];
        while (::read(Watch, Events, sizeof Events) > 0) {
        }
    }
    ::close(Watch);
    Count = pdfCount(Dst);
    EXPECT_GE(ThousandAtMs, 0) << "only " << Count << " PDFs while the reader stalled";
    const int Bound = int(Capacity / LineBytes) + 2 + int(TCliPool::MaxWaitingResults) + Jobs;
    EXPECT_LE(Count, Bound) << "the pool went on past its bound";
    EXPECT_LT(Count, Files);

    QByteArray Out;
    char Buffer[65536];
    for (ssize_t Got; (Got = ::read(Pipe[0], Buffer, sizeof Buffer)) != 0;) {
        if (Got < 0 && errno == EINTR)
            continue;
        ASSERT_GT(Got, 0);
        Out.append(Buffer, Got);
    }
    ::close(Pipe[0]);
    int Status = 0;
    ASSERT_EQ(::waitpid(Pid, &Status, 0), Pid);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0);
    EXPECT_EQ(readFileBytes(QString::fromUtf8(ErrFile)), QByteArray());

    QStringList Expected;
    for (const QString& Name : Sources)
        Expected << QStringLiteral("Datei: ") + Src + u'/' + Name;
    Expected << QStringLiteral("2000 Dateien konvertiert!");
    QStringList Lines = QString::fromUtf8(Out).split(u'\n');
    ASSERT_EQ(Lines.takeLast(), QString());
    EXPECT_EQ(Lines, Expected);
    EXPECT_EQ(pdfCount(Dst), Files);
}

// Files that print much: by the time the last file's output is written,
// every file before it was reported and the pool holds no text of any.
TEST_F(CliReportFlow, AReportedFileLeavesNoTextBehind) {
    constexpr int Files = 12;
    // About 90 KB of output each, kept whole (below the head the filter keeps).
    const QByteArray Noisy = "%!PS\n1 1 1500 { pop (Velmora prints this line so that the file has "
                             "much to say.\\n) print } for\nshowpage\n";
    QStringList Paths;
    for (int I = 0; I < Files; ++I) {
        Paths << Src + QStringLiteral("/laut%1.ps").arg(I, 2, 10, QChar(u'0'));
        ASSERT_TRUE(writeFileBytes(Paths.back(), Noisy));
    }
    TCliConfig Config;
    Config.DestDir = Dst;
    Config.Jobs = 3;
    TCliPool Pool(Config, QStringLiteral("/usr"), Files);
    QString LastFile;
    int Outputs = 0;
    qsizetype HeldAtLast = -1;
    const TCliStreams Streams{[&](const QString& Line) { LastFile = Line; },
                              [&](const QString& Text) {
                                  if (!Text.startsWith(QStringLiteral("Velmora prints")))
                                      return;
                                  EXPECT_EQ(Text.count(u'\n'), 1499);
                                  if (++Outputs == Files)
                                      HeldAtLast = Pool.HeldTextBytes();
                              }};
    const TCliBatchResult Result = Pool.Convert(Paths, Streams);
    EXPECT_EQ(Result.Files, Files);
    EXPECT_EQ(Result.Converted, 0); // output is a failure of its own file
    EXPECT_EQ(Outputs, Files);
    EXPECT_EQ(LastFile, QStringLiteral("Datei: ") + Paths.back());
    EXPECT_EQ(HeldAtLast, 0);
}

} // namespace
