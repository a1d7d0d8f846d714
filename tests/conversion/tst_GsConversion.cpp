// The Ghostscript child and the judgement of its end, with fake bin/gs
// scripts for the faults the real interpreter cannot be made to show.
#include "conversion/GsConversion.h"
#include "conversion/GsProcess.h"

#include "support/FakeGs.h"
#include "support/Secrets.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using velmora::test::FakeGsDir;
using velmora::test::RecordingReport;

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// The part of a fake gs that writes a PDF marked `text` (fakePdf) to the
// file named by -sOutputFile=.
QString writeOutput(const char* text) {
    return S("for a; do case \"$a\" in -sOutputFile=*) printf '%s' '") +
           QString::fromLatin1(velmora::test::fakePdf(text)) +
           S("' > \"${a#-sOutputFile=}\";; esac; done\n");
}

// What the busy indicator was told, in order.
QList<bool> busyCalls;
void recordBusy(bool busy) {
    busyCalls << busy;
}

QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class tst_GsConversion : public QObject {
    Q_OBJECT

private slots:
    void judgesTheEnd_data();
    void judgesTheEnd();
    void reportsAMissingExecutable();
    void capturesLargeOutputOnBothStreams();
    void keepsTheEventLoopRunning();
    void waitsForTheChildEvenWhenTheApplicationQuits();
    void thePasswordReachesGhostscriptNowhere_data();
    void thePasswordReachesGhostscriptNowhere();
    void replacesTheTargetOnlyAfterANormalEnd_data();
    void replacesTheTargetOnlyAfterANormalEnd();
    void refusesAPasswordRc4CannotCarry();
    void floodOfOutputIsBoundedAndCanBeStopped();
    void measuresNamesInBytes_data();
    void measuresNamesInBytes();
    void stopsAChildAtItsTimeLimit_data();
    void stopsAChildAtItsTimeLimit();
    void namesTheTimeLimit_data();
    void namesTheTimeLimit();
};

void tst_GsConversion::judgesTheEnd_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("converted");
    QTest::addColumn<QStringList>("outputs");

    const QString pdf = writeOutput("%PDF");
    QTest::newRow("silent") << pdf + S("exit 0") << true << QStringList();
    QTest::newRow("comments only")
        << pdf + S("echo '%%Pages: 1'; echo '%%EOF'") << true << QStringList();
    QTest::newRow("warning, normal end") << pdf + S("echo '%%Pages: 1'; echo 'Warning: odd font'")
                                         << false << QStringList{S("Warning: odd font")};
    QTest::newRow("stderr only, normal end") << pdf + S("echo 'note' >&2") << true << QStringList();
    QTest::newRow("exit status") << S("echo out; echo '%%c'; echo err >&2; exit 3") << false
                                 << QStringList{
                                        S("out\nerr\nGhostscript endete mit dem Exit-Status 3.")};
    QTest::newRow("silent failure")
        << S("echo '**** Could not open the file' >&2; exit 1") << false
        << QStringList{
               S("**** Could not open the file\nGhostscript endete mit dem Exit-Status 1.")};
    QTest::newRow("killed") << S("kill -KILL $$") << false
                            << QStringList{
                                   S("Ghostscript wurde durch das Signal 9 (Killed) beendet.")};
}

void tst_GsConversion::judgesTheEnd() {
    QFETCH(QString, script);
    QFETCH(bool, converted);
    QFETCH(QStringList, outputs);
    FakeGsDir gs(script);
    QTemporaryDir dest;
    RecordingReport report;
    TGsConversion conversion(report);
    busyCalls.clear();
    SetBusyIndicator(recordBusy);

    const QString psFile = dest.filePath(S("in.ps"));
    writeFile(psFile, "%!PS\n");
    QCOMPARE(conversion.ConvertFile(TGsJob{gs.path(), psFile, dest.path(), S("printer"), S("128"),
                                           nullptr, -4, false, false}),
             converted);
    QCOMPARE(report.outputs, outputs);
    QCOMPARE(report.errors, converted ? QStringList() : QStringList{FileErrorText(psFile)});
    QCOMPARE(report.clears, 1);
    SetBusyIndicator(nullptr);
    // On while the child ran, and off again however it ended.
    QCOMPARE(busyCalls, (QList<bool>{true, false}));
}

