// The message boxes as the user sees them, answered by the modal answerer,
// on two offscreen monitors: "left" (primary, 1920 x 1080 at 0,0) and "right"
// (1280 x 1024 at 1920,0).
#include "common/Catalogue.h"
#include "dialogs/ModalSeam.h"
#include "dialogs/MsgDialogs.h"
#include "support/window/ModalAnswerer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

using velmora::test::ModalAnswerer;

class TestMsgDialogs : public QObject {
    Q_OBJECT

private:
    // Geometry and flags of the box, taken while it is shown.
    struct Shown {
        QRect frame;
        QRect client;
        bool onTop = false;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString defaultButton;
        QString labelText; // what the message label shows
    };
    static Shown inspect(QWidget* w) {
        Shown s;
        s.frame = w->frameGeometry();
        s.client = w->geometry();
        s.onTop = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            s.icon = box->icon();
            for (QLabel* label : box->findChildren<QLabel*>())
                if (label->text().contains(QLatin1String("Datei")))
                    s.labelText = label->textFormat() == Qt::PlainText ? label->text() : QString();
            if (box->defaultButton())
                s.defaultButton = box->defaultButton()->text().remove(QLatin1Char('&'));
        }
        return s;
    }

private slots:
    void errorMessageIsACentredErrorBoxWithOk() {
        ModalAnswerer answerer;
        Shown shown;
        answerer.act([&](QWidget* w) {
            shown = inspect(w);
            QTest::keyClick(w, Qt::Key_Return);
        });
        // A file name that looks like markup is shown as it is.
        const QString msg =
            QStringLiteral("Datei: <b>a</b>.ps konnte nicht in PDF konvertiert werden!");
        QCOMPARE(ErrorMessage(msg, dmActiveForm), int(mrOk));
        QVERIFY(answerer.done());
        const auto& seen = answerer.seen().at(0);
        QCOMPARE(seen.title, QStringLiteral("Error"));
        QCOMPARE(seen.text, msg);
        QCOMPARE(shown.labelText, msg);
        QCOMPARE(seen.buttons, QStringList{QStringLiteral("OK")});
        QCOMPARE(shown.icon, QMessageBox::Critical);
        QVERIFY(shown.onTop);
        QCOMPARE(shown.defaultButton, QStringLiteral("OK"));
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(qAbs(shown.frame.center().x() - work.center().x()) <= 1, "centred horizontally");
        QVERIFY2(qAbs(shown.frame.center().y() - work.center().y()) <= 1, "centred vertically");
    }

    void infoMessageAndClosingWithEscape() {
        ModalAnswerer answerer;
        answerer.act([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        QCOMPARE(InfoMessage(QStringLiteral("Fertig")), int(mrOk));
        QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Information"));
        QCOMPARE(answerer.seen().at(0).buttons, QStringList{QStringLiteral("OK")});
    }

    void buttonsAndTheirResults() {
        ModalAnswerer answerer;
        answerer.pressButton(QStringLiteral("&No")).pressButton(QDialogButtonBox::Cancel);
        QCOMPARE(MessageDialogAt(QStringLiteral("Delete"), QStringLiteral("Really?"),
                                 mtConfirmation, mbYesNoCancel, CenterPos, 0, dmActiveForm),
                 int(mrNo));
        QCOMPARE(MessageDialogAt(QString(), QStringLiteral("Really?"), mtConfirmation,
                                 mbYesNoCancel, CenterPos, 0, dmPrimary),
                 int(mrCancel));
        QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Delete"));
        QCOMPARE(answerer.seen().at(1).title, QStringLiteral("Confirm"));
        QCOMPARE(answerer.seen().at(0).buttons.size(), 3);
        QVERIFY(answerer.failures().isEmpty());
    }

    void defaultButtonFollowsTheSet() {
        // Yes without OK: Enter presses Yes; Abort/Retry/Ignore: Enter presses Retry.
        ModalAnswerer answerer;
        const auto enter = [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); };
        answerer.act(enter).act(enter);
        QCOMPARE(MessageDialogAt(QString(), QStringLiteral("?"), mtConfirmation, mbYesNo, CenterPos,
                                 0, dmActiveForm),
                 int(mrYes));
        QCOMPARE(MessageDialogAt(QString(), QStringLiteral("?"), mtWarning,
                                 MsgButton(mbAbort) | MsgButton(mbRetry) | MsgButton(mbIgnore),
                                 CenterPos, 0, dmActiveForm),
                 int(mrRetry));
    }

    void explicitPositionIsPulledIntoTheWorkArea() {
        // (5000, 5000) is nearest to the right monitor, (-1, 200) to the left one.
        const QRect work = QGuiApplication::screens().at(1)->availableGeometry();
        const QRect leftWork = QGuiApplication::screens().at(0)->availableGeometry();
        ModalAnswerer answerer;
        Shown far, left;
        answerer
            .act([&](QWidget* w) {
                far = inspect(w);
                QTest::keyClick(w, Qt::Key_Return);
            })
            .act([&](QWidget* w) {
                left = inspect(w);
                QTest::keyClick(w, Qt::Key_Return);
            });
        InfoMessageAt(QPoint(5000, 5000), QString(), QStringLiteral("far away"), dmActiveForm);
        InfoMessageAt(QPoint(-1, 200), QString(), QStringLiteral("left"), dmActiveForm);
        QCOMPARE(far.frame.topLeft(), QPoint(work.x() + work.width() - far.frame.width() - 20,
                                             work.y() + work.height() - far.frame.height() - 30));
        QCOMPARE(left.frame.topLeft(), QPoint(leftWork.x() + 20, 200));
    }

    void longTitleWidensTheBox() {
        const QString title = QStringLiteral("A rather long title for such a very short message, "
                                             "longer than the box");
        ModalAnswerer answerer;
        Shown shown;
        int titleWidth = 0;
        answerer.act([&](QWidget* w) {
            shown = inspect(w);
            titleWidth = w->fontMetrics().horizontalAdvance(title);
            QTest::keyClick(w, Qt::Key_Return);
        });
        InfoMessageAt(CenterPos, title, QStringLiteral("Hi"), dmActiveForm);
        QVERIFY(titleWidth > 0);
        QCOMPARE(shown.client.width(), titleWidth + 50);
    }

    void timedBoxClosesByItselfWithOk() {
        // The program's timers keep running meanwhile.
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(50);
        QElapsedTimer clock;
        clock.start();
        const int result =
            MessageDialogEx(QString(), QStringLiteral("closes itself"), mtInformation, mbOKCancel,
                            mbCancel, CenterPos, 1, dmActiveForm);
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(result, int(mrOk));
        QVERIFY2(elapsed >= 900 && elapsed < 3000, qPrintable(QString::number(elapsed)));
        QVERIFY(ticks >= 5);
        const auto boxes = [] {
            int n = 0;
            for (QWidget* w : QApplication::topLevelWidgets())
                n += qobject_cast<QMessageBox*>(w) != nullptr;
            return n;
        };
        QCOMPARE(boxes(), 0);
    }

    void timedBoxReturnsThePressedButton() {
        ModalAnswerer answerer;
        answerer.pressButton(QDialogButtonBox::Cancel);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(MessageDialogEx(QString(), QStringLiteral("press me"), mtInformation, mbOKCancel,
                                 mbOK, CenterPos, 3, dmActiveForm),
                 int(mrCancel));
        QVERIFY(clock.elapsed() < 2000);
    }

    void monitorChoiceForCentredBoxes() {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QScreen* left = QGuiApplication::screens().at(0);
        QScreen* right = QGuiApplication::screens().at(1);
        QWidget main; // the first top-level window: the main form, on the left monitor
        main.setWindowTitle(QStringLiteral("main"));
        main.setGeometry(100, 100, 400, 300);
        main.show();
        SetMainForm(&main);
        QWidget other;
        other.setWindowTitle(QStringLiteral("other"));
        other.setGeometry(2100, 100, 400, 300);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QCOMPARE(other.screen(), right);
        QCOMPARE(ScreenForMonitor(dmActiveForm), right);

        const auto centreOf = [](TDefaultMonitor monitor) {
            ModalAnswerer answerer;
            QPoint centre;
            answerer.act([&](QWidget* w) {
                centre = w->frameGeometry().center();
                QTest::keyClick(w, Qt::Key_Return);
            });
            InfoMessage(QStringLiteral("where am I?"), monitor);
            return centre;
        };
        const auto near = [](QPoint a, QPoint b) { return (a - b).manhattanLength() <= 2; };
        QVERIFY(near(centreOf(dmActiveForm), right->availableGeometry().center()));
        QVERIFY(near(centreOf(dmPrimary), left->availableGeometry().center()));
        QVERIFY(near(centreOf(dmMainForm), left->availableGeometry().center()));
    }

    void placeAndKeepFormsOnScreen() {
        QWidget form;
        form.setGeometry(3100, 900, 400, 300);
        KeepFormOnScreen(&form); // on the right monitor, past its right and bottom edges
        QCOMPARE(form.pos(), QPoint(3200 - 400 - 20, 1024 - 300 - 30));

        form.move(300, 400);
        PlaceFormAt(&form, QPoint(-1, 200));
        QCOMPARE(form.pos(), QPoint(300, 200));
        PlaceFormAt(&form, QPoint(50, -1));
        QCOMPARE(form.pos(), QPoint(50, 200));

        // Centred: again once shown, with the size it has by then.
        PlaceFormAt(&form, CenterPos);
        form.resize(600, 500);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.frameGeometry().center(),
                 QGuiApplication::primaryScreen()->availableGeometry().center());
    }

    void germanCatalogueTranslatesCaptionsAndButtons() {
        InitCatalogues(DefaultCatalogueFolders(QStringLiteral(VELMORA_BIN_DIR)),
                       QStringLiteral("de_DE"));
        CatalogueTranslator translator;
        QCoreApplication::installTranslator(&translator);
        ModalAnswerer answerer;
        answerer.pressButton(QStringLiteral("OK")).pressButton(QStringLiteral("Nein"));
        ErrorMessage(QStringLiteral("Ghostscript nicht gefunden!"));
        const int result = MessageDialogAt(QString(), QStringLiteral("?"), mtConfirmation,
                                           mbYesNoCancel, CenterPos, 0, dmActiveForm);
        QCoreApplication::removeTranslator(&translator);
        InitCatalogues({}, QString());
        QCOMPARE(result, int(mrNo));
        QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Fehler"));
        QCOMPARE(answerer.seen().at(0).text, QStringLiteral("Ghostscript nicht gefunden!"));
        QCOMPARE(answerer.seen().at(1).title, QStringLiteral("Bestätigen"));
        QStringList buttons = answerer.seen().at(1).buttons;
        buttons.sort();
        QCOMPARE(buttons, (QStringList{QStringLiteral("Abbrechen"), QStringLiteral("Ja"),
                                       QStringLiteral("Nein")}));
        QVERIFY(answerer.failures().isEmpty());
    }

    void answererReportsAMissingButtonAndStillEndsTheBox() {
        ModalAnswerer answerer;
        answerer.pressButton(QStringLiteral("Nope"));
        ErrorMessage(QStringLiteral("x"));
        QVERIFY(answerer.done());
        QCOMPARE(answerer.failures().size(), 1);
        QVERIFY(answerer.failures().at(0).contains(QStringLiteral("Nope")));
    }

    void timedBoxClosedByTheWindowSystemCountsAsItsEscapeButton() {
        ModalAnswerer answerer;
        answerer.act([](QWidget* w) { w->close(); });
        QCOMPARE(MessageDialogEx(QString(), QStringLiteral("close me"), mtInformation, mbOKCancel,
                                 mbOK, CenterPos, 3, dmActiveForm),
                 int(mrCancel));
    }

    void hookAnswersWithoutShowing() {
        ScopedModalHook hook(QList<int>{mrYes, mrNo});
        QCOMPARE(MessageDialogAt(QString(), QStringLiteral("one"), mtConfirmation, mbYesNo,
                                 CenterPos, 0, dmActiveForm),
                 int(mrYes));
        QCOMPARE(ErrorMessage(QStringLiteral("two")), int(mrNo));
        QCOMPARE(hook.requests().size(), 2);
        QCOMPARE(hook.requests().at(1).Title, QStringLiteral("Error"));
        QCOMPARE(hook.requests().at(1).Text, QStringLiteral("two"));
        QCOMPARE(hook.requests().at(1).DlgType, int(mtError));
        QCOMPARE(hook.requests().at(1).Buttons, mbOKOnly);
        QCOMPARE(hook.requests().at(1).Monitor, int(dmActiveForm));
    }
};

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM",
            "offscreen:configfile=" VELMORA_TEST_DATA_DIR "/msgdialogs/two-screens.json");
    QApplication app(argc, argv);
    TestMsgDialogs test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_MsgDialogs.moc"
