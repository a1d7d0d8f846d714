// Work put off until the window's first paint: it runs once, after that
// paint and never before it, and also for a window that is never painted.
#include "dialogs/AfterFirstPaint.h"

#include <QtTest>

namespace {

class TCountingWindow : public QWidget {
public:
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++Paints; }
};

} // namespace

class TestAfterFirstPaint : public QObject {
    Q_OBJECT

private slots:
    void runsOnceAfterTheFirstPaint() {
        TCountingWindow window;
        window.resize(200, 100);
        int runs = 0;
        int paintsBefore = -1;
        TAfterFirstPaint::Install(&window, [&] {
            ++runs;
            paintsBefore = window.Paints;
        });
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0);
        window.show();
        QTRY_COMPARE(runs, 1);
        QVERIFY(paintsBefore >= 1);
        // Later paints run nothing.
        window.repaint();
        window.update();
        QTRY_VERIFY(window.Paints > paintsBefore + 1);
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
    }

    void runsForAWindowNeverPainted() {
        TCountingWindow window;
        bool ran = false;
        TAfterFirstPaint::Install(
            &window, [&] { ran = true; }, 20);
        QTRY_VERIFY(ran);
        QCOMPARE(window.Paints, 0);
    }
};

QTEST_MAIN(TestAfterFirstPaint)
#include "tst_AfterFirstPaint.moc"