void tst_GsConversion::reportsAMissingExecutable() {
    QTemporaryDir gsDir; // no bin/gs inside
    QTemporaryDir dest;
    RecordingReport report;
    TGsConversion conversion(report);
    QTemporaryDir source;
    const QString psFile = source.filePath(S("a.ps"));
    writeFile(psFile, "%!PS\n");
    const QStringList before = entries(QDir::tempPath());

    QVERIFY(!conversion.ConvertFile(TGsJob{gsDir.path(), psFile, dest.path(), S("screen"), S("40"),
                                           SecretOf(S("secret")), -4, false, true}));
    // The message names the program that was tried.
    QCOMPARE(report.errors,
             (QStringList{S("Fehler beim Starten von Ghostscript!\r\n") + gsDir.path() +
                              S("/bin/gs\r\nNo such file or directory"),
                          FileErrorText(psFile)}));
    QVERIFY(report.outputs.isEmpty());
    // Neither the password file nor the temporary PDF is left behind.
    QCOMPARE(entries(QDir::tempPath()), before);
    QVERIFY(entries(dest.path()).isEmpty());
}

void tst_GsConversion::capturesLargeOutputOnBothStreams() {
    // 50 MB on standard output while 5 MB go to standard error: neither pipe
    // may stall the child, and nothing may be lost.
    FakeGsDir gs(S("( yes 'to stderr' | head -c 5000000 >&2 ) &\n"
                   "yes 'a line of console output' | head -c 52428800\n"
                   "printf 'z\\0end'\nwait"));
    const TGsProcessResult result = TGsProcess::Run(gs.filePath(S("bin/gs")), {}, gs.path());
    QVERIFY(result.NormalEnd());
    QByteArray expected = QByteArray("a line of console output\n").repeated(52428800 / 25 + 1);
    expected.truncate(52428800);
    expected.append("z\0end", 5);
    QVERIFY(result.StdOut == expected);
    QCOMPARE(result.StdErr.size(), qsizetype(5000000));
}

void tst_GsConversion::keepsTheEventLoopRunning() {
    // The child ends only once a timer of the waiting loop has let it go,
    // ten ticks into the wait (after 20 s without that it gives up silent).
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QByteArray gate = QFile::encodeName(scratch.filePath(S("gate")));
    QCOMPARE(::mkfifo(gate.constData(), 0600), 0);
    FakeGsDir gs(
        S("timeout 20 head -n 1 '%1' > /dev/null && echo done").arg(QFile::decodeName(gate)));
    int ticks = 0;
    bool released = false;
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, [&] {
        // Until the child has the pipe open, the next tick tries again.
        if (++ticks >= 10 && !released)
            released = velmora::test::writeLineIfRead(QFile::decodeName(gate));
    });
    timer.start();
    const TGsProcessResult result = TGsProcess::Run(gs.filePath(S("bin/gs")), {}, gs.path());
    QCOMPARE(result.StdOut, QByteArray("done\n"));
    QVERIFY(released);
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
}

