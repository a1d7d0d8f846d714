/*
 * Brings up a real sshd for one test and tears it down again, with the keys, both configurations
 * and the log in one temporary folder. start() first rules out machines where this cannot work,
 * then has prepare() write the files, launches the server through unshare and hands over to
 * waitForLogin(), which logs in with the ssh client until that succeeds. A failing step returns
 * false and puts its reason into WhyNot. The destructor ends the server before the folder goes
 * away.
 */
#include "support/LocalSshd.h"

#include "support/CliRunner.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::test {

namespace {

// Absolute, because sshd refuses to run when it is called by a relative name, and start() checks
// this very path.
const QString Sshd = QStringLiteral("/usr/sbin/sshd");
const QString Unshare = QStringLiteral("/usr/bin/unshare");
// Where sshd insists on its privilege-separation folder (made at boot by the
// Debian package, so a fresh container may lack it).
const QString PrivsepDir = QStringLiteral("/run/sshd");

// A TCP port on 127.0.0.1 that nobody listens on just now; 0 when none.
int freePort() {
    // The kernel picks the port: binding to port 0 assigns a free one, getsockname() reads it
    // back, and closing the socket releases it for sshd. If a step fails the result stays 0, which
    // prepare() reports.
    const int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (Fd < 0)
        return 0;
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Length = sizeof Address;
    int Port = 0;
    if (::bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0 &&
        ::getsockname(Fd, reinterpret_cast<sockaddr*>(&Address), &Length) == 0)
        Port = ntohs(Address.sin_port);
    ::close(Fd);
    return Port;
}

// A value for sshd_config or ssh_config, quoted so that a blank cannot split it.
QString quoted(const QString& Value) {
    return u'"' + Value + u'"';
}

// Writes the private key to File and the public half to File + ".pub"; prepare() relies on that
// second name. On failure WhyNot carries what ssh-keygen printed to its error output.
bool keygen(const QString& File, QString& WhyNot) {
    const ProgramRun Run =
        runProgram(QStringLiteral("ssh-keygen"),
                   {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                    QStringLiteral("-N"), QString(), QStringLiteral("-C"),
                    QStringLiteral("velmora-test"), QStringLiteral("-f"), File});
    if (Run.exitCode == 0)
        return true;
    WhyNot = QStringLiteral("ssh-keygen failed: ") + QString::fromLocal8Bit(Run.err);
    return false;
}

} // namespace

LocalSshd::LocalSshd(QStringList HostNames) : FHostNames(std::move(HostNames)) {}

LocalSshd::~LocalSshd() {
    // Null when start() gave up before the launch, or was not called.
    if (!FServer)
        return;
    // unshare, the shell and sshd replace one another by exec in a single process, so this signal
    // reaches sshd itself.
    FServer->terminate();
    if (!FServer->waitForFinished(10000)) {
        FServer->kill();
        // Waits without limit, so that the server is gone before FDir removes the folder it works
        // in.
        FServer->waitForFinished(-1);
    }
}

QString LocalSshd::path(const QString& Name) const {
    return FDir.filePath(Name);
}
QString LocalSshd::sshCommand() const {
    return QStringLiteral("ssh -F ") + path(QStringLiteral("ssh_config"));
}
QString LocalSshd::remoteHome() const {
    return path(QStringLiteral("home"));
}
QString LocalSshd::log() const {
    // Read afresh at each call; the file fills because sshd runs with -e and start() sends its
    // error output there.
    return QString::fromLocal8Bit(readFileBytes(path(QStringLiteral("sshd.log"))));
}

