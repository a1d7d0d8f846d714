// The choice dialog through the real window: layout, focus, keys and result.
#include "dialogs/SelectDlg.h"

#include "common/Catalogue.h"
#include "support/TestSupport.h"
#include "support/window/ModalAnswerer.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <functional>

using velmora::test::ModalAnswerer;

namespace {

// What the shown dialog looked like when the test answered it.
struct Snapshot {
    bool seen = false;
    bool globalSet = false;
    QString title;
    QSize client;
    QList<QRect> buttons;
    QStringList captions;
    QString focused;
    bool optionVisible = false;
    bool ticked = false;
    bool iconVisible = false;
    QRect label;
    QString labelText;
    int labelPixelSize = 0;
    QRect frame;
    QRect screenArea;
    bool onTop = false;
};

struct Call {
    QString title = QStringLiteral("Delete directory");
    QString caption = QStringLiteral("Delete \"/tmp/x\"");
    TMsgDlgType type = mtConfirmation;
    TFontStyles format;
    QStringList buttons{QStringLiteral("Definitely"), QStringLiteral("To recycle bin")};
    QString option;
    int buttonWidth = 0;
    int preSelection = -1;
    QString defaultButton;
};

Snapshot snapshot(TSelectDialog* dlg) {
    Snapshot s;
    s.seen = true;
    s.globalSet = SelectDialog == dlg;
    s.title = dlg->windowTitle();
    s.client = dlg->size();
    for (QPushButton* b : dlg->Buttons) {
        s.buttons << b->geometry();
        s.captions << b->text();
    }
    if (QWidget* f = dlg->focusWidget())
        s.focused = f->objectName();
    auto* option = dlg->findChild<QCheckBox*>(QStringLiteral("cbOption"));
    s.optionVisible = option->isVisible();
    s.ticked = option->isChecked();
    s.iconVisible = dlg->findChild<QLabel*>(QStringLiteral("imgIcon"))->isVisible();
    auto* label = dlg->findChild<QLabel*>(QStringLiteral("lbCaption"));
    s.label = label->geometry();
    s.labelText = label->text();
    s.labelPixelSize = QFontInfo(label->font()).pixelSize();
    s.frame = dlg->frameGeometry();
    s.screenArea = dlg->screen()->availableGeometry();
    s.onTop = dlg->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    return s;
}

// Runs ShowSelectDialog; `answer` gets the shown dialog and must close it.
int run(const Call& c, Snapshot& seen, const std::function<void(TSelectDialog*)>& answer) {
    ModalAnswerer answerer;
    answerer.act([&](QWidget* w) {
        auto* dlg = qobject_cast<TSelectDialog*>(w);
        if (!dlg) {
            w->close();
            return;
        }
        seen = snapshot(dlg);
        answer(dlg);
    });
    const int result = ShowSelectDialog(c.title, c.caption, c.type, c.format, c.buttons, c.option,
                                        c.buttonWidth, c.preSelection, c.defaultButton);
    return answerer.done() ? result : -1000;
}

void key(TSelectDialog* dlg, Qt::Key k) {
    // Keys go to the focused control first, as typing would send them.
    QWidget* target = dlg->focusWidget() ? dlg->focusWidget() : dlg;
    QTest::keyClick(target, k);
}

QPushButton* button(TSelectDialog* dlg, int index) {
    return dlg->Buttons.at(index);
}

} // namespace

class TstSelectDlg : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void maxLineWidth();
    void workedExampleThroughTheDialog();
    void fiveEntriesInTwoRows();
    void preSelectionFocusAndResult_data();
    void preSelectionFocusAndResult();
    void boldMessageWidensTheDialog();
    void wideMessageStaysOnOneLine();
    void iconAndMultiLineMessage();
    void tabFollowsTheButtonOrder();
    void explicitPositionStaysOnScreen();
    void cancelCaptionComesFromTheCatalogue();
};

void TstSelectDlg::initTestCase() {
    InitCatalogues({}, QString()); // English texts
    QVERIFY(QGuiApplication::primaryScreen());
}