void tst_GsConversion::waitsForTheChildEvenWhenTheApplicationQuits() {
    // A quit while the child runs ends every nested event loop; the wait
    // must still last until the child has ended. The child waits on a named
    // pipe: once it holds the pipe, a timer asks the application to quit,
    // and lets the child go only on a later tick, which comes only while
    // the wait goes on (after 20 s without that the child gives up silent).
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QByteArray gate = QFile::encodeName(scratch.filePath(S("gate")));
    QCOMPARE(::mkfifo(gate.constData(), 0600), 0);
    FakeGsDir gs(
        S("timeout 20 head -n 1 '%1' > /dev/null && echo done").arg(QFile::decodeName(gate)));
    TGsProcessResult result;
    int held = -1; // the pipe's writing end, once the child reads it
    bool released = false;
    QTimer look;
    look.setInterval(10);
    connect(&look, &QTimer::timeout, [&] {
        if (held < 0) {
            // Fails (ENXIO) until the child has opened the pipe.
            held = ::open(gate.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (held >= 0)
                QCoreApplication::quit();
            return;
        }
        released = ::write(held, "go\n", 3) == 3;
        ::close(held);
        look.stop();
    });
    QTimer::singleShot(0, [&] {
        look.start();
        result = TGsProcess::Run(gs.filePath(S("bin/gs")), {}, gs.path());
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    QVERIFY(released);
    QCOMPARE(result.StdOut, QByteArray("done\n"));
}

void tst_GsConversion::thePasswordReachesGhostscriptNowhere_data() {
    QTest::addColumn<QString>("keyLength");
    QTest::addColumn<QString>("end");
    for (const char* bits : {"40", "128", "256"}) {
        QTest::addRow("%s, normal", bits) << S(bits) << S("exit 0");
        QTest::addRow("%s, failure", bits) << S(bits) << S("exit 1");
        QTest::addRow("%s, killed", bits) << S(bits) << S("kill -KILL $$");
    }
}

void tst_GsConversion::thePasswordReachesGhostscriptNowhere() {
    QFETCH(QString, keyLength);
    QFETCH(QString, end);
    // The script records its argument list and environment, the kind of
    // each descriptor it holds, and what every file among them holds.
    FakeGsDir gs(S("log=\"$(dirname \"$0\")/..\"\n"
                   "tr '\\0' '\\n' < /proc/$$/cmdline > \"$log/cmdline\"\n"
                   "tr '\\0' '\\n' < /proc/$$/environ > \"$log/environ\"\n"
                   "for f in /proc/$$/fd/*; do echo \"${f##*/} $(stat -L -c '%F' \"$f\")\"\n"
                   "  [ -f \"$f\" ] && cat \"$f\" >> \"$log/content\"; done > \"$log/kinds\"\n") +
                 end);
    QTemporaryDir dest;
    writeFile(dest.filePath(S("a.ps")), "%!PS\n");
    const QStringList before = entries(QDir::tempPath());
    RecordingReport report;
    const QString password = S("Geheim wört\"1");
    TGsConversion(report).ConvertFile(TGsJob{gs.path(), dest.filePath(S("a.ps")), dest.path(),
                                             S("printer"), keyLength, SecretOf(password), -1856,
                                             false, true});

    const QByteArray cmdline = readAll(gs.filePath(S("cmdline")));
    QVERIFY(cmdline.contains("\n-sDEVICE#pdfwrite\n")); // the PDF device from the start
    QVERIFY(!cmdline.contains("NODISPLAY"));
    const QByteArray kinds = readAll(gs.filePath(S("kinds")));
    QVERIFY2(kinds.contains("regular"), kinds.constData()); // the source and the output
    // No pipe but the standard streams.
    for (const QByteArray& line : kinds.split('\n'))
        QVERIFY2(line.toInt() <= 2 || !line.contains("fifo"), kinds.constData());
    // The source among them (and the script the shell reads).
    QVERIFY(readAll(gs.filePath(S("content"))).contains("%!PS\n"));
    for (const char* log : {"cmdline", "environ", "content"}) {
        const QByteArray logged = readAll(gs.filePath(S(log)));
        QVERIFY2(!logged.contains("Geheim"), log);
        QVERIFY2(!logged.contains("eheim w"), log);
    }
    QCOMPARE(entries(QDir::tempPath()), before);
    QCOMPARE(entries(dest.path()), QStringList{S("a.ps")});
}

void tst_GsConversion::replacesTheTargetOnlyAfterANormalEnd_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("converted");
    QTest::addColumn<QByteArray>("target");

    QTest::newRow("normal end") << writeOutput("NEW") << true << velmora::test::fakePdf("NEW");
    QTest::newRow("normal end with output")
        << writeOutput("NEW") + S("echo Warning") << false << velmora::test::fakePdf("NEW");
    QTest::newRow("nothing written") << S("exit 0") << false << QByteArray("OLD");
    QTest::newRow("exit status") << writeOutput("BROKEN") + S("exit 1") << false
                                 << QByteArray("OLD");
    QTest::newRow("killed") << writeOutput("BROKEN") + S("kill -KILL $$") << false
                            << QByteArray("OLD");
}

void tst_GsConversion::replacesTheTargetOnlyAfterANormalEnd() {
    QFETCH(QString, script);
    QFETCH(bool, converted);
    QFETCH(QByteArray, target);
    FakeGsDir gs(script);
    QTemporaryDir dest;
    const QString pdf = dest.filePath(S("a.pdf"));
    writeFile(pdf, "OLD");
    QFile::setPermissions(pdf, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ReadGroup);
    QTemporaryDir source;
    writeFile(source.filePath(S("a.ps")), "%!PS\n");
    RecordingReport report;

    QCOMPARE(TGsConversion(report).ConvertFile(TGsJob{gs.path(), source.filePath(S("a.ps")),
                                                      dest.path(), S("printer"), S("128"), nullptr,
                                                      -4, false, false}),
             converted);
    QCOMPARE(readAll(pdf), target);
    QCOMPARE(entries(dest.path()), QStringList{S("a.pdf")}); // no temporary file left
    QCOMPARE(QFile::permissions(pdf) & 0x0777, QFileDevice::Permissions(0x0640));
}

void tst_GsConversion::refusesAPasswordRc4CannotCarry() {
    FakeGsDir gs(S("touch \"$(dirname \"$0\")/../ran\""));
    QTemporaryDir dest;
    QTemporaryDir source;
    const QString psFile = source.filePath(S("a.ps"));
    writeFile(psFile, "%!PS\n");
    // Characters PDFDocEncoding lacks; a zero character too.
    for (const QString& password : {S("Ωmega"), S("smile 😀"), S("a") + QChar(0) + S("b")}) {
        for (const char* keyLength : {"40", "128"}) {
            RecordingReport report;
            QVERIFY(!TGsConversion(report).ConvertFile(
                TGsJob{gs.path(), psFile, dest.path(), S("printer"), S(keyLength),
                       SecretOf(password), -4, false, false}));
            QCOMPARE(report.errors.size(), 2);
            QCOMPARE(report.errors[0],
                     S("Das Kennwort enthält Zeichen, die mit 40 oder 128 Bit nicht "
                       "verschlüsselt werden können. Bitte wählen Sie 256 Bit (AES)."));
            QCOMPARE(report.errors[1], FileErrorText(psFile));
            QVERIFY(!QFileInfo::exists(gs.filePath(S("ran"))));
            QVERIFY(entries(dest.path()).isEmpty());
        }
    }
}

void tst_GsConversion::floodOfOutputIsBoundedAndCanBeStopped() {
    QTemporaryDir dest;
    const QString psFile = dest.filePath(S("in.ps"));
    writeFile(psFile, "%!PS\n");
    {
        // 40 MB of comments with one complaint in the middle, then 40 MB of
        // warnings: the complaint decides, the viewer gets the first and
        // the last lines and a line saying how much was left out.
        FakeGsDir gs(writeOutput("%PDF") +
                     S("yes '%%Page: 1' | head -n 4000000\necho 'Error: in the middle'\n"
                       "yes 'Warning: font substituted' | head -n 1500000\n"));
        RecordingReport report;
        QVERIFY(!TGsConversion(report).ConvertFile(TGsJob{
            gs.path(), psFile, dest.path(), S("printer"), S("128"), nullptr, -4, false, false}));
        QCOMPARE(report.outputs.size(), 1);
        const QString& shown = report.outputs[0];
        QVERIFY(shown.startsWith(S("Error: in the middle\nWarning: font substituted\n")));
        QVERIFY(shown.size() < 2 * 1024 * 1024 + 200);
        QVERIFY(shown.contains(S(" Bytes der Ausgabe von Ghostscript ausgelassen")));
        QVERIFY(shown.endsWith(S("Warning: font substituted")));
    }
    {
        // Output without end: a cancel stops the child and the run at once.
        // The cancel comes while the child runs: a timer of the run's loop
        // looks for the file the child makes as it starts.
        QTemporaryDir scratch;
        const QString started = scratch.filePath(S("started"));
        FakeGsDir gs(S(": > '%1'; exec yes 'Warning: font substituted'").arg(started));
        RecordingReport report;
        QTimer look;
        look.setInterval(10);
        connect(&look, &QTimer::timeout, [&] {
            if (QFile::exists(started)) {
                look.stop();
                TGsProcess::RequestCancel();
            }
        });
        look.start();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!TGsConversion(report).ConvertFile(TGsJob{
            gs.path(), psFile, dest.path(), S("printer"), S("128"), nullptr, -4, false, false}));
        TGsProcess::ResetCancel();
        QVERIFY2(clock.elapsed() < 20000, "the cancel waited for the output");
        QVERIFY(report.outputs.isEmpty());
        QVERIFY(report.errors.isEmpty());
    }
    // The first run's PDF (a normal end puts it in place, with its output
    // shown); nothing of the stopped one.
    QCOMPARE(entries(dest.path()), (QStringList{S("in.pdf"), S("in.ps")}));
}

void tst_GsConversion::measuresNamesInBytes_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("converted");
    // The file system's limit is 255 bytes per name, whatever the characters.
    QTest::newRow("251 ASCII, PDF name 255 bytes") << QString(251, u'n') << true;
    QTest::newRow("125 umlauts, PDF name 254 bytes") << QString(125, u'ä') << true;
    QTest::newRow("126 umlauts, PDF name 256 bytes") << QString(126, u'ä') << false;
}

