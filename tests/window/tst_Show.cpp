// The output viewer frmShow and the window-side report that uses it.
#include "window/Show.h"

#include <QFontMetrics>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

namespace {
QString S(const char* text) {
    return QString::fromUtf8(text);
}
} // namespace

class tst_Show : public QObject {
    Q_OBJECT

private slots:
    void formAsDesigned();
    void closesWithOk_data();
    void closesWithOk();
};

void tst_Show::formAsDesigned() {
    TfrmShow viewer;
    QCOMPARE(viewer.objectName(), S("frmShow"));
    QCOMPARE(viewer.windowTitle(), S("Show text"));
    auto* mem = viewer.findChild<QPlainTextEdit*>(S("memShow"));
    auto* panButtons = viewer.findChild<QFrame*>(S("panButtons"));
    auto* panel2 = viewer.findChild<QFrame*>(S("Panel2"));
    auto* ok = viewer.findChild<QPushButton*>(S("btnOK"));
    QVERIFY(mem && panButtons && panel2 && ok);
    QCOMPARE(mem, viewer.memShow());
    QVERIFY(mem->isReadOnly());
    // An i and a W have equal advances only in a fixed-pitch font; a proportional one makes the i
    // narrower and fails the comparison.
    const QFontMetrics metrics(mem->font()); // console output keeps its columns
    QCOMPARE(metrics.horizontalAdvance(u'i'), metrics.horizontalAdvance(u'W'));
    QCOMPARE(mem->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(mem->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(mem->lineWrapMode(), QPlainTextEdit::NoWrap); // columns stay intact
    // Tests the Tab bit alone: ClickFocus passes, while StrongFocus includes that bit and fails.
    QVERIFY(!(mem->focusPolicy() & Qt::TabFocus));
    QCOMPARE(ok->parentWidget(), panel2);
    QCOMPARE(panel2->parentWidget(), panButtons);
    QCOMPARE(ok->text(), S("OK"));
    QVERIFY(ok->isDefault());

    // The geometry checks below need the layout applied, which showing the window brings about.
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QVERIFY(panButtons->height() >= 41);
    QVERIFY(panButtons->geometry().top() >= mem->geometry().bottom()); // buttons at the bottom
    // Panel2's geometry is relative to panButtons, its parent; at a panel width of 400 the right
    // edge must be at least 391.
    QVERIFY(panel2->geometry().right() > panButtons->width() - 10);    // Panel2 at the right
}

void tst_Show::closesWithOk_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
    // Zero is no key but selects the mouse branch in closesWithOk.
    QTest::newRow("click") << 0;
}

void tst_Show::closesWithOk() {
    QFETCH(int, key);
    TfrmShow viewer;
    QString shown;
    // Queued before ShowText, because it has to run in the event loop while that call is still
    // waiting.
    QTimer::singleShot(0, &viewer, [&] {
        shown = viewer.memShow()->toPlainText();
        if (key)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &viewer,
                            Qt::Key(key));
        else
            QTest::mouseClick(viewer.findChild<QPushButton*>(S("btnOK")), Qt::LeftButton);
    });
    // The viewer is the timer's context, so destroying it earlier cancels the callback.
    QTimer::singleShot(5000, &viewer, [&] { viewer.done(-1); }); // never hang the test
    // Esc must give Accepted too, although a plain QDialog answers it with Rejected.
    QCOMPARE(viewer.ShowText(S("Error: /undefined in foo\nOperand stack:")),
             int(QDialog::Accepted));
    QCOMPARE(shown, S("Error: /undefined in foo\nOperand stack:"));
    QVERIFY(!viewer.isVisible());
}

QTEST_MAIN(tst_Show)
#include "tst_Show.moc"
