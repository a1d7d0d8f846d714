/*
 * Provides test users other than root and runs code or programs under their ids. otherUser() and
 * ordinaryUser() look a user up, create it when it is missing and return its ids; both need root
 * and explain a failure in skipReason. With the result, runAs() runs a function in a forked child,
 * while asUser() gives the command prefix for starting a program. Creation happens under a file
 * lock, because test programs may run side by side.
 */
#include "support/OtherUsers.h"

#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::test {
namespace {

// Users created here join this group besides their own, which gives them one group in common.
constexpr char kShareGroup[] = "velmora-share";

// True only for a program that started, ended normally within 60 s and returned 0; its output is
// dropped.
bool runQuietly(const QString& program, const QStringList& args) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// useradd and groupadd lock the user database themselves, but two test
// programs creating the same user at once would still race on "exists?".
class DatabaseLock {
public:
    // Waits until any other holder has closed the file. O_CLOEXEC keeps the descriptor out of
    // useradd and the like, which could otherwise hold the lock longer than this object.
    DatabaseLock()
        : m_fd(::open(VELMORA_BINARY_DIR "/test-users.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~DatabaseLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    int m_fd;
};

} // namespace

std::optional<OtherUser> otherUser(const char* name, QString& skipReason) {
    if (::geteuid() != 0) {
        skipReason =
            QStringLiteral("needs root to create the test user %1").arg(QLatin1String(name));
        return std::nullopt;
    }
    // Held until the return, so that looking up and creating form one step for other test
    // programs.
    DatabaseLock lock;
    // The group comes first, since useradd below names it and fails when it does not exist.
    if (!::getgrnam(kShareGroup) &&
        !runQuietly(QStringLiteral("groupadd"),
                    {QStringLiteral("--system"), QLatin1String(kShareGroup)})) {
        skipReason = QStringLiteral("groupadd failed");
        return std::nullopt;
    }
    if (!::getpwnam(name) &&
        !runQuietly(QStringLiteral("useradd"),
                    {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                     QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"),
                     QStringLiteral("--user-group"), QStringLiteral("--groups"),
                     QLatin1String(kShareGroup), QLatin1String(name)})) {
        skipReason = QStringLiteral("useradd failed");
        return std::nullopt;
    }
    // Looked up again after a possible creation, because the system chose the numeric ids.
    const passwd* entry = ::getpwnam(name);
    const group* share = ::getgrnam(kShareGroup);
    if (!entry || !share) {
        skipReason = QStringLiteral("the test user does not show up in the user database");
        return std::nullopt;
    }
    return OtherUser{QLatin1String(name), entry->pw_uid, entry->pw_gid, share->gr_gid, {}};
}

// Lies outside the build tree, unlike the lock above, so that test programs from different build
// trees exclude one another too.
UserHomesLock::UserHomesLock()
    : m_fd(::open("/run/lock/velmora-test-homes.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_EX);
}

UserHomesLock::~UserHomesLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<OtherUser> ordinaryUser(const char* name, const QString& home, QString& skipReason) {
    // Called for its root check and for the share group, whose id is all that is used of the
    // result.
    std::optional<OtherUser> user = otherUser("velmora-victim", skipReason);
    if (!user)
        return std::nullopt;
    // Taken only after otherUser() has returned and released its own: a second flock() through
    // another descriptor blocks even within one process.
    DatabaseLock lock;
    const QByteArray nativeHome = QFile::encodeName(home);
    if (!::getpwnam(name) &&
        !runQuietly(QStringLiteral("useradd"),
                    {QStringLiteral("--no-create-home"), QStringLiteral("--home-dir"), home,
                     QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"),
                     QStringLiteral("--user-group"), QStringLiteral("--groups"),
                     QLatin1String(kShareGroup), QLatin1String(name)})) {
        skipReason = QStringLiteral("useradd failed");
        return std::nullopt;
    }
    const passwd* entry = ::getpwnam(name);
    // A user left by an earlier run may still have another home, for instance one in a different
    // build tree; it is moved to the one asked for.
    if (entry && nativeHome != entry->pw_dir &&
        !runQuietly(QStringLiteral("usermod"),
                    {QStringLiteral("--home"), home, QLatin1String(name)})) {
        skipReason = QStringLiteral("usermod failed");
        return std::nullopt;
    }
    // Read again, since usermod may have changed the entry since the last lookup.
    entry = ::getpwnam(name);
    if (!entry || nativeHome != entry->pw_dir) {
        skipReason = QStringLiteral("the test user's home does not show up in the user database");
        return std::nullopt;
    }
    ::mkdir(nativeHome.constData(), 0755);
    // An existing folder is fine, so mkdir's result is not looked at; a missing one makes chown
    // fail. The chmod is needed because the umask trims mkdir's mode: 077 would turn 0755 into
    // 0700.
    if (::chown(nativeHome.constData(), entry->pw_uid, entry->pw_gid) != 0 ||
        ::chmod(nativeHome.constData(), 0755) != 0) {
        skipReason = QStringLiteral("cannot give the test user its home");
        return std::nullopt;
    }
    return OtherUser{QLatin1String(name), entry->pw_uid, entry->pw_gid, user->shareGid, home};
}

// Forks, takes on the user's ids in the child and calls fn there; its note comes back through a
// pipe, its result as the exit status. Changes fn makes to variables stay in the child. Only the
// low eight bits of the status survive, so fn should keep to 0 to 255 and leave out 200 (ids not
// taken on) and 201 (note not written).
UserRun runAs(const OtherUser& user, const std::function<int(QByteArray& note)>& fn) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return {};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return {};
    }
    if (child == 0) {
        ::close(channel[0]);
        const gid_t groups[] = {user.gid, user.shareGid};
        // The order matters: once the user id is given up, the process may no longer change its
        // groups. Setting real, effective and saved ids together leaves no way back to root.
        if (::setgroups(2, groups) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
            ::setresuid(user.uid, user.uid, user.uid) != 0)
            ::_exit(200);
        ::umask(022);
        QByteArray note;
        const int status = fn(note);
        if (!note.isEmpty() && ::write(channel[1], note.constData(), size_t(note.size())) < 0)
            ::_exit(201);
        ::_exit(status);
    }
    ::close(channel[1]);
    UserRun run;
    // Reads until the child's end of the pipe closes, which works because the parent has closed
    // its own writing end. Reading comes before waitpid(), as a note larger than the pipe's buffer
    // would otherwise leave both processes waiting for each other.
    char buffer[4096];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        run.note.append(buffer, got);
    ::close(channel[0]);
    int status = 0;
    // A child killed by a signal leaves run.status at its initial value.
    if (::waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

// To be put in front of a program and its arguments. For uid 998, gid 997 and share group 996 it
// reads "setpriv --reuid=998 --regid=997 --groups=997,996 --", where the last word ends setpriv's
// own options.
QStringList asUser(const OtherUser& user) {
    QStringList prefix{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(user.uid),
                       QStringLiteral("--regid=%1").arg(user.gid),
                       QStringLiteral("--groups=%1,%2").arg(user.gid).arg(user.shareGid),
                       QStringLiteral("--")};
    // In the sanitized build a program run as another user keeps
    // AddressSanitizer's checks but not the leak check at its end: that one
    // reported, under load and in no other run, 152 bytes inside Qt Core
    // that no code of ours allocates.
    const QByteArray asan = qgetenv("ASAN_OPTIONS");
    // env becomes the program setpriv runs and starts the real one in turn. The added option
    // stands last because a later value overrides an earlier one.
    if (!asan.isEmpty())
        prefix << QStringLiteral("env")
               << QStringLiteral("ASAN_OPTIONS=") + QString::fromLocal8Bit(asan) +
                      QStringLiteral(":detect_leaks=0");
    return prefix;
}

bool reachable(const OtherUser& user, const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // access() judges by the real user id, which runAs() has changed in the child. For a folder
    // X_OK means it may be entered, and the folders above it must allow that too.
    return runAs(user, [&](QByteArray&) {
               return ::access(native.constData(), X_OK) == 0 ? 0 : 1;
           }).status == 0;
}

} // namespace velmora::test
