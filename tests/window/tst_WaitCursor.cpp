// The wait cursor over the windows while Ghostscript converts, and the
// normal cursor back after every kind of end.
#include "window/WaitCursor.h"

#include "conversion/GsConversion.h"
#include "support/FakeGs.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

using velmora::test::FakeGsDir;
using velmora::test::RecordingReport;

class tst_WaitCursor : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallWaitCursor(); }
    void cleanupTestCase() { SetBusyIndicator(nullptr); }

    void showsWhileGhostscriptRuns_data() {
        QTest::addColumn<QString>("end"); // what the stand-in does once let go
        QTest::newRow("clean end") << QStringLiteral("true");
        QTest::newRow("output") << QStringLiteral("echo Error");
        QTest::newRow("killed") << QStringLiteral("kill -KILL $$");
    }

    void showsWhileGhostscriptRuns() {
        QFETCH(QString, end);
        QTemporaryDir dest, scratch;
        // The stand-in runs until the test has seen the cursor and lets it go
        // (after 20 s without that it ends all the same).
        const QString gate = scratch.filePath(QStringLiteral("gate"));
        QCOMPARE(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
        FakeGsDir gs(QStringLiteral("timeout 20 head -n 1 '%1' > /dev/null; %2").arg(gate, end));
        const QString psFile = dest.filePath(QStringLiteral("in.ps"));
        QFile ps(psFile);
        QVERIFY(ps.open(QIODevice::WriteOnly));
        ps.write("%!PS\n");
        ps.close();

        // The run keeps the event loop going, so a timer sees the cursor (it
        // comes through the event queue) and then lets the child end.
        Qt::CursorShape during = Qt::ArrowCursor;
        bool sampled = false;
        QTimer look;
        look.setInterval(10);
        connect(&look, &QTimer::timeout, [&] {
            const QCursor* cursor = QApplication::overrideCursor();
            if (!sampled && cursor) {
                during = cursor->shape();
                sampled = true;
            }
            if (sampled && velmora::test::writeLineIfRead(gate))
                look.stop();
        });
        look.start();
        RecordingReport report;
        TGsConversion conversion(report);
        conversion.ConvertFile(TGsJob{gs.path(), psFile, dest.path(), QStringLiteral("printer"),
                                      QStringLiteral("128"), nullptr, -4, false, false});
        QVERIFY(sampled);
        QCOMPARE(during, Qt::WaitCursor);
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }
};

QTEST_MAIN(tst_WaitCursor)
#include "tst_WaitCursor.moc"