void TstSelectDlg::maxLineWidth() {
    const QFontMetrics fm(QApplication::font());
    const auto w = [&fm](const char* s) { return fm.size(0, QString::fromLatin1(s)).width(); };
    QCOMPARE(MaxLineWidth(QStringLiteral("ab\r\nc"), fm), w("ab"));
    QCOMPARE(MaxLineWidth(QStringLiteral("a\r\nWWW"), fm), w("WWW"));
    QCOMPARE(MaxLineWidth(QStringLiteral("WWW\r\n"), fm), w("WWW"));
    QCOMPARE(MaxLineWidth(QString(), fm), 0);
    QVERIFY(w("WWW") > w("a"));
}

void TstSelectDlg::workedExampleThroughTheDialog() {
    if (qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()) != 96)
        QSKIP("the worked example is at 96 dpi");
    Call c;
    c.caption = QStringLiteral("Short");
    Snapshot s;
    const int result = run(c, s, [](TSelectDialog* dlg) { button(dlg, 1)->click(); });
    QCOMPARE(result, 1);
    QVERIFY(s.seen);
    QVERIFY(s.globalSet);
    QVERIFY(!SelectDialog);
    QCOMPARE(s.labelPixelSize, 11);
    QCOMPARE(s.title, QStringLiteral("Delete directory"));
    QCOMPARE(s.client, QSize(385, 73));
    QCOMPARE(s.label, QRect(50, 10, 325, 13));
    QCOMPARE(s.buttons, (QList<QRect>{QRect(50, 38, 105, 26), QRect(160, 38, 105, 26),
                                      QRect(270, 38, 105, 26)}));
    QCOMPARE(s.captions, (QStringList{QStringLiteral("Definitely"),
                                      QStringLiteral("To recycle bin"), QStringLiteral("Cancel")}));
    QVERIFY(!s.optionVisible);
    QCOMPARE(s.focused, QStringLiteral("btnCancel"));
    // Centred once its final size is known, and above other windows.
    QVERIFY(s.onTop);
    QVERIFY2((s.frame.center() - s.screenArea.center()).manhattanLength() <= 6,
             qPrintable(QStringLiteral("frame %1,%2 %3x%4 in %5x%6")
                            .arg(s.frame.x())
                            .arg(s.frame.y())
                            .arg(s.frame.width())
                            .arg(s.frame.height())
                            .arg(s.screenArea.width())
                            .arg(s.screenArea.height())));
}

void TstSelectDlg::fiveEntriesInTwoRows() {
    if (qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()) != 96)
        QSKIP("positions are those of 96 dpi");
    Call c;
    c.caption = QStringLiteral("Which?");
    c.buttons = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                 QStringLiteral("E")};
    c.defaultButton = QStringLiteral("Never mind");
    c.preSelection = 4;
    Snapshot s;
    const int result = run(c, s, [](TSelectDialog* dlg) { key(dlg, Qt::Key_Return); });
    QCOMPARE(result, 4);
    QCOMPARE(s.captions.size(), 6);
    QCOMPARE(s.captions.last(), QStringLiteral("Never mind"));
    QCOMPARE(s.focused, QStringLiteral("btnChoice4"));
    const QList<QPoint> want{{50, 38}, {160, 38}, {270, 38}, {50, 68}, {160, 68}, {270, 68}};
    for (int i = 0; i < want.size(); ++i)
        QCOMPARE(s.buttons.at(i).topLeft(), want.at(i));
    QCOMPARE(s.client, QSize(385, 103));
}

