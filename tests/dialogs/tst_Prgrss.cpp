// The activity bar as a widget: status rules, timer, nudges and its painting.
#include "dialogs/Prgrss.h"

#include <QAccessible>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Counts repaint requests (invalidating the control).
class CountingBar : public TBarProgress {
public:
    using TBarProgress::TBarProgress;
    int invalidations = 0;

protected:
    void Invalidate() override {
        ++invalidations;
        TBarProgress::Invalidate();
    }
};

// Returns once the event loop has run for two of the bar's timer periods: a
// step its timer would take, had it been left running, would have come
// first (a timer started earlier with half the interval fires earlier).
bool passTwoTimerPeriods(const TCustomProgress& bar) {
    QTimer later;
    later.setSingleShot(true);
    later.setTimerType(Qt::PreciseTimer);
    QSignalSpy fired(&later, &QTimer::timeout);
    later.start(2 * bar.TimerInterval());
    return fired.wait(30000);
}

QPalette fixedPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(10, 20, 30));
    p.setColor(QPalette::Button, QColor(40, 50, 60));
    p.setColor(QPalette::Dark, QColor(70, 80, 90));
    p.setColor(QPalette::Light, QColor(200, 210, 220));
    return p;
}

// Advances the bar by `steps` steps without its timer.
void stepBy(TCustomProgress& bar, int steps) {
    const TProgressStatus old = bar.Status();
    const int interval = bar.Interval();
    bar.setStatus(psNudge);
    bar.setInterval(0);
    for (int i = 0; i < steps; ++i)
        bar.Nudge();
    bar.setInterval(interval);
    bar.setStatus(old);
}

} // namespace

class TstPrgrss : public QObject {
    Q_OBJECT

private slots:
    void constructorDefaults();
    void statusRules();
    void nudgeCountsOnlyInNudgeMode();
    void pauseRunsTheTimerWithoutChangingStatus();
    void timerAnimatesUntilStopped();
    void resetReturnsToTheLeftEnd();
    void paintsBorderBackgroundAndBar();
    void paintTurnsAtTheRightEnd();
    void screenReadersMeetABusyProgressIndicator();
};

void TstPrgrss::constructorDefaults() {
    TCustomProgress custom;
    QCOMPARE(custom.size(), QSize(150, 14));
    QCOMPARE(custom.BarColor(), clBlue);
    QCOMPARE(custom.BackColor(), clRed);
    QCOMPARE(custom.Interval(), 10);
    QCOMPARE(custom.TimerInterval(), 10);
    QCOMPARE(custom.Increment(), 2);
    QCOMPARE(custom.Status(), psOff);
    QCOMPARE(custom.Position(), 0);
    QVERIFY(!custom.TimerActive());

    TBarProgress bar;
    QCOMPARE(bar.size(), QSize(151, 11));
    QCOMPARE(bar.sizeHint(), QSize(151, 11));
    QCOMPARE(bar.BarColor(), TColor(0xA07000));
    QCOMPARE(bar.BackColor(), clBtnFace);
    QCOMPARE(bar.Interval(), 10);
    QCOMPARE(bar.Increment(), 2);
    QCOMPARE(bar.Status(), psOff);
    QCOMPARE(bar.BarWidth(), 10);
    QVERIFY(bar.Flat());
    QVERIFY(bar.Transparent());
    QVERIFY(bar.Forward());
    QVERIFY(!bar.TimerActive());
}

void TstPrgrss::statusRules() {
    CountingBar bar;
    bar.invalidations = 0;

    // Setting the current value neither touches the timer nor repaints.
    bar.Pause(false); // timer on, Status still psOff
    bar.setStatus(psOff);
    QVERIFY(bar.TimerActive());
    QCOMPARE(bar.invalidations, 0);

    struct Step {
        TProgressStatus to;
        bool timer;
    };
    const Step steps[] = {{psOn, true}, {psNudge, false}, {psOn, true}, {psOff, false}};
    int expected = 0;
    for (const Step& s : steps) {
        bar.setStatus(s.to);
        QCOMPARE(bar.Status(), s.to);
        QCOMPARE(bar.TimerActive(), s.timer);
        QCOMPARE(bar.invalidations, ++expected);
    }
    bar.Start();
    QCOMPARE(bar.Status(), psOn);
    bar.Stop();
    QCOMPARE(bar.Status(), psOff);
    QVERIFY(!bar.TimerActive());

    bar.setInterval(25);
    QCOMPARE(bar.TimerInterval(), 25);
}

void TstPrgrss::nudgeCountsOnlyInNudgeMode() {
    TBarProgress bar;
    QSignalSpy spy(&bar, &TCustomProgress::OnIncrement);

    for (TProgressStatus s : {psOn, psOff}) {
        bar.setStatus(s);
        for (int i = 0; i < 30; ++i)
            bar.Nudge();
        QCOMPARE(bar.Position(), 0);
    }
    bar.Stop();
    QCOMPARE(spy.count(), 0);

    bar.setStatus(psNudge);
    for (int i = 0; i < 10; ++i)
        bar.Nudge();
    QCOMPARE(bar.Position(), 0);
    bar.Nudge(); // the eleventh
    QCOMPARE(bar.Position(), 2);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<TCustomProgress*>(), &bar);

    // Leaving and re-entering nudge mode forgets the nudges counted so far.
    for (int i = 0; i < 5; ++i)
        bar.Nudge();
    bar.Stop();
    bar.setStatus(psNudge);
    for (int i = 0; i < 10; ++i)
        bar.Nudge();
    QCOMPARE(bar.Position(), 2);
    bar.Nudge();
    QCOMPARE(bar.Position(), 4);

    bar.setIncrement(5);
    for (int i = 0; i < 11; ++i)
        bar.Nudge();
    QCOMPARE(bar.Position(), 9);
}