// Makes the home folder, the two key pairs and the two configurations. It expects start() to have
// found the user's password entry already, since it reads the login name from it.
bool LocalSshd::prepare(const QString& RemotePath, QString& WhyNot) {
    const int Port = freePort();
    if (!FDir.isValid() || Port == 0 || !QDir().mkpath(remoteHome())) {
        WhyNot = QStringLiteral("no temporary folder or no free port for sshd");
        return false;
    }
    if (!keygen(path(QStringLiteral("host_key")), WhyNot) ||
        !keygen(path(QStringLiteral("user_key")), WhyNot))
        return false;
    const passwd* User = ::getpwuid(::getuid());
    // The user's public key file serves directly as the list of authorized keys. StrictModes is
    // off because sshd would otherwise refuse that file for lying below a world-writable folder
    // such as a temporary one. The port goes in first, the other five values in one pass, so a
    // "%3" inside a path stays as it is.
    const QString Config =
        QStringLiteral("ListenAddress 127.0.0.1\nPort %1\nHostKey %2\nAuthorizedKeysFile %3\n"
                       "PidFile %4\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                       "PubkeyAuthentication yes\nPermitRootLogin prohibit-password\nUsePAM no\n"
                       "StrictModes no\nPermitUserRC no\nPermitUserEnvironment no\n"
                       "PrintMotd no\nPrintLastLog no\nAllowUsers %5\nSetEnv PATH=%6\n")
            .arg(Port)
            .arg(quoted(path(QStringLiteral("host_key"))),
                 quoted(path(QStringLiteral("user_key.pub"))),
                 quoted(path(QStringLiteral("sshd.pid"))), QString::fromLocal8Bit(User->pw_name),
                 RemotePath);
    QString Client;
    // One Host block per name, differing in the name alone: two names give two blocks with the
    // same port and key. The known_hosts file of its own leaves the user's untouched, and
    // BatchMode makes a failing login end instead of asking for a password.
    for (const QString& Name : FHostNames)
        Client +=
            QStringLiteral("Host %1\n  HostName 127.0.0.1\n  Port %2\n  User %3\n"
                           "  IdentityFile %4\n  IdentitiesOnly yes\n  UserKnownHostsFile %5\n"
                           "  GlobalKnownHostsFile /dev/null\n  StrictHostKeyChecking accept-new\n"
                           "  BatchMode yes\n  ConnectTimeout 10\n  LogLevel ERROR\n")
                .arg(Name)
                .arg(Port)
                .arg(QString::fromLocal8Bit(User->pw_name),
                     quoted(path(QStringLiteral("user_key"))),
                     quoted(path(QStringLiteral("known_hosts"))));
    if (!writeFileBytes(path(QStringLiteral("sshd_config")), Config.toUtf8()) ||
        !writeFileBytes(path(QStringLiteral("ssh_config")), Client.toUtf8())) {
        WhyNot = QStringLiteral("cannot write the ssh configurations");
        return false;
    }
    return true;
}

bool LocalSshd::start(const QString& RemotePath, QString& WhyNot) {
    if (::geteuid() != 0) {
        WhyNot =
            QStringLiteral("a login through a test sshd needs root (the server runs in a private "
                           "mount namespace that keeps the real home out of reach)");
        return false;
    }
    for (const QString& Tool : {Sshd, Unshare})
        if (!QFileInfo(Tool).isExecutable()) {
            WhyNot =
                Tool + QStringLiteral(" is missing (Debian packages openssh-server, util-linux)");
            return false;
        }
    const passwd* User = ::getpwuid(::getuid());
    // A home of "/" is turned away as well: the bind has to cover a folder of its own, not the
    // root that holds the shell and sshd.
    FSessionHome = User ? QString::fromLocal8Bit(User->pw_dir) : QString();
    if (FSessionHome.isEmpty() || FSessionHome == QLatin1String("/") ||
        !QFileInfo(FSessionHome).isDir()) {
        WhyNot = QStringLiteral("the user has no home folder to stand in for");
        return false;
    }
    // sshd wants this folder owned by root and not writable by others, which mode 0755 and the
    // root check above provide.
    if (!QFileInfo(PrivsepDir).isDir() &&
        ::mkdir(PrivsepDir.toLocal8Bit().constData(), 0755) != 0) {
        WhyNot = QStringLiteral("sshd lacks its folder ") + PrivsepDir;
        return false;
    }
    if (!prepare(RemotePath, WhyNot))
        return false;

    FServer = std::make_unique<QProcess>();
    FServer->setStandardOutputFile(QProcess::nullDevice());
    FServer->setStandardErrorFile(path(QStringLiteral("sshd.log")));
    FServer->setStandardInputFile(QProcess::nullDevice());
    FServer->start(Unshare,
                   {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                    QStringLiteral("private"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                    QStringLiteral("mount --bind \"$1\" \"$2\" && exec \"$3\" -D -e -f \"$4\""),
                    QStringLiteral("sh"), remoteHome(), FSessionHome, Sshd,
                    path(QStringLiteral("sshd_config"))});
    // This shows just that unshare was launched; a failing mount or a rejected configuration comes
    // to light in waitForLogin().
    if (!FServer->waitForStarted(10000)) {
        WhyNot = QStringLiteral("unshare does not start");
        return false;
    }
    return waitForLogin(WhyNot);
}

bool LocalSshd::waitForLogin(QString& WhyNot) {
    QElapsedTimer Clock;
    Clock.start();
    // The limit is checked between rounds, so a round begun at 19.9 s still runs to its end.
    while (Clock.elapsed() < 20000) {
        // One login per host name also records the server's key for each.
        bool All = true;
        // After the first failure the remaining names are skipped until the next round.
        for (const QString& Name : FHostNames)
            All = All && runProgram(QStringLiteral("ssh"),
                                    {QStringLiteral("-F"), path(QStringLiteral("ssh_config")), Name,
                                     QStringLiteral("true")})
                                 .exitCode == 0;
        if (All)
            return true;
        // Serves as the pause between rounds and also notices a server that has ended, so the test
        // need not sit out the 20 s.
        if (FServer->waitForFinished(100)) {
            WhyNot = QStringLiteral("sshd ended at once: ") + log();
            return false;
        }
    }
    WhyNot = QStringLiteral("no login through sshd within 20 s: ") + log();
    return false;
}

} // namespace velmora::test
