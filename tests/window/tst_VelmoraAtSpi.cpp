// The main window and the directory dialog as a screen reader reads them
// over AT-SPI: on a private X server (Xvfb) with a session bus of its own,
// Qt's AT-SPI bridge switched on, and a walker (atspi_walk.py, pyatspi) in
// another process reading the window, then the open dialog five times while
// it re-roots and re-reads its folders. The program must survive every
// walk, and the walker must find every control named.
//
// Skipped with a message where Xvfb, dbus-daemon, at-spi2-core or
// python3-pyatspi are missing.
#include "window/VelmoraMain.h"

#include "support/window/ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using velmora::test::ModalAnswerer;

namespace {

const char* const Python = "/usr/bin/python3";
const char* const BusLauncher = "/usr/libexec/at-spi-bus-launcher";
constexpr int DialogWalks = 5; // as many as atspi_walk.py makes

// A child started with one end of a pipe as the descriptor it announces
// itself on (Xvfb's display number, the bus's address); its first line, or
// "" when it ended without one.
struct Announced {
    pid_t pid = -1;
    QByteArray line;
};

Announced SpawnAnnouncing(const QByteArray& program, QList<QByteArray> args, int fdArg) {
    Announced child;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return child;
    // The write end survives the exec under a number of its own.
    const int writeEnd = fcntl(fds[1], F_DUPFD, 10);
    close(fds[1]);
    args[fdArg].replace("@FD", QByteArray::number(writeEnd));
    std::vector<char*> argv{const_cast<char*>(program.constData())};
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    // Still one thread: the application object does not exist yet.
    child.pid = fork();
    if (child.pid == 0) {
        // The child ends with this program, even when it crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(writeEnd);
    char c = 0;
    while (child.pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        child.line += c;
    close(fds[0]);
    return child;
}

void EndChild(pid_t& pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

bool OnPath(const char* program) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

// The X server and the session bus of this program, started before the
// application object so that Qt connects to them; both are ended, by their
// process ids, when the program ends.
class TDesktopSession {
public:
    bool Start() {
        for (const char* program : {"Xvfb", "dbus-daemon"})
            if (!OnPath(program))
                return Fail(QStringLiteral("%1 is not installed").arg(program));
        if (!QFileInfo(QString::fromLatin1(BusLauncher)).isExecutable())
            return Fail(QStringLiteral("at-spi2-core is not installed"));
        const Announced x = SpawnAnnouncing(
            "Xvfb", {"-displayfd", "@FD", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, 1);
        FXvfb = x.pid;
        if (x.line.isEmpty())
            return Fail(QStringLiteral("Xvfb did not start"));
        setenv("DISPLAY", (":" + x.line).constData(), 1);
        const Announced bus = SpawnAnnouncing(
            "dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=@FD"}, 3);
        FBus = bus.pid;
        if (bus.line.isEmpty())
            return Fail(QStringLiteral("dbus-daemon did not start"));
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.line.constData(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("QT_ACCESSIBILITY", "1", 1);
        setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
        return true;
    }
    ~TDesktopSession() {
        EndChild(FBus); // the AT-SPI bus it started ends with it
        EndChild(FXvfb);
    }
    const QString& Problem() const { return FProblem; }

private:
    bool Fail(const QString& Problem) {
        FProblem = Problem;
        return false;
    }
    pid_t FXvfb = -1;
    pid_t FBus = -1;
    QString FProblem;
};

TDesktopSession* Session = nullptr;

} // namespace

class TestVelmoraAtSpi : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

    // Why the tests cannot run here (empty when they can): the session or
    // the walker's library is missing.
    QString sessionMissing();
    // The built program on this X server, in a home of its own, with what it
    // prints on standard output; `Bus` false takes the session bus away, so
    // that D-Bus tries in vain to start one.
    void startProgram(QProcess& Program, bool Bus);

private slots:
    void screenReaderWalksTheWindowAndTheDirectoryDialog();
    void builtProgramIsReadOverTheBus();
    void builtProgramShowsWithoutASessionBus();
};

QString TestVelmoraAtSpi::sessionMissing() {
    const QString installs = QStringLiteral(" (scripts/velmora-setup test installs it)");
    if (!Session || !Session->Problem().isEmpty())
        return "no AT-SPI session: " + (Session ? Session->Problem() : QString()) + installs;
    QProcess probe;
    probe.start(QString::fromLatin1(Python), {"-c", "import pyatspi"});
    if (!probe.waitForFinished() || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0)
        return "no AT-SPI session: python3-pyatspi is not installed" + installs;
    return {};
}

void TestVelmoraAtSpi::startProgram(QProcess& Program, bool Bus) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = tmp.filePath(Bus ? "program-home" : "program-home-no-bus");
    QVERIFY(QDir().mkpath(home + "/.config"));
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("LANG", "de_DE.UTF-8");
    env.insert(Bus ? "VELMORA_SAY_WHEN_SHOWN" : "VELMORA_QUIT_WHEN_SHOWN", "1");
    if (!Bus)
        env.remove("DBUS_SESSION_BUS_ADDRESS");
    Program.setProcessEnvironment(env);
    Program.start(QStringLiteral(VELMORA_BIN_DIR "/velmora"), {});
    QVERIFY(Program.waitForStarted());
}

// The program connects to the session bus while its fonts load, before its
// first widget; its screen-reader bridge still finds the bus and the walker
// its whole window, every control named.
void TestVelmoraAtSpi::builtProgramIsReadOverTheBus() {
    if (const QString missing = sessionMissing(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    QProcess program;
    startProgram(program, true);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), 30000);
    QCOMPARE(program.readLine(), QByteArray("shown\n"));
    QProcess walker;
    walker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    walker.start(QString::fromLatin1(Python), {VELMORA_SOURCE_DIR "/tests/window/atspi_walk.py",
                                               QString::number(program.processId())});
    QVERIFY(walker.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(walker.canReadLine() || walker.state() == QProcess::NotRunning, 60000);
    const QJsonObject window = QJsonDocument::fromJson(walker.readLine()).object();
    walker.kill();
    walker.waitForFinished();
    program.terminate(); // SIGTERM: the window closes the ordinary way
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(window.value("walk").toString(), QStringLiteral("window"));
    QVERIFY2(window.value("unnamed").toArray().isEmpty(),
             QJsonDocument(window.value("unnamed").toArray()).toJson().constData());
    QVERIFY(window.value("nodes").toInt() > 40); // the whole form, not an empty frame
    QCOMPARE(window.value("progress").toArray(), QJsonArray{QStringLiteral("Fortschritt")});
}

// Without a session bus the attempt to reach one fails in the background;
// the window shows and the program ends as always.
void TestVelmoraAtSpi::builtProgramShowsWithoutASessionBus() {
    if (const QString missing = sessionMissing(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    QProcess program;
    startProgram(program, false);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(program.waitForFinished(30000), "the program did not end after showing its window");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(program.readAllStandardOutput(), QByteArray("shown\n"));
}

void TestVelmoraAtSpi::screenReaderWalksTheWindowAndTheDirectoryDialog() {
    if (const QString missing = sessionMissing(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));

    // Folders for the dialog to read while it is walked.
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QVERIFY(docs.startsWith(VELMORA_BINARY_DIR)); // inside the test's own home
    for (int i = 0; i < 30; ++i)
        QVERIFY(QDir().mkpath(docs + QStringLiteral("/d%1/sub").arg(i)));

    TfrmVelmora w(nullptr, tmp.path() + "/velmora.ini");
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));

    QProcess walker;
    walker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QList<QJsonObject> walks;
    QDialog* dialog = nullptr;
    int step = 0;
    // Between the dialog's walks it re-reads, re-roots and moves on, so that
    // folders come in while the next walk reads.
    const auto moveOn = [&] {
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("ShellTreeView"));
        const char* buttons[] = {nullptr, "spbComputer", "spbMyFiles", nullptr};
        if (const char* button = buttons[step++ % 4])
            dialog->findChild<QAbstractButton*>(QString::fromLatin1(button))->click();
        else
            QTest::keyClick(tree, Qt::Key_F5);
        walker.write("next\n");
    };
    connect(&walker, &QProcess::readyReadStandardOutput, this, [&] {
        while (walker.canReadLine()) {
            const QJsonObject walk = QJsonDocument::fromJson(walker.readLine()).object();
            walks << walk;
            if (walk.value("walk") == "window")
                QTimer::singleShot(0, &w, [&] {
                    w.findChild<QAbstractButton*>(QStringLiteral("btnPsDir"))->click();
                });
            else if (dialog && walks.size() <= DialogWalks)
                moveOn();
        }
    });
    ModalAnswerer answerer;
    answerer.act([&](QWidget* window) {
        dialog = qobject_cast<QDialog*>(window);
        walker.write("dialog\n");
    });
    // The walker's end, or a walker that hangs, closes the dialog.
    connect(&walker, &QProcess::finished, this, [&] {
        if (dialog)
            dialog->reject();
    });
    QTimer::singleShot(240000, &walker, [&] { walker.kill(); });
    walker.start(QString::fromLatin1(Python),
                 {VELMORA_SOURCE_DIR "/tests/window/atspi_walk.py",
                  QString::number(QCoreApplication::applicationPid())});
    QVERIFY(walker.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(walker.state() == QProcess::NotRunning, 250000);
    QCOMPARE(walker.exitStatus(), QProcess::NormalExit);
    QCOMPARE(walker.exitCode(), 0);

    QCOMPARE(walks.size(), 1 + DialogWalks);
    const QJsonObject window = walks.takeFirst();
    QCOMPARE(window.value("walk").toString(), QStringLiteral("window"));
    QVERIFY2(window.value("unnamed").toArray().isEmpty(),
             QJsonDocument(window.value("unnamed").toArray()).toJson().constData());
    QVERIFY(window.value("focused").toArray().contains(QStringLiteral("PS-Verzeichnis")));
    QCOMPARE(window.value("progress").toArray(), QJsonArray{QStringLiteral("Fortschritt")});
    for (const QJsonObject& walk : std::as_const(walks)) {
        QCOMPARE(walk.value("walk").toString(), QStringLiteral("dialog"));
        QVERIFY(walk.value("nodes").toInt() > 20);
        QVERIFY2(walk.value("unnamed").toArray().isEmpty(),
                 QJsonDocument(walk.value("unnamed").toArray()).toJson().constData());
    }
}

int main(int argc, char* argv[]) {
    // Listing the test functions needs no session.
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "-functions") == 0;
    TDesktopSession session;
    if (!listing) {
        session.Start();
        Session = &session;
    }
    int rc = 0;
    {
        // Without an X server the test is skipped on the platform it came with.
        if (!session.Problem().isEmpty())
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QApplication app(argc, argv);
        TestVelmoraAtSpi test;
        rc = QTest::qExec(&test, argc, argv);
    }
    return rc;
}

#include "tst_VelmoraAtSpi.moc"
