// How the main window lays itself out, at a small and a large font: the
// relations between its controls, never pixel values.
#include "conversion/ConversionRun.h"
#include "window/VelmoraMain.h"

#include "dialogs/StatusLabel.h"
#include "support/TestSupport.h"
#include "window/HistoryCombo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using TCheck = std::function<void(TfrmVelmora&)>;

template <typename T = QWidget> T* Child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(name);
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// Where a control is, in window coordinates.
QRect At(QWidget& w, const char* name) {
    QWidget* c = Child(w, name);
    return QRect(c->mapTo(&w, QPoint(0, 0)), c->size());
}

// Lets the layout settle after a change of size or text: the layout requests
// and resizes it posted have run, and what they posted in turn.
void Settle(QWidget& w) {
    QApplication::processEvents();
    QVERIFY(velmora::test::processQueuedEvents());
    (void)w;
}

QSize Natural(QWidget& w, const char* name) {
    QWidget* c = Child(w, name);
    return c->sizeHint().expandedTo(c->minimumSize()).boundedTo(c->maximumSize());
}

void OutputMediumInColumns(TfrmVelmora& w) {
    Child<QTabWidget>(w, "PageControl")->setCurrentIndex(1);
    Settle(w);
    const QRect screen = At(w, "rdbSettings0"), ebook = At(w, "rdbSettings1"),
                printer = At(w, "rdbSettings2"), prepress = At(w, "rdbSettings3"),
                standard = At(w, "rdbSettings4");
    // Column 1 "Bildschirm" above "elektr. Medien", column 2 "Drucker" above
    // "Vorabdruck", column 3 "Standard".
    QCOMPARE(ebook.left(), screen.left());
    QCOMPARE(prepress.left(), printer.left());
    QVERIFY(screen.right() < printer.left() && printer.right() < standard.left());
    QCOMPARE(printer.top(), screen.top());
    QCOMPARE(standard.top(), screen.top());
    QCOMPARE(prepress.top(), ebook.top());
    QVERIFY(screen.bottom() < ebook.top());
    QCOMPARE(Child<QRadioButton>(w, "rdbSettings3")->text(), QString("Vorabdruck"));
    // One choice of five.
    QTest::mouseClick(Child(w, "rdbSettings4"), Qt::LeftButton, {},
                      QPoint(4, standard.height() / 2));
    QCOMPARE(w.SettingsItemIndex(), 4);
    QVERIFY(!Child<QRadioButton>(w, "rdbSettings0")->isChecked());
}

void LongStatusLineKeepsTheWindow(TfrmVelmora& w) {
    const QSize size = w.size();
    const QRect info = At(w, "btnInfo"), quit = At(w, "btnQuit");
    auto* status = Child<TStatusLabel>(w, "lblStatus");
    const QString path =
        "/home/anna/" + QString("Quartalsberichte der Niederlassung Bremen/").repeated(6) + "q4.ps";
    for (const QString& text : {"Datei: " + path}) {
        status->setText(text);
        Settle(w);
        QCOMPARE(w.size(), size);
        QCOMPARE(At(w, "btnInfo"), info);
        QCOMPARE(At(w, "btnQuit"), quit);
        QCOMPARE(status->text(), text);
    }
    // The whole text is in the tooltip while the label shows it shortened.
    QVERIFY(status->Elided());
    QVERIFY(status->ShownText().startsWith("Datei: "));
    QVERIFY(status->ShownText().endsWith("q4.ps"));
    QTRY_COMPARE(status->toolTip(), "Datei: " + path);
    status->setText(NoFilesText());
    Settle(w);
    QVERIFY(!status->Elided());
    QTRY_VERIFY(status->toolTip().isEmpty());
    QCOMPARE(w.size(), size);
}

