// The main window driven as a user drives it: keys and clicks on the shown
// form, and files and folders dropped on it.
#include "window/VelmoraMain.h"

#include "dialogs/ModalSeam.h"
#include "dialogs/MsgDialogs.h"
#include "settings/IniFile.h"
#include "support/TestSupport.h"
#include "window/HistoryCombo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

const QString EmptyFilesText =
    QStringLiteral("Bitte geben Sie im Feld „Dateien“ mindestens eine Datei oder ein Muster an.");

// Clicks a point inside a control: its left part for a box (the mark and its
// text), the middle of anything else.
void Click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// A drag from a file manager, delivered as the platform delivers it: enter and
// move at the point of `target`, then the drop. True when the window took it.
bool Drop(QWidget* target, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    // File managers offer the names as text too, which edit fields would take.
    QStringList names;
    for (const QUrl& url : urls)
        names << url.toString();
    data.setText(names.join(u'\n'));
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

} // namespace

class TestVelmoraInput : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString ini() const { return tmp.filePath("velmora.ini"); }
    QString src() const { return tmp.filePath("src"); }
    QString other() const { return tmp.filePath("other"); }

    void writeIni(const QByteArray& text) {
        QFile f(ini());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // The window shown and active, with a history in every field (so that
    // each offers its list) and the Ghostscript folder found, so that a run
    // would say so in the status line.
    std::unique_ptr<TfrmVelmora> shown() {
        // The destination exists: a run checks it before anything else.
        QDir().mkpath(tmp.filePath("pdf"));
        writeIni("[Config]\nGsDir=/usr\n[Source]\nHistory0=" + tmp.filePath("empty/").toUtf8() +
                 "\nHistory1=/a/\n[Dest]\nHistory0=*.ps\nHistory1=x*.ps\n[Files]\nHistory0=" +
                 tmp.filePath("pdf/").toUtf8() + "\n");
        auto w = std::make_unique<TfrmVelmora>(nullptr, ini());
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get()))
            qWarning("the window did not become active");
        return w;
    }
    template <typename T> static T* child(QWidget& w, const char* name) {
        T* c = w.findChild<T*>(name);
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    static QString status(QWidget& w) { return child<QLabel>(w, "lblStatus")->text(); }

private slots:
    void initTestCase() {
        QVERIFY(tmp.isValid());
        for (const QString& dir : {src(), other(), tmp.filePath("empty")})
            QVERIFY(QDir().mkpath(dir));
        for (const QString& file : {src() + "/a.ps", src() + "/b.ps", other() + "/c.ps"}) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("%!PS\n");
        }
    }
    void init() { QFile::remove(ini()); }

    void escClosesAnOpenListButNotTheWindow_data() {
        QTest::addColumn<QString>("field");
        QTest::newRow("PS-Verzeichnis") << "edtPsDir";
        QTest::newRow("Dateien") << "edtPsFiles";
        QTest::newRow("PDF-Verzeichnis") << "edtPdfDir";
    }
    void escClosesAnOpenListButNotTheWindow() {
        QFETCH(QString, field);
        auto w = shown();
        auto* combo = child<THistoryCombo>(*w, field.toLatin1().constData());
        const QString text = combo->currentText();
        // The arrow at the right end of the field opens the list.
        QTest::mouseClick(combo, Qt::LeftButton, {},
                          QPoint(combo->width() - 6, combo->height() / 2));
        QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        QWidget* list = QApplication::activePopupWidget();
        QTest::keyClick(list->focusWidget() ? list->focusWidget() : list, Qt::Key_Escape);
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
        // A close of the window that the Esc had set off would have come by now.
        QVERIFY(velmora::test::processQueuedEvents());
        QVERIFY(w->isVisible());
        QCOMPARE(combo->currentText(), text);
        // With no list open, Esc quits.
        QTest::keyClick(combo, Qt::Key_Escape);
        QTRY_VERIFY(!w->isVisible());
    }

    void clickedStartTakesTheFocusSoTheTypedPatternJoinsItsHistory() {
        {
            auto w = shown();
            auto* files = child<THistoryCombo>(*w, "edtPsFiles");
            Click(files->lineEdit());
            QTRY_VERIFY(files->hasFocus());
            files->lineEdit()->selectAll();
            QTest::keyClicks(files->lineEdit(), "bericht*.ps");
            auto* start = child<QAbstractButton>(*w, "btnConvert");
            Click(start);
            QVERIFY(start->hasFocus());
            QTRY_COMPARE(status(*w),
                         QString("Keine passenden Dateien gefunden!")); // the run took place
            QCOMPARE(files->HistoryList().Strings(0), QString("bericht*.ps"));
            QTest::keyClick(start, Qt::Key_Escape);
            QTRY_VERIFY(!w->isVisible());
        }
        const TIniFile saved(ini());
        QCOMPARE(saved.ReadString("Dest", "History0", {}), QString("bericht*.ps"));
        QCOMPARE(saved.ReadString("Dest", "History1", {}), QString("*.ps"));
    }

    void enterPressesTheFocusedButton_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("outcome");
        for (const auto& [name, key] :
             {std::pair{"Return", int(Qt::Key_Return)}, {"Enter", int(Qt::Key_Enter)}}) {
            QTest::newRow(qPrintable(QString("Starten, %1").arg(name)))
                << "btnConvert" << key << "status: Keine passenden Dateien gefunden!";
            QTest::newRow(qPrintable(QString("info, %1").arg(name)))
                << "btnInfo" << key << "box: Information";
            QTest::newRow(qPrintable(QString("Ende, %1").arg(name)))
                << "btnQuit" << key << "closed";
        }
    }
    void enterPressesTheFocusedButton() {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(QString, outcome);
        auto w = shown();
        ScopedModalHook answers(mrOk);
        auto* b = child<QAbstractButton>(*w, button.toLatin1().constData());
        b->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(b->hasFocus());
        // The keypad's Enter carries the keypad modifier.
        QTest::keyClick(b, Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // A run ends on its own threads.
        QTRY_VERIFY(!w->Running());
        QString seen;
        if (!w->isVisible())
            seen = "closed";
        else if (!answers.requests().isEmpty())
            seen = "box: " + answers.requests()[0].Title;
        else
            seen = "status: " + status(*w);
        QCOMPARE(seen, outcome);
    }

    void passwordMismatchFoundByChangingPageFocusesThePassword_data() {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("click on the tab") << false;
        QTest::newRow("Ctrl+Tab") << true;
    }
    void passwordMismatchFoundByChangingPageFocusesThePassword() {
        QFETCH(bool, byKey);
        auto w = shown();
        ScopedModalHook answers(mrOk);
        auto* pages = child<QTabWidget>(*w, "PageControl");
        auto* tabs = pages->tabBar();
        // Where the focus was on the first page before: a restriction box.
        Click(child<QCheckBox>(*w, "cbNoLimit"));
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        QTRY_COMPARE(pages->currentIndex(), 1);
        auto* pwd = child<QLineEdit>(*w, "edtPassword");
        auto* again = child<QLineEdit>(*w, "edtPwdAgain");
        Click(pwd);
        QTest::keyClicks(pwd, "geheim");
        Click(again);
        QTRY_VERIFY(again->hasFocus());
        QTest::keyClicks(again, "geheimer");
        if (byKey)
            QTest::keyClick(again, Qt::Key_Tab, Qt::ControlModifier);
        else
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        QTRY_COMPARE(answers.requests().size(), 1);
        QCOMPARE(answers.requests()[0].Text,
                 QString("Die Eingaben für das Passwort stimmen nicht überein!"));
        QTRY_VERIFY(pwd->hasFocus());
        QVERIFY(velmora::test::processQueuedEvents()); // nothing deferred takes the focus away
        QVERIFY(pwd->hasFocus());
        QCOMPARE(pages->currentIndex(), 1);
        QVERIFY(pwd->text().isEmpty() && again->text().isEmpty());
    }

    void emptyFileFieldSaysWhyNothingRuns() {
        auto w = shown();
        ScopedModalHook answers(mrOk);
        auto* files = child<THistoryCombo>(*w, "edtPsFiles");
        files->setEditText(QString());
        child<QTabWidget>(*w, "PageControl")->setCurrentIndex(1);
        child<QAbstractButton>(*w, "btnGsDir")->setFocus();
        child<QTabWidget>(*w, "PageControl")->setCurrentIndex(0);
        Click(child<QAbstractButton>(*w, "btnConvert"));
        QCOMPARE(answers.requests().size(), 1);
        QCOMPARE(answers.requests()[0].Text, EmptyFilesText);
        QCOMPARE(answers.requests()[0].DlgType, int(mtError));
        QVERIFY(status(*w).isEmpty()); // no run
        QVERIFY(!w->Running());
        QTRY_VERIFY(files->hasFocus());
    }

    void droppedFilesAndFoldersFillTheFields_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("sourceDir"); // "<src>/" for the folder src()
        QTest::addColumn<QString>("files");
        QTest::addColumn<QString>("message"); // empty: none
        const QString several =
            QStringLiteral("Die Dateien liegen in verschiedenen Verzeichnissen. "
                           "Bitte übergeben Sie nur Dateien aus einem Verzeichnis.");
        const QString mixed =
            QStringLiteral("Bitte übergeben Sie ein einzelnes Verzeichnis oder Dateien "
                           "aus einem Verzeichnis.");
        for (const char* target : {"TabSheet1", "btnConvert", "edtPsDir"}) {
            const QString t = QString::fromLatin1(target);
            QTest::newRow(qPrintable("folder on " + t))
                << t << QStringList{"src"} << true << "<src>/"
                << "x*.ps"
                << "";
            QTest::newRow(qPrintable("files of one folder on " + t))
                << t << QStringList{"src/a.ps", "src/b.ps"} << true << "<src>/"
                << "a.ps;b.ps"
                << "";
            QTest::newRow(qPrintable("files of two folders on " + t))
                << t << QStringList{"src/a.ps", "other/c.ps"} << true << "/a/"
                << "x*.ps" << several;
        }
        QTest::newRow("two folders") << "TabSheet1" << QStringList{"src", "other"} << true << "/a/"
                                     << "x*.ps" << mixed;
        QTest::newRow("folder and file")
            << "TabSheet1" << QStringList{"other", "src/a.ps"} << true << "/a/"
            << "x*.ps" << mixed;
        QTest::newRow("web address")
            << "TabSheet1" << QStringList{"https://example.org/a.ps"} << false << "/a/"
            << "x*.ps"
            << "";
    }
    void droppedFilesAndFoldersFillTheFields() {
        QFETCH(QString, target);
        QFETCH(QStringList, dropped);
        QFETCH(bool, taken);
        QFETCH(QString, sourceDir);
        QFETCH(QString, files);
        QFETCH(QString, message);
        auto w = shown();
        ScopedModalHook answers(mrOk);
        auto* psDir = child<THistoryCombo>(*w, "edtPsDir");
        auto* psFiles = child<THistoryCombo>(*w, "edtPsFiles");
        // Fields that differ from what any drop gives.
        psDir->setEditText("/a/");
        psFiles->setEditText("x*.ps");
        QList<QUrl> urls;
        for (const QString& name : dropped)
            urls << (name.contains(':') ? QUrl(name) : QUrl::fromLocalFile(tmp.filePath(name)));
        QWidget* on = target == "edtPsDir" ? psDir->lineEdit()
                                           : child<QWidget>(*w, target.toLatin1().constData());

        QCOMPARE(Drop(on, urls), taken);
        sourceDir.replace("<src>", src());
        QTRY_COMPARE(psDir->currentText(), sourceDir);
        QVERIFY(velmora::test::processQueuedEvents()); // and nothing deferred changes it
        QCOMPARE(psDir->currentText(), sourceDir);
        QCOMPARE(psFiles->currentText(), files);
        if (sourceDir != "/a/") // what was taken joins the history, as from the pickers
            QCOMPARE(psDir->HistoryList().Strings(0), sourceDir);
        QCOMPARE(answers.requests().size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty())
            QCOMPARE(answers.requests()[0].Text, message);
        // A drop never runs a conversion.
        QVERIFY(status(*w).isEmpty());
        QVERIFY(!w->Running());
    }

    void namedFilesFillTheFieldsOfANewWindow() {
        // What start-up does with the command line: the same as a drop, the
        // file field filled as the file picker fills it.
        writeIni("");
        TfrmVelmora w(nullptr, ini());
        ScopedModalHook answers(mrOk);
        QVERIFY(w.OpenPaths({src() + "/b.ps", src() + "/a.ps", tmp.filePath("gone.ps")}));
        QCOMPARE(child<THistoryCombo>(w, "edtPsDir")->currentText(), src() + "/");
        QCOMPARE(child<THistoryCombo>(w, "edtPsFiles")->currentText(), QString("b.ps;a.ps"));
        QVERIFY(!w.OpenPaths({tmp.filePath("gone.ps")}));
        QVERIFY(answers.requests().isEmpty());
        // A folder fills an empty destination and file field as its button does.
        TfrmVelmora fresh(nullptr, tmp.filePath("fresh.ini"));
        QVERIFY(fresh.OpenPaths({src()}));
        QCOMPARE(child<THistoryCombo>(fresh, "edtPdfDir")->currentText(), src() + "/");
        QCOMPARE(child<THistoryCombo>(fresh, "edtPsFiles")->currentText(), QString("*.ps"));
    }
};

QTEST_MAIN(TestVelmoraInput)
#include "tst_VelmoraInput.moc"
