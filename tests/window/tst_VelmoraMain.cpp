// The main window through its real form: the restriction rules, the password
// confirmation, the file picker's result and the settings file.
#include "window/VelmoraMain.h"

#include "crypto/Crypt.h"
#include "dialogs/ModalSeam.h"
#include "dialogs/MsgDialogs.h"
#include "settings/IniFile.h"
#include "support/TestSupport.h"
#include "support/window/ModalAnswerer.h"
#include "window/HistoryCombo.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include <sys/stat.h>

using velmora::test::ModalAnswerer;
using velmora::test::processQueuedEvents;

namespace {

// The position in this list gives each digit of a states string its meaning, so reordering or
// adding a box changes the expected strings of the tests. "0010111", for example, reads as
// cbNoPrint, cbNoExtract, cbNoEdit and cbNoFill on and the other three off.
const char* const Boxes[] = {"cbNoLimit",   "cbEncrypt", "cbNoPrint", "cbLowPrint",
                             "cbNoExtract", "cbNoEdit",  "cbNoFill"};

// The seven boxes as a string of 0/1 in the order of Boxes.
QString BoxStates(QWidget& w) {
    QString s;
    for (const char* name : Boxes)
        s += w.findChild<QCheckBox*>(name)->isChecked() ? u'1' : u'0';
    return s;
}

// Types Text into Edit key by key; each key carries its character, so that
// characters beyond Latin-1 are typed too (QTest::keyClicks cannot).
void typeText(QWidget* Edit, const QString& Text) {
    // Goes by UTF-16 unit. The characters typed in these tests, such as € or U+03A9, take one unit
    // each and so arrive whole in one key press. Key_unknown leaves the text of the event as the
    // thing the edit field inserts.
    for (const QChar c : Text) {
        QTest::sendKeyEvent(QTest::Press, Edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, Edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// A file that cannot be opened gives an empty array, the same as an empty file. A test that
// expects a line to be absent therefore first checks for one that must be there, or a save that
// never happened would pass.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The window reads its settings while it is constructed and has written them by the time it is
// destroyed. That is why many tests hold it in a block of its own: the closing brace is the save,
// and the checks of the file come after it. A second window on the same path then plays the next
// start of the program. The tests share one temporary folder and one settings path.
class TestVelmoraMain : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString ini() const { return tmp.path() + "/velmora.ini"; }
    // A failed QVERIFY here marks the test as failed but returns only from this helper. The file
    // is flushed and closed when f goes out of scope, so a window opened after the call reads the
    // whole text.
    void writeIni(const QByteArray& text) {
        QFile f(ini());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // Leaves the window hidden. Tests that click or move the focus show it themselves; those that
    // only read or set controls work without. The caller owns the window, and letting go of the
    // pointer is what triggers the save.
    std::unique_ptr<TfrmVelmora> open() { return std::make_unique<TfrmVelmora>(nullptr, ini()); }
    // qFatal ends the whole test program, so callers may use the result without a null check. A
    // renamed control or one of another type shows up here by its name instead of as a crash
    // further on.
    template <typename T> static T* child(QWidget& w, const char* name) {
        T* c = w.findChild<T*>(name);
        if (!c)
            qFatal("no control %s", name);
        return c;
    }

private slots:
    // QtTest calls this before each test function and again before each data row, so no row sees
    // the settings that the window of an earlier one saved. For a first run the file is not there
    // yet, and the result of remove does not matter.
    void init() { QFile::remove(ini()); }

    // The clicks are made in the order listed, starting from a window without stored settings,
    // where cbNoLimit alone is on. The expected string is the state after the last click; the
    // steps in between are not checked.
    void restrictionRules_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>(
            "states"); // NoLimit Encrypt NoPrint LowPrint NoExtract NoEdit NoFill
        QTest::newRow("start") << QStringList{} << "1000000";
        // The first restriction switches cbNoLimit off by itself: 1000000 becomes 0010000 with a
        // single click.
        QTest::newRow("no print") << QStringList{"cbNoPrint"} << "0010000";
        // cbNoPrint and cbLowPrint exclude each other, and the one clicked last stays. The next
        // row has the opposite order, so a fixed preference for either box would fail one of the
        // two.
        QTest::newRow("low print wins last") << QStringList{"cbNoPrint", "cbLowPrint"} << "0001000";
        QTest::newRow("no print wins last") << QStringList{"cbLowPrint", "cbNoPrint"} << "0010000";
        // The second click takes the only restriction away again. With none left cbNoLimit comes
        // back on, so clicking never leaves all seven boxes off.
        QTest::newRow("last box off") << QStringList{"cbNoExtract", "cbNoExtract"} << "1000000";
        // cbNoLimit is on already, and a plain check box would go off with this click, giving
        // 0000000. The rules hold it on, because no restriction is set that could take its place.
        QTest::newRow("no limit stays") << QStringList{"cbNoLimit"} << "1000000";
        QTest::newRow("no limit clears")
            << QStringList{"cbEncrypt", "cbNoEdit", "cbNoFill", "cbNoLimit"} << "1000000";
        QTest::newRow("encrypt alone") << QStringList{"cbEncrypt"} << "0100000";
        QTest::newRow("all four") << QStringList{"cbNoPrint", "cbNoExtract", "cbNoEdit", "cbNoFill"}
                                  << "0010111";
    }
    void restrictionRules() {
        QFETCH(QStringList, clicks);
        QFETCH(QString, states);
        auto w = open();
        // Showing the window runs its layout, which gives the boxes the height that the click
        // position is worked out from.
        w->show();
        for (const QString& name : clicks) {
            QCheckBox* box = child<QCheckBox>(*w, name.toLatin1().constData());
            // Qt counts a click on a check box only over its mark and text. Four pixels from the
            // left edge hits the mark, whereas the middle of a box stretched by the layout may lie
            // beyond the text and do nothing.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        }
        QCOMPARE(BoxStates(*w), states);
    }

    // setChecked emits toggled but not clicked. Rules tied to the click alone would leave
    // cbNoLimit on after the first step and give 1000001, so this shows that a state set by code
    // goes through them too.
    void codeChangesRunTheRules() {
        auto w = open();
        child<QCheckBox>(*w, "cbNoFill")->setChecked(true);
        QCOMPARE(BoxStates(*w), QString("0000001"));
        child<QCheckBox>(*w, "cbNoLimit")->setChecked(true);
        QCOMPARE(BoxStates(*w), QString("1000000"));
    }

    // The two password fields are compared when the focus leaves edtPwdAgain. The test walks the
    // focus out of that field twice, first with equal texts and then with different ones.
    void passwordConfirmation() {
        auto w = open();
        w->show();
        // Qt delivers focus events only within the active window. Without this wait setFocus might
        // not produce the focus change that the comparison hangs on.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        auto* pwd = child<QLineEdit>(*w, "edtPassword");
        auto* again = child<QLineEdit>(*w, "edtPwdAgain");
        // A widget on a hidden page cannot take the focus, so the page with the password fields
        // has to be in front before the first setFocus.
        child<QTabWidget>(*w, "PageControl")->setCurrentIndex(1);

        // Answers the message boxes with mrOk and records what they would have shown. It must
        // exist before the first focus change, since a real box would wait for a user.
        ScopedModalHook answers(mrOk);
        // Equal texts: nothing happens.
        pwd->setText("geheim 1");
        again->setFocus();
        QTest::keyClicks(again, "geheim 1");
        pwd->setFocus();
        QCOMPARE(answers.requests().size(), 0);
        QCOMPARE(pwd->text(), QString("geheim 1"));

        // Different texts: the message, both emptied, focus back in the password.
        again->setFocus();
        // One more character in the repeat field is enough to make the two texts differ.
        QTest::keyClick(again, Qt::Key_X);
        // The focus goes to a third control on purpose. Had it gone to edtPassword, the last check
        // could not tell whether the window put the focus there or the test did.
        child<QWidget>(*w, "edtGsDir")->setFocus();
        // Checked without waiting: the box has to be requested while setFocus is still running.
        // The focus below is waited for, as it may come back only through the event loop.
        QCOMPARE(answers.requests().size(), 1);
        QCOMPARE(answers.requests()[0].Text,
                 QString("Die Eingaben für das Passwort stimmen nicht überein!"));
        QCOMPARE(answers.requests()[0].DlgType, int(mtError));
        QVERIFY(pwd->text().isEmpty());
        QVERIFY(again->text().isEmpty());
        QTRY_VERIFY(pwd->hasFocus());
    }

    // The echo mode only hides the text; which character stands in for it is decided by the style.
    // The hint is asked with the field as its widget argument, so that an answer meant for this
    // one field is seen as well.
    void passwordFieldsShowHashes() {
        auto w = open();
        for (const char* name : {"edtPassword", "edtPwdAgain"}) {
            auto* edit = child<QLineEdit>(*w, name);
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
            QCOMPARE(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit),
                     int(u'#'));
        }
    }

    // Runs the file dialog behind btnPsFilesClick twice, once accepted with three files and once
    // cancelled. The files are created first because the dialog is in ExistingFiles mode and
    // accepts only names that exist.
    void filePickerFillsTheFields() {
        const QString dir = tmp.path() + "/ps dir";
        QVERIFY(QDir().mkpath(dir));
        for (const char* name : {"a.ps", "b.ps", "c.ps"}) {
            QFile f(dir + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        auto w = open();
        auto* source = child<THistoryCombo>(*w, "edtPsDir");
        auto* files = child<THistoryCombo>(*w, "edtPsFiles");
        // Set without the final slash so that the check after the dialog can see the field
        // rewritten: "…/ps dir" goes in and "…/ps dir/" has to come out.
        source->setEditText(dir); // the source folder without its delimiter

        ModalAnswerer answerer;
        QString title;
        // Registered before the click, since btnPsFilesClick returns only after the dialog has
        // closed. The title is copied out for a check later on, because a failed check in the
        // lambda leaves just the lambda and the dialog may be gone afterwards.
        answerer.act([&](QWidget* window) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            QVERIFY(dialog);
            title = dialog->windowTitle();
            QCOMPARE(dialog->nameFilters(),
                     (QStringList{"PS-Dateien (*.ps)", "EPS-Dateien (*.eps *.epsf *.epsi)",
                                  "alle (*)"}));
            QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
            // Several names in quotation marks, separated by blanks, are how the file name field
            // of Qt's own dialog takes a multiple selection.
            dialog->selectFile("\"a.ps\" \"b.ps\" \"c.ps\"");
            // accept is protected in QFileDialog, but it is a slot, so it can still be called by
            // name through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        w->btnPsFilesClick();
        QVERIFY(answerer.done());
        QCOMPARE(title, QString("Postscript-Dateien auswählen"));
        // The exact comparison rewrites the field with its trailing delimiter.
        QCOMPARE(source->currentText(), dir + "/");
        QCOMPARE(source->HistoryList().Strings(0), dir + "/");
        QCOMPARE(files->currentText(), QString("a.ps;b.ps;c.ps"));
        QCOMPARE(files->HistoryList().Strings(0), QString("a.ps;b.ps;c.ps"));

        // A cancelled dialog changes nothing.
        ModalAnswerer cancel;
        // The reject comes with the fields already filled from the first round, so a handler that
        // took the dialog's result regardless would show up as a changed or emptied file field.
        cancel.act([](QWidget* window) { qobject_cast<QDialog*>(window)->reject(); });
        w->btnPsFilesClick();
        QCOMPARE(files->currentText(), QString("a.ps;b.ps;c.ps"));
    }

    // The inner block is a first start without a settings file; the checks after it read what
    // closing that window wrote.
    void firstRunDefaultsAndSave() {
        {
            auto w = open();
            QCOMPARE(child<QLineEdit>(*w, "edtGsDir")->text(), QString("/usr"));
            QCOMPARE(BoxStates(*w), QString("1000000"));
            QVERIFY(child<QRadioButton>(*w, "rdb128")->isChecked());
            QVERIFY(child<QLineEdit>(*w, "edtPassword")->text().isEmpty());
            QCOMPARE(w->SettingsItemIndex(), 0);
            QVERIFY(child<THistoryCombo>(*w, "edtPsDir")->currentText().isEmpty());
            QVERIFY(child<QLabel>(*w, "lblStatus")->text().isEmpty());
            QVERIFY(!QFile::exists(ini())); // reading never creates the file
            // Gives the file field a history, so that a [Dest] section gets written. The order
            // check and the History0 check below depend on it.
            child<THistoryCombo>(*w, "edtPsFiles")->AddItem("*.ps");
        }
        const QByteArray text = ReadAll(ini());
        QVERIFY(text.indexOf("[Config]") >= 0);
        // Config is written before the history sections.
        QVERIFY(text.indexOf("[Config]") < text.indexOf("[Dest]"));
        QVERIFY(text.contains("GsDir=/usr"));
        QVERIFY(text.contains("Permissions=0"));
        QVERIFY(text.contains("Keylength=1"));
        QVERIFY(text.contains("Settings=0"));
        QVERIFY(text.contains("History0=*.ps"));
        // The mask covers the read, write and execute bits of group and others in Qt's permission
        // flags. None may be set: the file can hold a password.
        QCOMPARE(QFile::permissions(ini()) & 0x0077, QFileDevice::Permissions());
    }

    void storedValues_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("states");
        QTest::addColumn<bool>("key40");
        QTest::addColumn<int>("item");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("permissions 0") << QByteArray("Permissions=0") << "1000000" << false << 0
                                       << QByteArray("Permissions=0");
        // 64 matches none of the boxes, yet it is not 0 either, so even cbNoLimit stays off.
        // Saving works from the boxes and writes 0, which means the next start shows cbNoLimit on.
        QTest::newRow("permissions 64") << QByteArray("Permissions=64") << "0000000" << false << 0
                                        << QByteArray("Permissions=0");
        // 6 is 2 + 4, cbNoPrint together with cbLowPrint. The two exclude each other; cbLowPrint
        // remains and 4 is saved.
        QTest::newRow("permissions 6") << QByteArray("Permissions=6") << "0001000" << false << 0
                                       << QByteArray("Permissions=4");
        // Hexadecimal numbers are read as well: 0x21 is 32 + 1, which gives cbNoFill and
        // cbEncrypt. The value is saved in decimal, as 33.
        QTest::newRow("permissions hex") << QByteArray("Permissions=0x21") << "0100001" << false
                                         << 0 << QByteArray("Permissions=33");
        QTest::newRow("keylength 7")
            << QByteArray("Keylength=7") << "1000000" << false << 0 << QByteArray("Keylength=1");
        QTest::newRow("keylength 0")
            << QByteArray("Keylength=0") << "1000000" << true << 0 << QByteArray("Keylength=0");
        // The index is held between -1 and 4. 9 becomes 4, the last of the five choices, and -5 in
        // the next row becomes -1, which means no choice. Both are saved as corrected. Text that
        // is no number counts as 0.
        QTest::newRow("settings 9")
            << QByteArray("Settings=9") << "1000000" << false << 4 << QByteArray("Settings=4");
        QTest::newRow("settings -5")
            << QByteArray("Settings=-5") << "1000000" << false << -1 << QByteArray("Settings=-1");
        QTest::newRow("settings text")
            << QByteArray("Settings=zwei") << "1000000" << false << 0 << QByteArray("Settings=0");
    }
    void storedValues() {
        QFETCH(QByteArray, config);
        QFETCH(QString, states);
        QFETCH(bool, key40);
        QFETCH(int, item);
        QFETCH(QByteArray, saved);
        // The section holds just the entry of the row, so the other values checked below are the
        // defaults.
        writeIni("[Config]\n" + config + "\n");
        {
            auto w = open();
            QCOMPARE(BoxStates(*w), states);
            QCOMPARE(child<QRadioButton>(*w, "rdb40")->isChecked(), key40);
            QCOMPARE(w->SettingsItemIndex(), item);
        }
        QVERIFY2(ReadAll(ini()).contains(saved), ReadAll(ini()).constData());
    }

    // velmora-cli reads "Keylength" alike (KeyLengthFor): 0 and 2 are 40 and
    // 256 Bit, anything else is 128 Bit and saved as 1.
    void keyLengthRoundTrips_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<QByteArray>("saved");
        // The saved text ends with the line break, so that "Keylength=1" cannot also match the
        // beginning of a longer number.
        QTest::newRow("0") << QByteArray("Keylength=0") << "rdb40" << QByteArray("Keylength=0\n");
        QTest::newRow("1") << QByteArray("Keylength=1") << "rdb128" << QByteArray("Keylength=1\n");
        QTest::newRow("2") << QByteArray("Keylength=2") << "rdb256" << QByteArray("Keylength=2\n");
        QTest::newRow("3") << QByteArray("Keylength=3") << "rdb128" << QByteArray("Keylength=1\n");
        QTest::newRow("-1") << QByteArray("Keylength=-1") << "rdb128"
                            << QByteArray("Keylength=1\n");
        QTest::newRow("zwei") << QByteArray("Keylength=zwei") << "rdb128"
                              << QByteArray("Keylength=1\n");
        // An absent key length is filled in with its default when the window saves. That differs
        // from Timeout, MemoryPerFile and PdfA further down, which stay absent.
        QTest::newRow("absent") << QByteArray("GsDir=/usr") << "rdb128"
                                << QByteArray("Keylength=1\n");
    }
    void keyLengthRoundTrips() {
        QFETCH(QByteArray, config);
        QFETCH(QString, checked);
        QFETCH(QByteArray, saved);
        writeIni("[Config]\n" + config + "\n");
        {
            auto w = open();
            // All three buttons are compared, so a second one left on would fail as surely as the
            // wrong one.
            for (const char* name : {"rdb40", "rdb128", "rdb256"})
                QCOMPARE(child<QRadioButton>(*w, name)->isChecked(),
                         checked == QLatin1String(name));
        }
        QVERIFY2(ReadAll(ini()).contains(saved), ReadAll(ini()).constData());
    }

    void keyLengthClickedIsKeptForTheNextStart() {
        // The settings file is kept from one pass to the next. rdb128 comes last because it is
        // also the default: by then 0 is stored, and the click has to replace it to pass.
        const std::pair<const char*, QByteArray> choices[] = {
            {"rdb256", "Keylength=2\n"}, {"rdb40", "Keylength=0\n"}, {"rdb128", "Keylength=1\n"}};
        for (const auto& [name, saved] : choices) {
            {
                auto w = open();
                w->show();
                child<QTabWidget>(*w, "PageControl")->setCurrentIndex(1);
                auto* button = child<QRadioButton>(*w, name);
                QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
                QVERIFY(button->isChecked());
                // One group: the other two are off.
                int on = 0;
                for (const char* other : {"rdb40", "rdb128", "rdb256"})
                    on += child<QRadioButton>(*w, other)->isChecked();
                QCOMPARE(on, 1);
            }
            QVERIFY2(ReadAll(ini()).contains(saved), ReadAll(ini()).constData());
            // The next start. This window lives to the end of the pass and saves once more on the
            // way out, with the same key length.
            auto w = open();
            QVERIFY2(child<QRadioButton>(*w, name)->isChecked(), name);
        }
    }

    // Leaving the repeat field with a password the settings file or the RC4
    // key lengths cannot take whole warns; the password stays as typed.
    void passwordLimitWarnings_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("warnings");
        const QString stored = QStringLiteral(
            "Dieses Kennwort kann in der Einstellungsdatei nicht unverändert gespeichert werden "
            "und wird beim nächsten Start anders gelesen.");
        const QString rc4 =
            QStringLiteral("Bei 40 und 128 Bit zählen nur die ersten 32 Zeichen des Kennworts.");
        // Lengths on both sides of the two limits: 32 characters count at 40 and 128 Bit, and 64
        // fit into the settings file.
        const QString x32(32, u'x'), x33(33, u'x'), x64(64, u'x'), x65(65, u'x');
        QTest::newRow("short") << "geheim"
                               << "rdb128" << QStringList{};
        QTest::newRow("Windows-1252 only") << "€uro äöü ß"
                                           << "rdb40" << QStringList{};
        QTest::newRow("32 at 40 Bit") << x32 << "rdb40" << QStringList{};
        QTest::newRow("33 at 40 Bit") << x33 << "rdb40" << QStringList{rc4};
        QTest::newRow("33 at 128 Bit") << x33 << "rdb128" << QStringList{rc4};
        QTest::newRow("33 at 256 Bit") << x33 << "rdb256" << QStringList{};
        QTest::newRow("64 at 256 Bit") << x64 << "rdb256" << QStringList{};
        QTest::newRow("65 at 256 Bit") << x65 << "rdb256" << QStringList{stored};
        // Both limits are exceeded at once. Two warnings come, the one about the settings file
        // first; the order counts, since the lists are compared as a whole.
        QTest::newRow("65 at 128 Bit") << x65 << "rdb128" << QStringList{stored, rc4};
        // U+03A9 and the U+0100 of the next row are not in Windows-1252. They give no warning,
        // because the settings file can take them unchanged.
        QTest::newRow("omega") << "a\u03A9b"
                               << "rdb256" << QStringList{};
        QTest::newRow("A with macron") << "\u0100bc"
                                       << "rdb128" << QStringList{};
    }
    void passwordLimitWarnings() {
        QFETCH(QString, password);
        QFETCH(QString, key);
        QFETCH(QStringList, warnings);
        auto w = open();
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        child<QTabWidget>(*w, "PageControl")->setCurrentIndex(1);
        auto* button = child<QRadioButton>(*w, key.toLatin1().constData());
        // The key length is chosen before the password is typed, because the warning judges the
        // password against the button that is on when the repeat field is left.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
        auto* pwd = child<QLineEdit>(*w, "edtPassword");
        auto* again = child<QLineEdit>(*w, "edtPwdAgain");

        ScopedModalHook answers(mrOk);
        pwd->setFocus();
        typeText(pwd, password);
        again->setFocus();
        typeText(again, password);
        QTest::keyClick(again, Qt::Key_Tab);
        QTRY_VERIFY(!again->hasFocus());
        QStringList told;
        for (const TModalRequest& r : answers.requests()) {
            told << r.Text;
            // Warnings, not errors: mtError belongs to the message about two different entries,
            // which must not come here.
            QCOMPARE(r.DlgType, int(mtWarning));
        }
        QCOMPARE(told, warnings);
        QCOMPARE(pwd->text(), password);
        QCOMPARE(again->text(), password);
    }

    void passwordLimitWarningIsOncePerEntry() {
        auto w = open();
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        child<QTabWidget>(*w, "PageControl")->setCurrentIndex(1);
        auto* pwd = child<QLineEdit>(*w, "edtPassword");
        auto* again = child<QLineEdit>(*w, "edtPwdAgain");
        ScopedModalHook answers(mrOk);
        // 40 characters exceed the 32 that count at the default of 128 Bit but not the 64 that can
        // be stored, so exactly one warning is due for each entry.
        const QString x40(40, u'x');
        pwd->setFocus();
        typeText(pwd, x40);
        again->setFocus();
        typeText(again, x40);
        QTest::keyClick(again, Qt::Key_Tab);
        QCOMPARE(answers.requests().size(), 1);
        // Through the field again without a change: nothing new.
        again->setFocus();
        QTest::keyClick(again, Qt::Key_Tab);
        QCOMPARE(answers.requests().size(), 1);
        // A changed entry is told again.
        pwd->setFocus();
        // setFocus does not select the text, so y is added to the end and both fields reach 41
        // characters. While only the first has it the texts differ, but they are compared only on
        // leaving the repeat field, and by then they match again.
        QTest::keyClick(pwd, Qt::Key_Y);
        again->setFocus();
        QTest::keyClick(again, Qt::Key_Y);
        QTest::keyClick(again, Qt::Key_Tab);
        QCOMPARE(answers.requests().size(), 2);
        QCOMPARE(pwd->text(), x40 + "y");
    }

    // "Timeout" has no control: the window uses it and writes back what it read.
    void timeoutIsUsedAndKeptAsRead_data() {
        // 600 seconds stand in for a value that is absent, negative, empty or no number. 0 is a
        // valid entry and means no limit, so it must not be mistaken for a missing one. 0x3C is
        // 60.
        QTest::addColumn<QByteArray>("config"); // the whole [Config] section
        QTest::addColumn<int>("seconds");
        QTest::newRow("absent") << QByteArray("GsDir=/usr") << 600;
        QTest::newRow("30") << QByteArray("Timeout=30") << 30;
        QTest::newRow("0: no limit") << QByteArray("Timeout=0") << 0;
        QTest::newRow("hexadecimal") << QByteArray("Timeout=0x3C") << 60;
        QTest::newRow("abc") << QByteArray("Timeout=abc") << 600;
        QTest::newRow("negative") << QByteArray("Timeout=-5") << 600;
        QTest::newRow("empty") << QByteArray("Timeout=") << 600;
    }
    void timeoutIsUsedAndKeptAsRead() {
        QFETCH(QByteArray, config);
        QFETCH(int, seconds);
        writeIni("[Config]\n" + config + "\n");
        {
            auto w = open();
            QCOMPARE(w->TimeoutSeconds(), seconds);
        }
        const QByteArray saved = ReadAll(ini());
        QVERIFY2(saved.contains("Settings=0\n"), saved.constData());     // the window did save
        // The line is compared as text, not as a number: "Timeout=0x3C" has to stay hexadecimal,
        // and "Timeout=-5" stays although the window worked with 600.
        QCOMPARE(linesOf(saved, "Timeout"), linesOf(config, "Timeout")); // absent stays absent
    }

    // "MemoryPerFile" too: used in MiB, written back as read.
    void memoryPerFileIsUsedAndKeptAsRead_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<int>("mib");
        QTest::newRow("absent") << QByteArray("GsDir=/usr") << 512;
        QTest::newRow("64") << QByteArray("MemoryPerFile=64") << 64;
        QTest::newRow("0: no limit") << QByteArray("MemoryPerFile=0") << 0;
        QTest::newRow("viel") << QByteArray("MemoryPerFile=viel") << 512;
        QTest::newRow("negative") << QByteArray("MemoryPerFile=-1") << 512;
        // 1048577 is 1024 * 1024 + 1, one MiB more than 1 TiB. A value out of range falls back to
        // 512 like one that is no number, instead of being cut to the limit.
        QTest::newRow("above 1 TiB") << QByteArray("MemoryPerFile=1048577") << 512;
    }
    void memoryPerFileIsUsedAndKeptAsRead() {
        QFETCH(QByteArray, config);
        QFETCH(int, mib);
        writeIni("[Config]\n" + config + "\n");
        {
            auto w = open();
            QCOMPARE(w->MemoryPerFileMiB(), mib);
        }
        const QByteArray saved = ReadAll(ini());
        QVERIFY2(saved.contains("Settings=0\n"), saved.constData());
        QCOMPARE(linesOf(saved, "MemoryPerFile"), linesOf(config, "MemoryPerFile"));
    }

    // The lines of Text that begin with Key.
    static QByteArrayList linesOf(const QByteArray& Text, const QByteArray& Key) {
        QByteArrayList found;
        for (const QByteArray& line : Text.split('\n'))
            if (line.startsWith(Key))
                found << line;
        return found;
    }

    // "PdfA": while its box stays as read, the window keeps it as it read
    // it, whatever the file says meanwhile.
    void pdfaIsKeptAsRead_data() {
        QTest::addColumn<QByteArray>("config"); // the whole [Config] section
        QTest::newRow("absent") << QByteArray("GsDir=/usr");
        QTest::newRow("1") << QByteArray("PdfA=1");
        QTest::newRow("0") << QByteArray("PdfA=0");
        QTest::newRow("not a number") << QByteArray("PdfA=ja");
        QTest::newRow("empty") << QByteArray("PdfA=");
    }
    void pdfaIsKeptAsRead() {
        QFETCH(QByteArray, config);
        writeIni("[Config]\n" + config + "\n");
        {
            auto w = open();
            // Changed by someone else while the window is open.
            QByteArray changed = ReadAll(ini());
            // Puts a 7 in front of the stored value, so "PdfA=1" becomes "PdfA=71". The window
            // still has to write back the 1 it read at its start. In the absent row there is
            // nothing to replace, and the entry must not appear.
            changed.replace("PdfA=", "PdfA=7");
            writeIni(changed);
        }
        const QByteArray saved = ReadAll(ini());
        QVERIFY2(saved.contains("Settings=0\n"), saved.constData()); // the window did save
        QCOMPARE(linesOf(saved, "PdfA"), linesOf(config, "PdfA"));   // absent stays absent
    }

    void passwordRoundTrips() {
        // Four of the 70 characters are exchanged for four others, so the length stays 70. That is
        // six more than can be stored, and the special characters lie well within the part that is
        // kept.
        const QString longPassword = QString(70, u'x').replace(3, 4, "äöü€");
        {
            auto w = open();
            // Set by code without the focus ever being in the repeat field, so neither the
            // comparison nor the length warning runs. The save takes the text from edtPassword
            // even though edtPwdAgain is empty.
            child<QLineEdit>(*w, "edtPassword")->setText(longPassword);
        }
        const QByteArray first = ReadAll(ini());
        QVERIFY(!first.contains("xxx")); // never in the clear
        QString back;
        {
            auto w = open();
            back = child<QLineEdit>(*w, "edtPassword")->text();
            // Both fields are filled from the stored value. Otherwise merely passing through the
            // repeat field of a reopened window would report two different entries.
            QCOMPARE(child<QLineEdit>(*w, "edtPwdAgain")->text(), back);
        }
        QCOMPARE(back, longPassword.left(64));
        const QByteArray second = ReadAll(ini());
        // A fresh salt each time: two saves of one password differ.
        QVERIFY(first != second);
        // Reads the second save, so the value that was cut to 64 characters goes through
        // encryption and back once more without changing.
        auto w = open();
        QCOMPARE(child<QLineEdit>(*w, "edtPassword")->text(), longPassword.left(64));
    }

    void passwordOutsideTheCodePage() {
        {
            auto w = open();
            child<QLineEdit>(*w, "edtPassword")->setText("a\u03A9b");
        }
        auto w = open();
        QCOMPARE(child<QLineEdit>(*w, "edtPassword")->text(), QString("a\u03A9b"));
    }

    void damagedPasswordIsToldOnceAndKept() {
        const QString told = QStringLiteral(
            "Das gespeicherte Kennwort konnte nicht gelesen werden. Es bleibt in der "
            "Einstellungsdatei erhalten, bis Sie ein neues eingeben.");
        const QString damaged = QStringLiteral("this is not a stored password");
        writeIni("[Config]\nPermissions=2\nPassword=" + damaged.toUtf8() + "\n");
        // Declared outside the blocks, so it outlives the first two windows and also catches a box
        // raised while one of them saves. Its count runs on from window to window.
        ScopedModalHook answers(mrOk);
        {
            auto w = open();
            QVERIFY(child<QLineEdit>(*w, "edtPassword")->text().isEmpty());
            QVERIFY(child<QLineEdit>(*w, "edtPwdAgain")->text().isEmpty());
            // The box is not there yet when the constructor returns; it comes through the event
            // loop, hence the wait.
            QTRY_COMPARE(answers.requests().size(), 1);
            QCOMPARE(answers.requests()[0].Text, told);
            // A change elsewhere, to show that the unreadable password holds back its own entry
            // only and not the whole save.
            child<QLineEdit>(*w, "edtGsDir")->setText("/opt/gs");
            QVERIFY(processQueuedEvents());
        }
        QCOMPARE(answers.requests().size(), 1); // once, and nothing at save
        {
            const TIniFile file(ini());
            QCOMPARE(file.ReadString("Config", "Password", {}), damaged);
            QCOMPARE(file.ReadString("Config", "GsDir", {}),
                     QString("/opt/gs")); // the rest is saved
        }
        // Only a newly entered password replaces the stored value.
        {
            auto w = open();
            // The second window tells it again, which brings the total to 2: "once" is meant for
            // each window, as long as the damaged value is in the file.
            QTRY_COMPARE(answers.requests().size(), 2);
            child<QLineEdit>(*w, "edtPassword")->setText("neu");
            child<QLineEdit>(*w, "edtPwdAgain")->setText("neu");
        }
        auto w = open();
        QCOMPARE(child<QLineEdit>(*w, "edtPassword")->text(), QString("neu"));
        QVERIFY(processQueuedEvents()); // the box would have come by now
        QCOMPARE(answers.requests().size(), 2);
    }

    // A Permissions value that is no number beside a stored password would
    // read as "keine Einschränkungen" and be saved as 0, so velmora-cli
    // --settings would go on without protection: told once and kept until
    // the boxes change. Without a password it reads as none, as ever.
    void damagedPermissionsAreToldOnceAndKept_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("password");
        // Each value is no whole number in its own way: a letter after the digit, a fraction, a
        // hexadecimal prefix without digits, text after the number, and a number too large for 32
        // bits. Each gets one row with a stored password and one without.
        for (const char* value : {"2x", "2.0", "0x", "2 ; kein Drucken", "99999999999"}) {
            QTest::newRow(value) << QByteArray(value) << true;
            QTest::newRow(QByteArray(value + QByteArray(", no password")).constData())
                << QByteArray(value) << false;
        }
    }
    void damagedPermissionsAreToldOnceAndKept() {
        QFETCH(QByteArray, value);
        QFETCH(bool, password);
        // A password that can be read, so that the damaged permissions are the only cause for a
        // box and the count below stays exact.
        const QByteArray stored =
            QByteArray::fromStdString(EncryptString(BuiltInPassPhrase(), "geheim", 64, false));
        writeIni("[Config]\nPermissions=" + value + (password ? "\nPassword=" + stored : "") +
                 "\n");
        ScopedModalHook answers(mrOk);
        // A zero-delay timer started after the window's runs after it.
        const auto settle = [] {
            bool done = false;
            QTimer::singleShot(0, [&done] { done = true; });
            QTRY_VERIFY(done);
        };
        {
            auto w = open();
            // Without a password no box is expected, and a count of 0 proves something only after
            // the event loop has had the chance to bring one.
            settle();
            QCOMPARE(BoxStates(*w), QString("1000000"));
            QCOMPARE(answers.requests().size(), password ? 1 : 0);
            if (password)
                QVERIFY2(answers.requests()[0].Text.contains("Sicherheitseinstellungen"),
                         qPrintable(answers.requests()[0].Text));
            child<QLineEdit>(*w, "edtGsDir")->setText("/opt/gs");
        }
        {
            const TIniFile file(ini());
            // Beside a password the text comes back as it was read, for example "2x". Without one
            // the boxes decide, and cbNoLimit alone is saved as 0.
            QCOMPARE(file.ReadString("Config", "Permissions", {}),
                     password ? QString::fromUtf8(value).trimmed() : QString("0"));
            QCOMPARE(file.ReadString("Config", "GsDir", {}), QString("/opt/gs"));
        }
        if (!password)
            return;
        // The boxes changed: what they show is saved.
        {
            auto w = open();
            settle();
            QCOMPARE(answers.requests().size(), 2);
            // A changed box ends the protection of the old text. cbNoPrint alone is 2, a proper
            // number, so the window opened after this one has nothing to tell and the count stays
            // at 2.
            child<QCheckBox>(*w, "cbNoPrint")->click();
        }
        QCOMPARE(TIniFile(ini()).ReadString("Config", "Permissions", {}), QString("2"));
        auto w = open();
        settle();
        QCOMPARE(answers.requests().size(), 2);
        QCOMPARE(BoxStates(*w), QString("0010000"));
    }

    void settingsFileThatIsNoFileIsToldOnceAndLeftAlone_data() {
        QTest::addColumn<QString>("kind");
        for (const char* kind :
             {"FIFO", "link to /dev/zero", "folder", "over 1 MiB", "dangling link"})
            QTest::newRow(kind) << QString::fromUtf8(kind);
    }
    void settingsFileThatIsNoFileIsToldOnceAndLeftAlone() {
        QFETCH(QString, kind);
        // A folder of its own, not the shared one, because the listing at the end must hold the
        // settings path and nothing else.
        QTemporaryDir folder;
        const QString path = folder.filePath("velmora.ini");
        const QByteArray path8 = QFile::encodeName(path);
        if (kind == "FIFO")
            QCOMPARE(::mkfifo(path8.constData(), 0600), 0);
        else if (kind == "link to /dev/zero")
            QVERIFY(QFile::link("/dev/zero", path));
        else if (kind == "folder")
            QVERIFY(QDir().mkdir(path));
        else if (kind == "dangling link")
            QVERIFY(QFile::link("gone.ini", path));
        else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The semicolons alone fill the permitted size, and the section in front of them takes
            // the file over it. The GsDir in that section also shows whether the file was read
            // after all: the window has to come up with /usr.
            f.write("[Config]\nGsDir=/opt/gs\n" + QByteArray(TIniFile::MaxFileSize, ';'));
        }
        // Taken before the window opens and compared after it has closed, so a change made by
        // reading would be noticed as well as one made by saving.
        const QByteArray before = velmora::test::pathFingerprint(path);
        ScopedModalHook answers(mrOk);
        {
            // Opening the FIFO used to block here for ever.
            TfrmVelmora w(nullptr, path);
            QCOMPARE(child<QLineEdit>(w, "edtGsDir")->text(), QString("/usr"));
            QTRY_COMPARE(answers.requests().size(), 1);
            QCOMPARE(answers.requests()[0].Text, "Die Einstellungsdatei " + path +
                                                     " ist keine gewöhnliche Datei oder zu groß. "
                                                     "Einstellungen werden nicht gespeichert.");
            // Gives the window a password and a history entry that it would normally save, so
            // leaving the file alone is a decision and not just a lack of changes.
            child<QLineEdit>(w, "edtPassword")->setText("geheim");
            child<THistoryCombo>(w, "edtPsFiles")->AddItem("*.ps");
            QVERIFY(processQueuedEvents());
        }
        // No second box (no "Unable to write"), and nothing written over or beside.
        QCOMPARE(answers.requests().size(), 1);
        QCOMPARE(velmora::test::pathFingerprint(path), before);
        // System is needed for the listing to include a FIFO or a dangling link. The exact list
        // also rules out a leftover temporary file and a gone.ini created through the link.
        QCOMPARE(
            QDir(folder.path())
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"velmora.ini"});
    }

    void settingsFileLinkIsReadAndWrittenThrough() {
        // As a dotfile manager leaves it: the link points into its own folder.
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir("dotfiles"));
        const QString target = folder.filePath("dotfiles/velmora.ini");
        const QString link = folder.filePath("velmora.ini");
        {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("; mine\n[Config]\nGsDir=/opt/gs\n");
        }
        // Readable for group and others at first, so the private permissions found at the end must
        // come from the save.
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadGroup | QFile::ReadOther));
        // The target is relative and resolved from the folder of the link, not from the working
        // directory of the test.
        QVERIFY(QFile::link("dotfiles/velmora.ini", link));
        ScopedModalHook answers(mrOk);
        {
            TfrmVelmora w(nullptr, link);
            QCOMPARE(child<QLineEdit>(w, "edtGsDir")->text(), QString("/opt/gs"));
            child<QLineEdit>(w, "edtPassword")->setText("geheim");
            child<THistoryCombo>(w, "edtPsFiles")->AddItem("*.ps");
            QVERIFY(processQueuedEvents());
        }
        QVERIFY(answers.requests().isEmpty());
        // Still the same link. A save that put a new file in the place of the path it was given
        // would have replaced the link and left the target as it was.
        QCOMPARE(velmora::test::pathFingerprint(link), QByteArray("link:dotfiles/velmora.ini"));
        const QByteArray saved = ReadAll(target);
        // The comment line and the existing entry are still at the top: saving adds to the file
        // and does not write it anew from the window's own values.
        QVERIFY2(saved.startsWith("; mine\n[Config]\nGsDir=/opt/gs\n") &&
                     saved.contains("Password=") && saved.contains("History0=*.ps"),
                 saved.constData());
        // The password went in, so the file is private now.
        QCOMPARE(QFile::permissions(target) & 0x0077, QFileDevice::Permissions());
        QCOMPARE(QDir(folder.filePath("dotfiles")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"velmora.ini"});
    }

    void historiesUseTheCrossedSections() {
        // The section names do not match the fields: [Source] fills edtPsDir, [Dest] fills
        // edtPsFiles and [Files] fills edtPdfDir. Swapping them to fit the names would put the
        // entries of existing settings files into the wrong fields. History0 is the entry shown.
        writeIni("[Source]\nHistory0=/src/"
                 "\n[Dest]\nHistory0=*.ps\nHistory1=a.ps\n[Files]\nHistory0=/pdf/\n");
        auto w = open();
        QCOMPARE(child<THistoryCombo>(*w, "edtPsDir")->currentText(), QString("/src/"));
        QCOMPARE(child<THistoryCombo>(*w, "edtPsFiles")->currentText(), QString("*.ps"));
        QCOMPARE(child<THistoryCombo>(*w, "edtPsFiles")->HistoryList().Count(), 2);
        QCOMPARE(child<THistoryCombo>(*w, "edtPdfDir")->currentText(), QString("/pdf/"));
    }

    void unwritableSettingsFileIsReported() {
        // A "folder" that is a plain file cannot hold the settings, whoever runs.
        const QString notAFolder = tmp.path() + "/not-a-folder";
        {
            QFile f(notAFolder);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The window below is opened and closed in one line, as the report comes from its attempt
        // to save. The hook has to stand before that and last beyond it.
        ScopedModalHook answers(mrOk);
        { TfrmVelmora w(nullptr, notAFolder + "/velmora.ini"); }
        QVERIFY(answers.requests().size() >= 1);
        QCOMPARE(answers.requests()[0].Text, "Unable to write to " + notAFolder + "/velmora.ini");
    }

    void settingsFileName() {
        QCOMPARE(SettingsFileName("/opt/velmora/bin/velmora", "/home/u/.config"),
                 QString("/home/u/.config/velmora.ini"));
        // One extension is taken off, velmora.bin to velmora, and .ini is added because no dot is
        // left. The dot in the folder v.1 plays no part.
        QCOMPARE(SettingsFileName("/opt/v.1/velmora.bin", "/c"), QString("/c/velmora.ini"));
        // A base name that still holds a dot gets no extension.
        QCOMPARE(SettingsFileName("/opt/velmora.v2.bin", "/c"), QString("/c/velmora.v2"));
        QCOMPARE(SettingsFileName("/opt/velmora", ""), QString("velmora.ini"));
    }
};

// Supplies main with the QApplication that widgets need and runs the private slots, pairing each
// test with its _data slot. The moc output is included after it because the Q_OBJECT class is
// defined in this source and not in a header.
QTEST_MAIN(TestVelmoraMain)
#include "tst_VelmoraMain.moc"
