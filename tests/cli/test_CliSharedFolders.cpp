// What another user can do to a run through a shared folder, as two system
// users (created when the tests run as root, skipped otherwise): a link to
// one of the runner's private files among the sources, a link at a PDF's name
// in that user's own folder, and that user's PDF at the name of the runner's.
// Each case runs in both engines, with enough files for a resident worker,
// under whatever fs.protected_symlinks the machine has (printed; the sysctl is
// global, so it is not changed).
#include "support/CliRunner.h"
#include "support/OtherUsers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <optional>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora::test;

namespace {

QByteArray N(const QString& Path) {
    return QFile::encodeName(Path);
}

QByteArray page(const QByteArray& Text) {
    return "%!PS\n/Helvetica findfont 24 scalefont setfont 72 700 moveto (" + Text +
           ") show showpage\n";
}

struct FileState {
    bool exists = false;
    uid_t owner = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    QByteArray content;
    bool operator==(const FileState&) const = default;
};

FileState stateOf(const QString& Path) {
    FileState S;
    struct stat St {};
    if (::lstat(N(Path).constData(), &St) != 0)
        return S;
    S.exists = true;
    S.owner = St.st_uid;
    S.inode = St.st_ino;
    S.mode = St.st_mode & 07777;
    S.content = readFileBytes(Path);
    return S;
}

// The text of a PDF, by pdftotext; empty when it cannot be read.
QString pdfText(const QString& Pdf) {
    QProcess Tool;
    Tool.start(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")});
    if (!Tool.waitForFinished(60000) || Tool.exitCode() != 0)
        return QString();
    return QString::fromUtf8(Tool.readAllStandardOutput());
}

// velmora-cli --watch as another user.
class UserWatch : public RunningProgram {
public:
    UserWatch(const OtherUser& User, const QStringList& Args, const QProcessEnvironment& Env)
        : RunningProgram(asUser(User).first(),
                         asUser(User).mid(1) +
                             QStringList{cliProgram(), QStringLiteral("--watch")} + Args,
                         Env) {}
    int stop() { return RunningProgram::stop(SIGTERM); }
};

class CliSharedFolders : public ::testing::Test {
protected:
    void SetUp() override {
        ensureCoreApplication();
        QString Reason;
        Victim = otherUser("velmora-victim", Reason);
        Attacker = otherUser("velmora-attacker", Reason);
        if (!Victim || !Attacker)
            GTEST_SKIP() << Reason.toStdString();
        ASSERT_TRUE(Base.isValid());
        ASSERT_EQ(::chmod(N(Base.path()).constData(), 0755), 0);
        if (!reachable(*Victim, Base.path()) || !reachable(*Victim, cliProgram()))
            GTEST_SKIP() << "the build tree is closed to other users";
        std::printf(
            "fs.protected_symlinks = %s\n",
            readFileBytes(QStringLiteral("/proc/sys/fs/protected_symlinks")).trimmed().constData());
        // The runner's own folders: sources, a home with private files, its
        // TMPDIR and a folder for PDFs.
        for (const QString& D : {Src, Home, Tmp, Out}) {
            ASSERT_TRUE(QDir().mkdir(D));
            victims(D, 0700);
        }
        for (int I = 1; I <= 3; ++I)
            victimFile(Src + QStringLiteral("/mine%1.ps").arg(I),
                       page("Seite " + QByteArray::number(I)));
        victimFile(Home + QStringLiteral("/private.ps"), page("GEHEIM"));
        victimFile(Home + QStringLiteral("/private.txt"), "PRIVATE");
    }

    void victims(const QString& Path, mode_t Mode) {
        ASSERT_EQ(::lchown(N(Path).constData(), Victim->uid, Victim->gid), 0);
        if (Mode) {
            ASSERT_EQ(::chmod(N(Path).constData(), Mode), 0);
        }
    }
    void victimFile(const QString& Path, const QByteArray& Content) {
        ASSERT_TRUE(writeFileBytes(Path, Content));
        victims(Path, 0600);
    }
    // A folder both users reach: owner and mode as given, group velmora-share.
    QString shared(const QString& Name, uid_t Owner, mode_t Mode) {
        const QString D = Base.filePath(Name);
        EXPECT_TRUE(QDir().mkdir(D));
        EXPECT_EQ(::chown(N(D).constData(), Owner, Victim->shareGid), 0);
        EXPECT_EQ(::chmod(N(D).constData(), Mode), 0);
        return D;
    }
    // Runs Fn as the other user; it returns 0 when it did what it should.
    void asAttacker(const std::function<int()>& Fn) {
        const UserRun R = runAs(*Attacker, [&](QByteArray&) { return Fn(); });
        ASSERT_EQ(R.status, 0) << R.note.constData();
    }
    // velmora-cli as the runner, with umask 077.
    ProgramRun convert(const QStringList& Args, const QByteArray& Input = {}) {
        ProgramOptions Options;
        Options.env.insert(QStringLiteral("HOME"), Home);
        Options.env.insert(QStringLiteral("TMPDIR"), Tmp);
        Options.env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        Options.input = Input;
        Options.workDir = Base.path();
        const QStringList Prefix = asUser(*Victim);
        return runProgram(Prefix.first(),
                          Prefix.mid(1) +
                              QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                          QStringLiteral("umask 077; exec \"$@\""),
                                          QStringLiteral("sh"), cliProgram(), QStringLiteral("-g"),
                                          QStringLiteral("/usr")} +
                              Args,
                          Options);
    }

    std::optional<OtherUser> Victim, Attacker;
    QTemporaryDir Base;
    const QString Src = Base.filePath(QStringLiteral("src"));
    const QString Home = Base.filePath(QStringLiteral("home"));
    const QString Tmp = Base.filePath(QStringLiteral("tmp"));
    const QString Out = Base.filePath(QStringLiteral("out"));
};

const QStringList kEngines = {QStringLiteral("resident"), QStringLiteral("process")};

// Another user's link among the sources, to a private file of the runner's:
// that file fails with a message naming the link, the runner's own files and
// own link convert, and no PDF of the private file appears.
TEST_F(CliSharedFolders, ASourceLinkOfAnotherUserIsNotFollowed) {
    const QString Group = shared(QStringLiteral("group"), 0, 0770);
    const QString Sticky = shared(QStringLiteral("sticky"), 0, 01777);
    for (const QString& Folder : {Group, Sticky}) {
        for (int I = 1; I <= 3; ++I)
            ASSERT_TRUE(QFile::copy(Src + QStringLiteral("/mine%1.ps").arg(I),
                                    Folder + QStringLiteral("/mine%1.ps").arg(I)));
        ASSERT_EQ(::symlink(N(Home + QStringLiteral("/private.ps")).constData(),
                            N(Folder + QStringLiteral("/own.ps")).constData()),
                  0);
        for (const char* Name : {"mine1.ps", "mine2.ps", "mine3.ps", "own.ps"})
            victims(Folder + u'/' + QLatin1String(Name), 0);
        const QByteArray Steal = N(Folder + QStringLiteral("/steal.ps"));
        // A chain: the runner's link that leads through the other user's.
        ASSERT_EQ(::symlink(Steal.constData(), N(Folder + QStringLiteral("/chain.ps")).constData()),
                  0);
        victims(Folder + QStringLiteral("/chain.ps"), 0);
        asAttacker([&] {
            return ::symlink(N(Home + QStringLiteral("/private.ps")).constData(),
                             Steal.constData());
        });
    }
    struct Case {
        const char* title;
        QStringList args;
        QByteArray input;
    };
    for (const QString& Folder : {Group, Sticky})
        for (const QString& Engine : kEngines) {
            const QString Steal = Folder + QStringLiteral("/steal.ps");
            const Case Cases[] = {
                {"a pattern", {QStringLiteral("-s"), Folder, QStringLiteral("*.ps")}, {}},
                {"--files-from",
                 {QStringLiteral("--files-from"), QStringLiteral("-")},
                 N(Folder + QStringLiteral("/mine1.ps\n") + Steal + QStringLiteral("\n") + Folder +
                   QStringLiteral("/chain.ps\n") + Folder + QStringLiteral("/mine2.ps\n") + Folder +
                   QStringLiteral("/own.ps\n"))},
            };
            for (const Case& C : Cases) {
                SCOPED_TRACE(QStringLiteral("%1, %2, %3")
                                 .arg(Folder, Engine, QLatin1String(C.title))
                                 .toStdString());
                for (const QString& E : QDir(Out).entryList(QDir::Files))
                    QFile::remove(Out + u'/' + E);
                const ProgramRun Run =
                    convert(QStringList{QStringLiteral("-d"), Out, QStringLiteral("-j2"),
                                        QStringLiteral("--engine"), Engine} +
                                C.args,
                            C.input);
                EXPECT_EQ(Run.exitCode, 1) << Run.err.constData();
                for (const QString& Name : {QStringLiteral("steal"), QStringLiteral("chain")}) {
                    EXPECT_FALSE(QFile::exists(Out + u'/' + Name + QStringLiteral(".pdf")))
                        << Name.toStdString();
                    EXPECT_TRUE(
                        Run.err.contains(N(Folder + u'/' + Name + QStringLiteral(".ps\r\n"))) ||
                        Run.err.contains(N(Folder + u'/' + Name + QStringLiteral(".ps\n"))))
                        << Run.err.constData();
                }
                EXPECT_TRUE(Run.err.contains("symbolischer Link, der nicht Ihnen gehört"))
                    << Run.err.constData();
                EXPECT_TRUE(QFile::exists(Out + QStringLiteral("/own.pdf")));
                EXPECT_TRUE(QFile::exists(Out + QStringLiteral("/mine1.pdf")));
                EXPECT_TRUE(QFile::exists(Out + QStringLiteral("/mine2.pdf")));
            }
        }
}

// A link at the PDF's name in the other user's own sticky folder, to a
// private file of the runner's: not followed, the file stays as it was.
// That user's PDF at the name of the runner's, in a group folder and in a
// folder open to all: not replaced, and it lends the new PDF no mode.
TEST_F(CliSharedFolders, APdfNameOfAnotherUserIsNeverWrittenThrough) {
    const QString Theirs = shared(QStringLiteral("theirs"), Attacker->uid, 01777);
    const QString Group = shared(QStringLiteral("group"), 0, 0770);
    const QString Open = shared(QStringLiteral("open"), 0, 0777);
    const QString Private = Home + QStringLiteral("/private.txt");
    asAttacker([&] {
        int Failed =
            ::symlink(N(Private).constData(), N(Theirs + QStringLiteral("/mine1.pdf")).constData());
        for (const QString& Folder : {Group, Open}) {
            QFile Pdf(Folder + QStringLiteral("/mine1.pdf"));
            Failed |= !Pdf.open(QIODevice::WriteOnly) || Pdf.write("THEIRS") != 6 ||
                      !Pdf.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther);
        }
        return Failed;
    });
    struct Case {
        QString folder, expected;
    };
    const Case Cases[] = {
        {Theirs, QStringLiteral("symbolischer Link, dem nicht gefolgt wird")},
        {Group, QStringLiteral("gehört einem anderen Benutzer")},
        {Open, QStringLiteral("gehört einem anderen Benutzer")},
    };
    for (const Case& C : Cases)
        for (const QString& Engine : kEngines) {
            SCOPED_TRACE((C.folder + u' ' + Engine).toStdString());
            const QString Pdf = C.folder + QStringLiteral("/mine1.pdf");
            const FileState Before = stateOf(Pdf);
            const FileState PrivateBefore = stateOf(Private);
            const ProgramRun Run = convert(
                {QStringLiteral("-s"), Src, QStringLiteral("-d"), C.folder, QStringLiteral("-j1"),
                 QStringLiteral("--engine"), Engine, QStringLiteral("*.ps")});
            EXPECT_EQ(Run.exitCode, 1) << Run.err.constData();
            EXPECT_TRUE(Run.err.contains(C.expected.toUtf8())) << Run.err.constData();
            EXPECT_TRUE(stateOf(Pdf) == Before);
            EXPECT_TRUE(stateOf(Private) == PrivateBefore);
            // The runner's other PDFs there are its own, with its umask.
            for (const char* Other : {"/mine2.pdf", "/mine3.pdf"}) {
                const FileState Made = stateOf(C.folder + QLatin1String(Other));
                EXPECT_TRUE(Made.exists && Made.owner == Victim->uid && Made.mode == 0600)
                    << Other << " mode " << std::oct << Made.mode;
                QFile::remove(C.folder + QLatin1String(Other));
            }
        }
}

