// SIGTERM, SIGHUP and SIGINT without a window: the running conversion is told
// to stop at once (in the handler) and the event loop hears of the signal.
#include "conversion/StopSignals.h"

#include "conversion/GsProcess.h"

#include <QSignalSpy>
#include <QTest>

#include <signal.h>

class tst_StopSignals : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { TGsProcess::ResetCancel(); }

    void signalCancelsTheRunAndReachesTheEventLoop_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void signalCancelsTheRunAndReachesTheEventLoop() {
        QFETCH(int, signal);
        TStopSignals stops;
        QVERIFY(stops.Install());
        QVERIFY(stops.Install()); // a second call keeps the first handlers
        QSignalSpy requested(&stops, &TStopSignals::StopRequested);
        QVERIFY(::raise(signal) == 0);
        QVERIFY(TGsProcess::CancelRequested()); // before any event was handled
        QTRY_COMPARE(requested.size(), 1);
        QCOMPARE(requested.front().front().toInt(), signal);
    }

    void handlersGoWithTheObject() {
        {
            TStopSignals stops;
            QVERIFY(stops.Install());
        }
        struct sigaction current {};
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            QVERIFY(::sigaction(signal, nullptr, &current) == 0);
            QVERIFY(current.sa_handler == SIG_DFL);
        }
    }
};

QTEST_GUILESS_MAIN(tst_StopSignals)
#include "tst_StopSignals.moc"