void tst_GsConversion::measuresNamesInBytes() {
    QFETCH(QString, base);
    QFETCH(bool, converted);
    FakeGsDir gs(writeOutput("NEW"));
    QTemporaryDir dest;
    QTemporaryDir source;
    // The source's own name fits (".ps" is one byte shorter than ".pdf").
    const QString psFile = source.filePath(base + S(".ps"));
    writeFile(psFile, "%!PS\n");
    RecordingReport report;
    QCOMPARE(TGsConversion(report).ConvertFile(TGsJob{gs.path(), psFile, dest.path(), S("printer"),
                                                      S("128"), nullptr, -4, false, false}),
             converted);
    if (converted) {
        QCOMPARE(readAll(dest.filePath(base + S(".pdf"))), velmora::test::fakePdf("NEW"));
        QCOMPARE(report.errors, QStringList());
    } else {
        QCOMPARE(report.errors.size(), 2);
        QVERIFY2(report.errors[0].startsWith(S("Der Name der PDF-Datei ist länger als 255 Bytes!")),
                 qPrintable(report.errors[0]));
        QVERIFY(report.errors[0].contains(base + S(".pdf")));
        QVERIFY(entries(dest.path()).isEmpty());
    }
}

// What the real Ghostscript cannot be made to do: ignore SIGTERM, or leave
// scratch files and end at a chosen moment.
void tst_GsConversion::stopsAChildAtItsTimeLimit_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<bool>("timedOut");
    QTest::addColumn<int>("signal"); // 0: ended by itself
    QTest::addColumn<QByteArray>("out");

    // Each writes a scratch file where Ghostscript writes its own.
    const QString scratch = S("echo x > \"$TMPDIR/gs_scratch\"; echo begun\n");
    QTest::newRow("ends on SIGTERM")
        << scratch + S("exec sleep 30") << 300 << true << int(SIGTERM) << QByteArray("begun\n");
    // SIGKILL follows after the grace period.
    QTest::newRow("ignores SIGTERM") << scratch + S("trap '' TERM\nwhile :; do sleep 0.1; done")
                                     << 300 << true << int(SIGKILL) << QByteArray("begun\n");
    QTest::newRow("ends in time") << scratch + S("sleep 0.1; echo done") << 20000 << false << 0
                                  << QByteArray("begun\ndone\n");
    QTest::newRow("no limit") << scratch + S("sleep 0.5; echo done") << 0 << false << 0
                              << QByteArray("begun\ndone\n");
}

