// SIGTERM, SIGHUP and SIGINT to the window: the running Ghostscript stops at
// once, nothing is left in the destination, open boxes close and the window
// goes, during a run and outside one.
#include "window/CloseOnStop.h"

#include "conversion/GsProcess.h"
#include "conversion/StopSignals.h"
#include "dialogs/MsgDialogs.h"
#include "support/FakeGs.h"
#include "window/HistoryCombo.h"
#include "window/VelmoraMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <signal.h>
#include <unistd.h>

using velmora::test::FakeGsDir;

// Sends real signals to the test process itself, so each test installs the handlers before it does
// anything that can lead to a signal.
class TestStopSignals : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

    // Fills in the fields by their object names, as a user would before a run. The settings file
    // lies in the temporary folder, which all tests of the class share.
    std::unique_ptr<TfrmVelmora> window(const QString& gsDir, const QString& src,
                                        const QString& dst) {
        auto w = std::make_unique<TfrmVelmora>(nullptr, tmp.path() + "/velmora.ini");
        w->findChild<QLineEdit*>("edtGsDir")->setText(gsDir);
        w->findChild<THistoryCombo*>("edtPsDir")->setEditText(src);
        w->findChild<THistoryCombo*>("edtPdfDir")->setEditText(dst);
        w->findChild<THistoryCombo*>("edtPsFiles")->setEditText("*.ps");
        return w;
    }

private slots:
    // Cancelling is state of the whole process, not of a window; it is reset so that one test's
    // stop does not reach the next.
    void cleanup() { TGsProcess::ResetCancel(); }

    void signalDuringARunStopsItAndClosesTheWindow_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void signalDuringARunStopsItAndClosesTheWindow() {
        QFETCH(int, signal);
        const QString log = tmp.filePath("run.log");
        // The folder outlives the single data row. A log left by the row before would make the
        // timer below send its signal before any Ghostscript has started.
        QFile::remove(log);
        FakeGsDir gs(QStringLiteral("echo start >> '%1'\nsleep 20\necho end >> '%1'\n").arg(log));
        const QString src = tmp.filePath("src"), dst = tmp.filePath("dst");
        QDir(dst).removeRecursively();
        QVERIFY(QDir().mkpath(src) && QDir().mkpath(dst));
        for (const char* name : {"/a.ps", "/b.ps", "/c.ps"}) {
            QFile f(src + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("%!PS\n");
        }
        TStopSignals stops;
        // Without installed handlers the default action of these signals would end the test
        // program.
        QVERIFY(stops.Install());
        auto w = window(gs.path(), src, dst);
        CloseOnStop(stops, *w);
        w->show();
        // The signal comes once a Ghostscript has started (a timer of the
        // run's loop looks every 10 ms).
        QTimer look;
        look.setInterval(10);
        connect(&look, &QTimer::timeout, [&] {
            if (QFile::exists(log)) {
                look.stop();
                ::kill(::getpid(), signal);
            }
        });
        // Started before the conversion, because it is the run's own loop that has to serve this
        // timer.
        look.start();
        QElapsedTimer clock;
        clock.start();
        w->btnConvertClick();
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 15000);

        QVERIFY2(clock.elapsed() < 10000, "the run waited for Ghostscript");
        QVERIFY(!w->Running());
        QFile logFile(log);
        QVERIFY(logFile.open(QIODevice::ReadOnly));
        // The files under way were stopped; none started after the signal.
        const QByteArray started = logFile.readAll();
        QVERIFY(!started.contains("end"));
        // There are three source files, so at most three starts, depending on how many run side by
        // side.
        QVERIFY(started.count("start") <= 3);
        // Hidden entries are listed too, so that a leftover temporary file with a leading dot is
        // noticed.
        QCOMPARE(QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void signalClosesAnOpenBoxAndEndsTheProgram() {
        TStopSignals stops;
        QVERIFY(stops.Install());
        auto w = window(tmp.path(), tmp.path(), tmp.path());
        CloseOnStop(stops, *w);
        w->show();
        bool boxReturned = false;
        // Runs only once exec() below is turning. InfoMessage blocks in its own loop, so
        // boxReturned becomes true only when the box has really been closed.
        QTimer::singleShot(0, [&] {
            InfoMessage(QStringLiteral("Eine Meldung"));
            boxReturned = true;
        });
        // The signal comes while the box is open, from the box's own loop.
        QTimer look;
        look.setInterval(10);
        connect(&look, &QTimer::timeout, [&] {
            if (QWidget* box = QApplication::activeModalWidget(); box && box->isVisible()) {
                look.stop();
                ::kill(::getpid(), SIGTERM);
            }
        });
        look.start();
        // Turns a hang into a failure: exec() would then return 1 instead of 0.
        QTimer::singleShot(15000, [] { QCoreApplication::exit(1); }); // not reached when it works
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(boxReturned);
        QVERIFY(!w->isVisible());
    }
};

QTEST_MAIN(TestStopSignals)
#include "tst_CloseOnStop.moc"