void TstSelectDlg::preSelectionFocusAndResult_data() {
    QTest::addColumn<int>("preSelection");
    QTest::addColumn<bool>("withOption");
    QTest::addColumn<QString>("action"); // "enter", "escape", "close", "tick+click1"
    QTest::addColumn<QString>("focused");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<int>("result");

    const QString b0 = QStringLiteral("btnChoice0"), b1 = QStringLiteral("btnChoice1"),
                  cancel = QStringLiteral("btnCancel");
    QTest::newRow("257 focuses 1 and ticks") << 257 << true << "enter" << b1 << true << 257;
    QTest::newRow("0 focuses 0, unticked") << 0 << true << "enter" << b0 << false << 0;
    QTest::newRow("256 focuses 0 and ticks") << 256 << true << "enter" << b0 << true << 256;
    QTest::newRow("beyond the entries") << 9 << true << "enter" << cancel << false << -1;
    QTest::newRow("low bits beyond") << 0x1FF << true << "enter" << cancel << true << -1;
    QTest::newRow("negative") << -1 << true << "enter" << cancel << false << -1;
    QTest::newRow("escape while ticked") << 257 << true << "escape" << b1 << true << -1;
    QTest::newRow("closing the window") << 1 << false << "close" << b1 << false << -1;
    QTest::newRow("ticked by hand, button 1") << 0 << true << "tick+click1" << b0 << false << 257;
    QTest::newRow("no option: no 256") << 257 << false << "enter" << b1 << false << 1;
}

void TstSelectDlg::preSelectionFocusAndResult() {
    QFETCH(int, preSelection);
    QFETCH(bool, withOption);
    QFETCH(QString, action);
    QFETCH(QString, focused);
    QFETCH(bool, ticked);
    QFETCH(int, result);

    Call c;
    c.preSelection = preSelection;
    if (withOption)
        c.option = QStringLiteral("Remember the choice");
    Snapshot s;
    const int got = run(c, s, [&action](TSelectDialog* dlg) {
        if (action == QLatin1String("enter")) {
            key(dlg, Qt::Key_Return);
        } else if (action == QLatin1String("escape")) {
            key(dlg, Qt::Key_Escape);
        } else if (action == QLatin1String("close")) {
            dlg->close();
        } else {
            // On the box itself: the check box is much wider than its text.
            auto* option = dlg->findChild<QCheckBox*>(QStringLiteral("cbOption"));
            QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
            QTest::mouseClick(button(dlg, 1), Qt::LeftButton);
        }
    });
    QCOMPARE(s.focused, focused);
    QCOMPARE(s.optionVisible, withOption);
    QCOMPARE(s.ticked, ticked);
    QCOMPARE(got, result);
}

void TstSelectDlg::boldMessageWidensTheDialog() {
    // A message a little narrower than the label's room in the plain font:
    // plain it fits, measured 5/4 wider for bold it does not.
    TSelectDialog probe;
    const QFontMetrics fm(probe.font());
    QString text;
    while (fm.horizontalAdvance(text + QStringLiteral("W")) * 5 / 4 <= 340)
        text += QStringLiteral("W");
    const int plain = MaxLineWidth(text, fm);
    const int room = MulDivRound(325, qRound(probe.screen()->logicalDotsPerInch()), 96);
    QVERIFY(plain < room);
    QVERIFY(MulDivRound(plain, 5, 4) >= room);

    Call c;
    c.caption = text;
    Snapshot normal, bold;
    run(c, normal, [](TSelectDialog* dlg) { key(dlg, Qt::Key_Escape); });
    c.format = fsBold;
    run(c, bold, [](TSelectDialog* dlg) { key(dlg, Qt::Key_Escape); });

    QCOMPARE(normal.label.width(), room);
    QCOMPARE(bold.label.width(), MulDivRound(plain, 5, 4));
    QCOMPARE(bold.client.width(), normal.client.width() - room + bold.label.width());
    // The buttons stay right-aligned in the wider dialog.
    QCOMPARE(bold.buttons.last().right(),
             normal.buttons.last().right() + (bold.client.width() - normal.client.width()));
}