// The other user's invoice.eps beside the runner's watched invoice.ps, whose
// invoice.pdf the watch made: it fails as a second source of one PDF does,
// and the PDF stays the runner's, while the watch runs and after restarts
// (with the watch's state, and without it, from the PDF that exists).
TEST_F(CliSharedFolders, AWatchNeverLetsAnotherSourceTakeAPdf) {
    const QString Folder = shared(QStringLiteral("watched"), 0, 0770);
    const QString State = Base.filePath(QStringLiteral("state"));
    ASSERT_TRUE(QDir().mkdir(State));
    victims(State, 0700);
    const QString Invoice = Folder + QStringLiteral("/invoice.ps");
    const QString Forged = Folder + QStringLiteral("/invoice.eps");
    const QString Pdf = Folder + QStringLiteral("/invoice.pdf");
    victimFile(Invoice, page("Rechnung"));
    ASSERT_EQ(::chmod(N(Invoice).constData(), 0640), 0);
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("HOME"), Home);
    Env.insert(QStringLiteral("TMPDIR"), Tmp);
    Env.insert(QStringLiteral("XDG_STATE_HOME"), State);
    const QStringList Args = {QStringLiteral("-g"),  QStringLiteral("/usr"),
                              QStringLiteral("-s"),  Folder,
                              QStringLiteral("-j1"), QStringLiteral("*.ps;*.eps")};
    const QByteArray Refused = N(Forged) + " hat denselben Namen";
    auto IsTheRunners = [&] {
        const FileState Now = stateOf(Pdf);
        return Now.exists && Now.owner == Victim->uid &&
               pdfText(Pdf).contains(QStringLiteral("Rechnung")) &&
               !pdfText(Pdf).contains(QStringLiteral("FORGED"));
    };
    {
        UserWatch W(*Victim, Args, Env);
        ASSERT_TRUE(W.waitFor([&] { return stateOf(Pdf).exists && IsTheRunners(); }))
            << W.log().toStdString();
        const FileState Made = stateOf(Pdf);
        asAttacker([&] {
            QFile Eps(Forged);
            return Eps.open(QIODevice::WriteOnly) &&
                           Eps.write("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 300 100\n" +
                                     page("FORGED")) > 0
                       ? 0
                       : 1;
        });
        ASSERT_TRUE(W.waitFor([&] { return W.err().contains(Refused); })) << W.log().toStdString();
        EXPECT_TRUE(stateOf(Pdf) == Made);
        EXPECT_EQ(W.stop(), 1) << W.log().toStdString();
    }
    for (const bool WithState : {true, false}) {
        SCOPED_TRACE(WithState ? "restarted with the watch's state" : "restarted without it");
        if (!WithState) {
            const QString Claims = State + QStringLiteral("/velmora/watch");
            for (const QString& E : QDir(Claims).entryList(QDir::Files))
                ASSERT_TRUE(QFile::remove(Claims + u'/' + E));
        }
        UserWatch W(*Victim, Args, Env);
        ASSERT_TRUE(W.waitFor([&] { return W.err().contains(Refused); })) << W.log().toStdString();
        EXPECT_TRUE(IsTheRunners()) << W.log().toStdString();
        EXPECT_EQ(W.stop(), 1) << W.log().toStdString();
    }
}

} // namespace
