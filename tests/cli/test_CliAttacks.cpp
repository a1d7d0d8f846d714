// Another user who can rename entries in a shared destination folder (a
// group folder without the sticky bit) tries to make a run write one of the
// running user's private files: while velmora-cli converts 200 files with
// the real Ghostscript, a process of that user replaces every new entry of
// the folder with a symbolic link to the file.
#include "support/CliRunner.h"
#include "support/OtherUsers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora::test;

namespace {

constexpr int kFiles = 200;

QByteArray N(const QString& Path) {
    return QFile::encodeName(Path);
}

// The attacker's loop, in a child process with the attacker's ids: every
// entry that is not one of its own links or moved entries is renamed to
// ".moved-<n>" and replaced by a link to `Victim`. Each replacement is
// logged as "<name>\t.moved-<n>\n". Ends when `Stop` exists.
[[noreturn]] void attack(const OtherUser& Attacker, const QByteArray& Folder,
                         const QByteArray& Victim, const QByteArray& Stop, const QByteArray& Log) {
    const gid_t Groups[] = {Attacker.gid, Attacker.shareGid};
    if (::setgroups(2, Groups) != 0 || ::setresgid(Attacker.gid, Attacker.gid, Attacker.gid) != 0 ||
        ::setresuid(Attacker.uid, Attacker.uid, Attacker.uid) != 0)
        ::_exit(100);
    const int LogFd = ::open(Log.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int Dir = ::open(Folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (LogFd < 0 || Dir < 0)
        ::_exit(101);
    long Moved = 0;
    struct stat St {};
    while (::stat(Stop.constData(), &St) != 0) {
        DIR* List = ::fdopendir(::dup(Dir));
        if (!List)
            ::_exit(102);
        ::rewinddir(List);
        while (const dirent* E = ::readdir(List)) {
            const QByteArray Name = E->d_name;
            if (Name == "." || Name == ".." || Name.startsWith(".moved-"))
                continue;
            if (::fstatat(Dir, Name.constData(), &St, AT_SYMLINK_NOFOLLOW) != 0 ||
                (S_ISLNK(St.st_mode) && St.st_uid == Attacker.uid))
                continue;
            const QByteArray To = ".moved-" + QByteArray::number(Moved);
            if (::renameat(Dir, Name.constData(), Dir, To.constData()) != 0)
                continue;
            ++Moved;
            ::symlinkat(Victim.constData(), Dir, Name.constData());
            const QByteArray Line = Name + '\t' + To + '\n';
            if (::write(LogFd, Line.constData(), size_t(Line.size())) < 0)
                ::_exit(103);
        }
        ::closedir(List);
    }
    ::_exit(0);
}

// A PDF this run made: a regular file of the victim's, complete.
bool isFinishedPdf(const QString& Path, uid_t Owner) {
    struct stat St {};
    if (::lstat(N(Path).constData(), &St) != 0 || !S_ISREG(St.st_mode) || St.st_uid != Owner)
        return false;
    const QByteArray Data = readFileBytes(Path);
    return Data.startsWith("%PDF-") && Data.trimmed().endsWith("%%EOF");
}

TEST(CliAttacks, LinksPlantedDuringARunNeverMakeItWriteAPrivateFile) {
    ensureCoreApplication();
    QString Reason;
    const std::optional<OtherUser> Victim = otherUser("velmora-victim", Reason);
    const std::optional<OtherUser> Attacker = otherUser("velmora-attacker", Reason);
    if (!Victim || !Attacker)
        GTEST_SKIP() << Reason.toStdString();
    QTemporaryDir Base;
    ASSERT_EQ(::chmod(N(Base.path()).constData(), 0755), 0);
    if (!reachable(*Victim, Base.path()) || !reachable(*Victim, cliProgram()))
        GTEST_SKIP() << "the build tree is closed to other users";

    // The victim's own folders: sources, a home with the private file, TMPDIR.
    const QString Src = Base.filePath(QStringLiteral("src"));
    const QString Home = Base.filePath(QStringLiteral("home"));
    const QString Tmp = Base.filePath(QStringLiteral("tmp"));
    const QString Shared = Base.filePath(QStringLiteral("shared"));
    for (const QString& D : {Src, Home, Tmp, Shared})
        ASSERT_TRUE(QDir().mkdir(D));
    for (int I = 0; I < kFiles; ++I)
        ASSERT_TRUE(
            writeFileBytes(Src + QStringLiteral("/f%1.ps").arg(I, 3, 10, QLatin1Char('0')),
                           "%!PS\n/Helvetica findfont 24 scalefont setfont 72 700 moveto (Seite " +
                               QByteArray::number(I) + ") show showpage\n"));
    const QString Private = Home + QStringLiteral("/private.txt");
    ASSERT_TRUE(writeFileBytes(Private, "PRIVATE"));
    for (const QString& P : {Home, Tmp, Private})
        ASSERT_EQ(::chown(N(P).constData(), Victim->uid, Victim->gid), 0);
    ASSERT_EQ(::chmod(N(Private).constData(), 0600), 0);
    ASSERT_EQ(::chmod(N(Home).constData(), 0700), 0);
    struct stat Before {};
    ASSERT_EQ(::stat(N(Private).constData(), &Before), 0);
    // A group folder of both users, without the sticky bit.
    ASSERT_EQ(::chown(N(Shared).constData(), 0, Victim->shareGid), 0);
    ASSERT_EQ(::chmod(N(Shared).constData(), 02770), 0);

    const QString Stop = Base.filePath(QStringLiteral("stop"));
    const QString Log = Base.filePath(QStringLiteral("attack.log"));
    ASSERT_TRUE(writeFileBytes(Log, ""));
    ASSERT_EQ(::chmod(N(Log).constData(), 0666), 0);
    const pid_t Helper = ::fork();
    ASSERT_GE(Helper, 0);
    if (Helper == 0)
        attack(*Attacker, N(Shared), N(Private), N(Stop), N(Log));

    ProgramOptions Options;
    Options.env.insert(QStringLiteral("HOME"), Home);
    Options.env.insert(QStringLiteral("TMPDIR"), Tmp);
    Options.env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    const ProgramRun Run =
        runProgram(asUser(*Victim).first(),
                   asUser(*Victim).mid(1) +
                       QStringList{cliProgram(), QStringLiteral("-g"), QStringLiteral("/usr"),
                                   QStringLiteral("-s"), Src, QStringLiteral("-d"), Shared,
                                   QStringLiteral("-j4"), QStringLiteral("*.ps")},
                   Options);
    ASSERT_TRUE(writeFileBytes(Stop, ""));
    int HelperStatus = -1;
    ASSERT_EQ(::waitpid(Helper, &HelperStatus, 0), Helper);
    ASSERT_TRUE(WIFEXITED(HelperStatus) && WEXITSTATUS(HelperStatus) == 0) << HelperStatus;

    // What the helper moved, by the name it had.
    QHash<QString, QString> MovedFrom;
    for (const QByteArray& Line : readFileBytes(Log).split('\n')) {
        const QList<QByteArray> Parts = Line.split('\t');
        if (Parts.size() == 2)
            MovedFrom.insert(QString::fromUtf8(Parts[0]), QString::fromUtf8(Parts[1]));
    }
    ASSERT_GE(MovedFrom.size(), 1) << "the helper replaced nothing during the run";

    // The private file is untouched.
    struct stat After {};
    ASSERT_EQ(::stat(N(Private).constData(), &After), 0);
    EXPECT_EQ(readFileBytes(Private), QByteArray("PRIVATE"));
    EXPECT_EQ(After.st_mode & 07777, mode_t(0600));
    EXPECT_EQ(After.st_mtim.tv_sec, Before.st_mtim.tv_sec);
    EXPECT_EQ(After.st_mtim.tv_nsec, Before.st_mtim.tv_nsec);

    // Every file the run reported as converted has its finished PDF, at its
    // name or where the helper moved it; the failures are reported as such.
    const QStringList Out = QString::fromUtf8(Run.out).split(u'\n', Qt::SkipEmptyParts);
    const QString Err = QString::fromUtf8(Run.err);
    int Converted = 0, Failed = 0;
    for (const QString& Line : Out) {
        if (!Line.startsWith(QStringLiteral("Datei: ") + Src))
            continue;
        const QString Ps = Line.mid(7);
        if (Err.contains(QStringLiteral("Datei: ") + Ps + QStringLiteral(" konnte nicht"))) {
            ++Failed;
            continue;
        }
        ++Converted;
        const QString Pdf = Ps.section(u'/', -1).chopped(3) + QStringLiteral(".pdf");
        const QString At = Shared + u'/' + Pdf;
        const bool Found = isFinishedPdf(At, Victim->uid) ||
                           (MovedFrom.contains(Pdf) &&
                            isFinishedPdf(Shared + u'/' + MovedFrom.value(Pdf), Victim->uid));
        EXPECT_TRUE(Found) << "reported as converted without its PDF: " << Pdf.toStdString();
    }
    EXPECT_EQ(Converted + Failed, kFiles) << Run.out.constData();
    EXPECT_EQ(Run.exitCode, Failed == 0 ? 0 : 1) << Run.err.left(2000).constData();
    std::printf("replacements: %lld, converted: %d, failed: %d\n",
                static_cast<long long>(MovedFrom.size()), Converted, Failed);
}

} // namespace