void tst_GsConversion::stopsAChildAtItsTimeLimit() {
    QFETCH(QString, script);
    QFETCH(int, limitMs);
    QFETCH(bool, timedOut);
    QFETCH(int, signal);
    QFETCH(QByteArray, out);
    FakeGsDir gs(script);
    const QStringList before = entries(QDir::tempPath());
    QElapsedTimer clock;
    clock.start();
    const TGsProcessResult result =
        TGsProcess::Run(gs.filePath(S("bin/gs")), {}, gs.path(), {}, {}, limitMs);
    QVERIFY2(clock.elapsed() < 20000, "the limit did not stop the child");
    QCOMPARE(result.TimedOut, timedOut);
    QVERIFY(!result.Cancelled);
    QCOMPARE(result.TimeLimitMs, qint64(limitMs));
    QCOMPARE(result.NormalEnd(), !timedOut);
    QCOMPARE(result.Crashed, signal != 0);
    QCOMPARE(result.ExitCode, signal);
    QCOMPARE(result.StdOut, out);
    if (timedOut)
        QCOMPARE(DescribeAbnormalEnd(result), TimeLimitText(limitMs));
    // The child's scratch folder went with it, stopped or not.
    QCOMPARE(entries(QDir::tempPath()), before);
    QVERIFY(!TGsProcess::CancelRequested()); // only that child was affected
}

void tst_GsConversion::namesTheTimeLimit_data() {
    QTest::addColumn<qint64>("limitMs");
    QTest::addColumn<QString>("seconds");
    QTest::newRow("600 s") << qint64(600000) << S("600 Sekunden");
    QTest::newRow("1 s") << qint64(1000) << S("1 Sekunde");
    QTest::newRow("2 s") << qint64(2000) << S("2 Sekunden");
    QTest::newRow("1.5 s") << qint64(1500) << S("1,5 Sekunden");
    QTest::newRow("0.3 s") << qint64(300) << S("0,3 Sekunden");
    QTest::newRow("2.05 s") << qint64(2050) << S("2,05 Sekunden");
    QTest::newRow("a day") << qint64(86400000) << S("86400 Sekunden");
}

void tst_GsConversion::namesTheTimeLimit() {
    QFETCH(qint64, limitMs);
    QFETCH(QString, seconds);
    QCOMPARE(TimeLimitText(limitMs), S("Ghostscript hat die Zeitgrenze von ") + seconds +
                                         S(" überschritten und wurde beendet."));
}

QTEST_MAIN(tst_GsConversion)
#include "tst_GsConversion.moc"