void TstSelectDlg::wideMessageStaysOnOneLine() {
    // Wider than three buttons: the label is exactly as wide as the text, and
    // the text must still fit on its one line (the label's height).
    const QString words = QStringLiteral("Delete /home/user/Some Folder ijl ");
    for (int n = 60; n < 120; n += 7) {
        QString text;
        while (text.size() < n)
            text += words;
        text.truncate(n);
        Call c;
        c.caption = text;
        bool fits = false;
        Snapshot s;
        run(c, s, [&fits](TSelectDialog* dlg) {
            auto* label = dlg->findChild<QLabel*>(QStringLiteral("lbCaption"));
            fits = label->heightForWidth(label->width()) <= label->height();
            key(dlg, Qt::Key_Escape);
        });
        QVERIFY2(fits, qPrintable(text));
        QVERIFY(
            s.label.width() >
            MulDivRound(325, qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()), 96));
    }
}

void TstSelectDlg::iconAndMultiLineMessage() {
    Call c;
    c.caption = QStringLiteral("first line\r\nsecond line\r\n");
    c.type = mtCustom;
    Snapshot s;
    run(c, s, [](TSelectDialog* dlg) { key(dlg, Qt::Key_Escape); });
    QVERIFY(!s.iconVisible);
    QCOMPARE(s.labelText, QStringLiteral("first line\nsecond line\n"));
    const int lh = MulDivRound(s.labelPixelSize, 12, 10);
    QCOMPARE(s.label.height(), 3 * lh);
    QCOMPARE(s.buttons.first().top(), s.label.bottom() + 1 + 15);

    c.type = mtWarning;
    run(c, s, [](TSelectDialog* dlg) { key(dlg, Qt::Key_Escape); });
    QVERIFY(s.iconVisible);
}

void TstSelectDlg::tabFollowsTheButtonOrder() {
    Call c;
    c.buttons = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                 QStringLiteral("D")};
    c.option = QStringLiteral("Also the rest");
    c.preSelection = 0;
    QStringList order;
    Snapshot s;
    run(c, s, [&order](TSelectDialog* dlg) {
        QWidget* w = dlg->focusWidget();
        for (int i = 0; i < 6 && w; ++i) {
            order << w->objectName();
            w = w->nextInFocusChain();
            while (w && w->focusPolicy() == Qt::NoFocus)
                w = w->nextInFocusChain();
        }
        key(dlg, Qt::Key_Escape);
    });
    QCOMPARE(order, (QStringList{"btnChoice0", "btnChoice1", "btnChoice2", "btnChoice3",
                                 "btnCancel", "cbOption"}));
}

void TstSelectDlg::explicitPositionStaysOnScreen() {
    struct Case {
        QPoint pos;
        bool exact;
    };
    const Case cases[] = {{QPoint(30, 40), true}, {QPoint(5000, 5000), false}};
    for (const Case& c : cases) {
        TSelectDialog dlg;
        QRect where, area;
        ModalAnswerer answerer;
        answerer.act([&](QWidget* w) {
            where = w->frameGeometry();
            area = w->screen()->availableGeometry();
            static_cast<TSelectDialog*>(w)->reject();
        });
        const int result =
            dlg.Execute(c.pos, QStringLiteral("T"), QStringLiteral("M"), mtError, {},
                        {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, QString(),
                        0, 0, QString());
        QVERIFY(answerer.done());
        QCOMPARE(result, -1);
        QVERIFY(dlg.Buttons.isEmpty()); // made for the call only
        if (c.exact)
            QCOMPARE(where.topLeft(), c.pos);
        // Pulled back with the dialog's final size, three buttons plus a row.
        QVERIFY2(area.contains(where), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                      .arg(where.x())
                                                      .arg(where.y())
                                                      .arg(where.width())
                                                      .arg(where.height())));
    }
}

void TstSelectDlg::cancelCaptionComesFromTheCatalogue() {
    InitCatalogues({velmora::test::binDir() + QStringLiteral("/locale")}, QStringLiteral("de"));
    Call c;
    Snapshot s;
    run(c, s, [](TSelectDialog* dlg) { key(dlg, Qt::Key_Escape); });
    InitCatalogues({}, QString());
    QCOMPARE(s.captions.last(), QStringLiteral("Abbrechen"));
    // The caller's captions are shown as given.
    QCOMPARE(s.captions.first(), QStringLiteral("Definitely"));
}

QTEST_MAIN(TstSelectDlg)
#include "tst_SelectDlg.moc"