void StretchedWindowWidensFieldsOnly(TfrmVelmora& w) {
    const QSize laidOut = w.size();
    QCOMPARE(w.minimumSize(), laidOut);
    QVERIFY(w.maximumSize().width() > laidOut.width() &&
            w.maximumSize().height() > laidOut.height());
    const char* fields[] = {"edtPsDir", "edtPsFiles", "edtPdfDir", "PageControl"};
    QList<int> widths;
    for (const char* name : fields)
        widths << At(w, name).width();
    const QRect noLimit = At(w, "cbNoLimit"), encrypt = At(w, "cbEncrypt"),
                extract = At(w, "cbNoExtract"), fill = At(w, "cbNoFill");

    const QSize stretched = laidOut + QSize(laidOut.width(), laidOut.height() / 2);
    w.resize(stretched);
    Settle(w);
    QCOMPARE(w.size(), stretched);
    const int wider = stretched.width() - laidOut.width();
    for (int i = 0; i < 4; ++i)
        QCOMPARE(At(w, fields[i]).width(), widths[i] + wider);
    for (const char* button : {"btnConvert", "btnInfo", "btnQuit", "btnPsDir"})
        QCOMPARE(At(w, button).size(), Natural(w, button));
    // The boxes keep their places relative to each other.
    QCOMPARE(At(w, "cbEncrypt").topLeft() - At(w, "cbNoLimit").topLeft(),
             encrypt.topLeft() - noLimit.topLeft());
    QCOMPARE(At(w, "cbNoExtract").topLeft() - At(w, "cbEncrypt").topLeft(),
             extract.topLeft() - encrypt.topLeft());
    QCOMPARE(At(w, "cbNoFill").topLeft() - At(w, "cbNoLimit").topLeft(),
             fill.topLeft() - noLimit.topLeft());
    // "Starten" stays beside the boxes; "Ende" at the right end.
    QVERIFY(At(w, "btnConvert").left() > At(w, "gpbPermissions").right());
    QVERIFY(At(w, "btnQuit").right() > stretched.width() - 2 * Natural(w, "btnInfo").width());

    // Never smaller than laid out.
    w.resize(laidOut / 2);
    Settle(w);
    QCOMPARE(w.size(), laidOut);
}

void PasswordFieldsEqualKeyLengthAtItsLabel(TfrmVelmora& w) {
    Child<QTabWidget>(w, "PageControl")->setCurrentIndex(1);
    for (const QSize size : {w.size(), w.size() + QSize(w.width(), 0)}) {
        w.resize(size);
        Settle(w);
        const QRect pwd = At(w, "edtPassword"), again = At(w, "edtPwdAgain");
        QVERIFY2(qAbs(pwd.width() - again.width()) <= 1,
                 qPrintable(QString("%1 and %2").arg(pwd.width()).arg(again.width())));
        QCOMPARE(again.top(), pwd.top());
        QVERIFY(pwd.right() < again.left());
        // Each label above its field.
        QCOMPARE(At(w, "Label23").left(), pwd.left());
        QCOMPARE(At(w, "Label25").left(), again.left());
        // The key-length buttons follow their label at the layout's spacing.
        const QRect label = At(w, "Label26"), k40 = At(w, "rdb40"), k128 = At(w, "rdb128");
        QCOMPARE(k128.left() - k40.right(), k40.left() - label.right());
        QVERIFY(k40.left() - label.right() < label.width());
    }
}

} // namespace

Q_DECLARE_METATYPE(TCheck)

class TestVelmoraLayout : public QObject {
    Q_OBJECT

    QFont original;

private slots:
    void initTestCase() { original = QApplication::font(); }
    void cleanup() { QApplication::setFont(original); }

    void geometry_data() {
        QTest::addColumn<int>("points");
        QTest::addColumn<TCheck>("check");
        const std::pair<const char*, TCheck> checks[] = {
            {"output medium in three columns", OutputMediumInColumns},
            {"long status line", LongStatusLineKeepsTheWindow},
            {"stretched window", StretchedWindowWidensFieldsOnly},
            {"password fields and key length", PasswordFieldsEqualKeyLengthAtItsLabel},
        };
        for (const int points : {9, 15})
            for (const auto& [name, check] : checks)
                QTest::newRow(qPrintable(QString("%1 pt, %2").arg(points).arg(name)))
                    << points << check;
    }
    void geometry() {
        QFETCH(int, points);
        QFETCH(TCheck, check);
        QFont font = original;
        font.setPointSize(points);
        QApplication::setFont(font);
        // A history entry longer than the field would widen it if the field
        // were laid out for its contents.
        // A settings file of its own: the window keeps the size an earlier
        // row left it with.
        QTemporaryDir settings;
        TfrmVelmora w(nullptr, settings.filePath("velmora.ini"));
        Child<THistoryCombo>(w, "edtPsDir")
            ->AddItem("/home/anna/" + QString("Niederlassung/").repeated(12));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        Settle(w);
        QCOMPARE(w.size(), w.minimumSize());
        QCOMPARE(w.font().pointSize(), points);
        check(w);
    }
};

QTEST_MAIN(TestVelmoraLayout)
#include "tst_VelmoraLayout.moc"
