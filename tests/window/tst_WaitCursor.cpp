// The wait cursor over the windows while Ghostscript converts, and the
// normal cursor back after every kind of end.
#include "window/WaitCursor.h"

#include "conversion/GsConversion.h"
#include "support/FakeGs.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using velmora::test::FakeGsDir;
using velmora::test::RecordingReport;

class tst_WaitCursor : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallWaitCursor(); }
    void cleanupTestCase() { SetBusyIndicator(nullptr); }

    void showsWhileGhostscriptRuns_data() {
        QTest::addColumn<QString>("script");
        QTest::newRow("clean end") << QStringLiteral("sleep 0.5");
        QTest::newRow("output") << QStringLiteral("sleep 0.5; echo Error");
        QTest::newRow("killed") << QStringLiteral("sleep 0.5; kill -KILL $$");
    }

    void showsWhileGhostscriptRuns() {
        QFETCH(QString, script);
        FakeGsDir gs(script);
        QTemporaryDir dest;
        const QString psFile = dest.filePath(QStringLiteral("in.ps"));
        QFile ps(psFile);
        QVERIFY(ps.open(QIODevice::WriteOnly));
        ps.write("%!PS\n");
        ps.close();

        // The run keeps the event loop going, so a timer sees the cursor.
        Qt::CursorShape during = Qt::ArrowCursor;
        bool sampled = false;
        QTimer::singleShot(200, [&] {
            sampled = true;
            if (const QCursor* cursor = QApplication::overrideCursor())
                during = cursor->shape();
        });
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