void TstPrgrss::pauseRunsTheTimerWithoutChangingStatus() {
    TBarProgress bar;
    bar.Pause(false);
    QCOMPARE(bar.Status(), psOff);
    QVERIFY(bar.TimerActive());
    QTRY_VERIFY(bar.Position() > 0);

    bar.Start();
    bar.Pause(true);
    QCOMPARE(bar.Status(), psOn);
    QVERIFY(!bar.TimerActive());
    const int frozen = bar.Position();
    QVERIFY(passTwoTimerPeriods(bar));
    QCOMPARE(bar.Position(), frozen);
}

void TstPrgrss::timerAnimatesUntilStopped() {
    QWidget parent;
    auto* bar = new TBarProgress(&parent);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QSignalSpy spy(bar, &TCustomProgress::OnIncrement);

    bar->setStatus(psOn);
    QTRY_VERIFY(spy.count() >= 3);
    bar->setStatus(psOff);
    const int frozen = bar->Position();
    const int ticks = int(spy.count());
    QVERIFY(passTwoTimerPeriods(*bar));
    QCOMPARE(bar->Position(), frozen);
    QCOMPARE(int(spy.count()), ticks);
}

void TstPrgrss::resetReturnsToTheLeftEnd() {
    TBarProgress bar;
    stepBy(bar, 70); // position 140: the next paint turns
    (void)bar.grab();
    QVERIFY(!bar.Forward());
    stepBy(bar, 3);
    QVERIFY(bar.Position() > 0);

    bar.Reset();
    QCOMPARE(bar.Position(), 0);
    QVERIFY(bar.Forward());
}

void TstPrgrss::paintsBorderBackgroundAndBar() {
    const QPalette pal = fixedPalette();
    const QColor shadow(70, 80, 90), light(200, 210, 220), cream(255, 251, 240),
        barColor(0, 80, 160), window(10, 20, 30);

    // The main window's bar: 261 x 11, cream, opaque; here also sunken.
    TBarProgress bar;
    bar.setPalette(pal);
    bar.resize(261, 11);
    bar.setBackColor(clCream);
    bar.setBarColor(10506240);
    bar.setTransparent(false);
    bar.setFlat(false);
    stepBy(bar, 5); // position 10: bar from x = 12 to 21

    const QImage img = bar.grab().toImage();
    QCOMPARE(img.size(), QSize(261, 11));
    struct Px {
        int x, y;
        QColor c;
    };
    const Px expected[] = {
        {0, 0, shadow},    {130, 0, shadow}, {0, 5, shadow},  {0, 10, shadow},   {260, 0, light},
        {260, 9, light},   {260, 10, light}, {1, 10, light},  {130, 10, light},  {1, 1, cream},
        {11, 5, cream},    {22, 5, cream},   {259, 9, cream}, {12, 2, barColor}, {21, 8, barColor},
        {16, 5, barColor}, {12, 1, cream},   {12, 9, cream},
    };
    for (const Px& p : expected)
        QVERIFY2(img.pixelColor(p.x, p.y) == p.c,
                 qPrintable(QStringLiteral("(%1,%2) is %3, expected %4")
                                .arg(p.x)
                                .arg(p.y)
                                .arg(img.pixelColor(p.x, p.y).name(), p.c.name())));

    // Flat and transparent: no light edges, and the background is the
    // colour the control inherits.
    bar.setFlat(true);
    bar.setTransparent(true);
    const QImage flat = bar.grab().toImage();
    QCOMPARE(flat.pixelColor(260, 5), shadow);
    QCOMPARE(flat.pixelColor(100, 10), shadow);
    QCOMPARE(flat.pixelColor(100, 5), window);
    QCOMPARE(flat.pixelColor(15, 5), barColor);
}

void TstPrgrss::paintTurnsAtTheRightEnd() {
    const QPalette pal = fixedPalette();
    const QColor barColor(0, 112, 160);
    TBarProgress bar; // 151 wide, bar 10
    bar.setPalette(pal);

    stepBy(bar, 69); // position 138: last forward frame, x = 140
    QImage img = bar.grab().toImage();
    QCOMPARE(img.pixelColor(140, 5), barColor);
    QCOMPARE(img.pixelColor(149, 5), barColor);
    QVERIFY(img.pixelColor(139, 5) != barColor);
    QVERIFY(bar.Forward());

    stepBy(bar, 1); // position 140: turns, drawn backward at x = 139
    img = bar.grab().toImage();
    QCOMPARE(bar.Position(), 0);
    QVERIFY(!bar.Forward());
    QCOMPARE(img.pixelColor(139, 5), barColor);
    QCOMPARE(img.pixelColor(148, 5), barColor);
    QVERIFY(img.pixelColor(149, 5) != barColor);
    QVERIFY(img.pixelColor(138, 5) != barColor);
}

void TstPrgrss::screenReadersMeetABusyProgressIndicator() {
    TBarProgress bar;
    bar.setAccessibleName(QStringLiteral("Fortschritt"));
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&bar);
    QVERIFY(node);
    QCOMPARE(node->role(), QAccessible::ProgressBar);
    QCOMPARE(node->text(QAccessible::Name), QStringLiteral("Fortschritt"));
    // Busy while it moves, on its timer or by nudges; a pause is no stop.
    const std::pair<TProgressStatus, bool> states[] = {
        {psOff, false}, {psOn, true}, {psNudge, true}, {psOff, false}};
    for (const auto& [status, busy] : states) {
        bar.setStatus(status);
        QCOMPARE(bool(node->state().busy), busy);
    }
    bar.Start();
    bar.Pause(true);
    QVERIFY(node->state().busy);
}

QTEST_MAIN(TstPrgrss)
#include "tst_Prgrss.moc"
