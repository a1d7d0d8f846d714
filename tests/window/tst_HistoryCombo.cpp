// THistoryCombo driven through real focus changes in a shown window.
#include "settings/IniFile.h"
#include "window/HistoryCombo.h"

#include <QAbstractItemView>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

// Every test gets a new window with a plain edit above the combo box. Enter and Leave move the
// focus between the two, and the tests compare what the history, the drop-down list and the
// signals show afterwards.
class TestHistoryCombo : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QWidget* m_window = nullptr;
    THistoryCombo* m_combo = nullptr;
    QLineEdit* m_other = nullptr;

    QString IniPath() const { return m_dir.filePath(QStringLiteral("Velmora.ini")); }

    // Focus moves by the keyboard, as the user moves it.
    void Enter() {
        // Starting from the other field makes each entry a real focus change, even if the combo
        // box had the focus before.
        m_other->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(m_other->hasFocus());
        QTest::keyClick(m_other, Qt::Key_Tab);
        QTRY_VERIFY(m_combo->hasFocus());
    }
    void Leave() {
        // The key goes to whichever widget holds the focus, which may be the combo box or the edit
        // inside it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QTRY_VERIFY(m_other->hasFocus());
    }
    void Type(const QString& text) {
        // With everything selected, the first key replaces the old text instead of adding to it.
        m_combo->lineEdit()->selectAll();
        QTest::keyClicks(m_combo->lineEdit(), text);
        QCOMPARE(m_combo->currentText(), text);
    }
    // Reads the items of the combo box itself, so that they can be compared with HistoryList(),
    // which is kept separately.
    QStringList DropDownItems() const {
        QStringList items;
        for (int i = 0; i < m_combo->count(); ++i)
            items << m_combo->itemText(i);
        return items;
    }

private slots:
    void init() {
        m_window = new QWidget;
        auto* layout = new QVBoxLayout(m_window);
        // Created before the combo box: the Tab order follows the order of creation, and Enter
        // relies on Tab leading from here to the combo box.
        m_other = new QLineEdit(m_window);
        m_combo = new THistoryCombo(m_window);
        layout->addWidget(m_other);
        layout->addWidget(m_combo);
        m_window->show();
        // Only an active window gives its widgets the keyboard focus.
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }
    void cleanup() {
        // The combo box goes with its parent and may write the settings file in its destructor, so
        // the file is removed after that. A test that has deleted the window itself leaves a null
        // pointer, which delete accepts.
        delete m_window;
        m_window = nullptr;
        QFile::remove(IniPath());
    }

    void leavingTheFieldPutsItsTextOnTopOfTheHistory() {
        QSignalSpy entered(m_combo, &THistoryCombo::entered);
        QSignalSpy exited(m_combo, &THistoryCombo::exited);
        Enter();
        Type("/ps/first");
        Leave();
        // Exactly one signal each, although the combo box and its inner edit both take part in the
        // focus change.
        QCOMPARE(entered.count(), 1);
        QCOMPARE(exited.count(), 1);
        QCOMPARE(m_combo->HistoryList().Items(), QStringList{"/ps/first"});
        QCOMPARE(DropDownItems(), QStringList{"/ps/first"});
        QVERIFY(m_combo->Modified());

        Enter();
        Type("/ps/second");
        Leave();
        QCOMPARE(m_combo->HistoryList().Items(), (QStringList{"/ps/second", "/ps/first"}));
        QCOMPARE(m_combo->currentText(), QString("/ps/second"));

        // Leaving again without a change still moves the text to the top.
        m_combo->setEditText("/ps/first");
        Enter();
        Leave();
        // The text moves up and is not listed twice.
        QCOMPARE(m_combo->HistoryList().Items(), (QStringList{"/ps/first", "/ps/second"}));
    }

    void modifiedComparesWithTheTextFromBeforeTheFirstChange() {
        m_combo->setEditText("/orig");
        Enter();
        Leave();
        // Entering saved "/orig" and leaving finds the same text.
        QVERIFY(!m_combo->Modified());
        Enter();
        Type("/changed");
        Leave();
        QVERIFY(m_combo->Modified());
        // While modified, entering keeps the saved text "/orig".
        Enter();
        Type("/ORIG");
        Leave();
        QVERIFY2(!m_combo->Modified(), "equal to the saved text without regard to case");
        // "/ORIG" has taken the place of the earlier "/orig", as the history also compares without
        // case; the newest spelling stays.
        QCOMPARE(m_combo->HistoryList().Items(), (QStringList{"/ORIG", "/changed"}));
    }

    // Uses a window of its own with the combo box first, so that showing the window gives it the
    // focus without any key or click.
    void focusOnShowingTheWindowIsAnEntry() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* combo = new THistoryCombo(&window);
        auto* other = new QLineEdit(&window);
        layout->addWidget(combo);
        layout->addWidget(other);
        combo->setEditText("/shown");
        QSignalSpy entered(combo, &THistoryCombo::entered);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY(combo->hasFocus());
        QCOMPARE(entered.count(), 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(other->hasFocus());
        // Had the entry been missed, "/shown" would be compared with an empty saved text and count
        // as a change.
        QVERIFY2(!combo->Modified(), "the text at entry was saved");
        QCOMPARE(combo->HistoryList().Items(), QStringList{"/shown"});
    }

    void withoutAutoUpdateTheHistoryStays() {
        // Only the history is switched off; the comparison with the saved text goes on.
        m_combo->SetAutoUpdate(false);
        Enter();
        Type("/typed");
        Leave();
        QCOMPARE(m_combo->HistoryList().Count(), 0);
        QVERIFY(m_combo->Modified());
    }

    void noDropDownListWhileTheHistoryIsEmptyOrReadOnly() {
        QVERIFY(!m_combo->DropDownOffered());
        Enter();
        Leave();
        // Leaving an empty field adds no empty entry.
        QCOMPARE(m_combo->HistoryList().Count(), 0);
        // Called directly, as a click on the arrow would do it: the refusal has to lie in
        // showPopup itself.
        m_combo->showPopup();
        QVERIFY(!m_combo->view()->isVisible());

        m_combo->AddItem("/a");
        QVERIFY(m_combo->DropDownOffered());
        m_combo->SetReadOnly(true);
        QVERIFY(!m_combo->DropDownOffered());
        m_combo->showPopup();
        QVERIFY(!m_combo->view()->isVisible());
        m_combo->SetReadOnly(false);
        QVERIFY(m_combo->DropDownOffered());
        // Deleting ignores case too, and removing the last entry withdraws the list again.
        m_combo->DeleteItem("/A");
        QVERIFY(!m_combo->DropDownOffered());
    }

    void openingTheListIsNoExitAndRefreshingKeepsTheEditText() {
        m_combo->AssignList({"/a", "/b"});
        QSignalSpy exited(m_combo, &THistoryCombo::exited);
        Enter();
        Type("half typed");
        // The open list takes the focus away from the edit; that must not count as leaving the
        // field, or the half typed text would enter the history.
        m_combo->showPopup();
        QTRY_VERIFY(m_combo->view()->isVisible());
        m_combo->hidePopup();
        QTRY_VERIFY(!m_combo->view()->isVisible());
        QCOMPARE(exited.count(), 0);
        // Adding an entry refills the drop-down list, which must not overwrite what is being
        // typed.
        m_combo->AddItem("/c");
        QCOMPARE(m_combo->currentText(), QString("half typed"));
        QCOMPARE(DropDownItems(), (QStringList{"/c", "/a", "/b"}));
        // Enter does not add the text to the list behind the history's back.
        QTest::keyClick(m_combo->lineEdit(), Qt::Key_Return);
        // An editable QComboBox by default inserts its text as an item on Return, which would make
        // four here.
        QCOMPARE(m_combo->count(), 3);
    }

    void findItemMatchesBeginningsWithoutRegardToCase() {
        // With no entries even the empty text finds nothing; once there are some, it matches the
        // first, as the table below expects.
        QCOMPARE(m_combo->FindItem(""), -1);
        m_combo->AssignList({"/home/Ärger", "C:\\PS", "c:\\tmp"});
        // The first match wins: "c:\" begins entries 1 and 2 and gives 1, while "C:\T" fits only
        // 2. "/HOME/ä" finding "/home/Ärger" shows that case is also ignored beyond ASCII.
        const struct {
            const char* text;
            int index;
        } cases[] = {{"c:\\", 1}, {"C:\\T", 2}, {"", 0}, {"/HOME/ä", 0}, {"/x", -1}};
        for (const auto& c : cases)
            QCOMPARE(m_combo->FindItem(QString::fromUtf8(c.text)), c.index);
    }

    void destructorWritesTheSectionAlsoOnAFirstRun() {
        // The file does not exist yet. The load brings no entries, but the section name is kept,
        // and the destructor needs it for writing.
        m_combo->LoadFromIni(IniPath(), "Files");
        QCOMPARE(m_combo->IniSection(), QString("Files"));
        QCOMPARE(m_combo->HistoryList().Count(), 0);
        m_combo->AddItem("/out/one");
        // Goes on top as History0. A lone blank is stored as "?" and turned back into a blank on
        // loading.
        m_combo->AddItem(" ");
        // The write happens here, through the destructor of the combo box as a child of the
        // window.
        delete m_window;
        m_window = nullptr;
        {
            const TIniFile ini(IniPath());
            QCOMPARE(ini.ReadString("Files", "History0", {}), QString("?"));
            QCOMPARE(ini.ReadString("Files", "History1", {}), QString("/out/one"));
        }
        // The next run loads it into the drop-down list.
        THistoryCombo next;
        // The limit is set before loading, so that it already holds for the entries read.
        next.SetMaxItems(15);
        next.LoadFromIni(IniPath(), "Files");
        QCOMPARE(next.HistoryList().Items(), (QStringList{" ", "/out/one"}));
        QCOMPARE(next.count(), 2);
        QVERIFY(next.DropDownOffered());
        next.SetIniSection({}); // no second write from this one
    }

    void loadedReadsWhenFileAndSectionAreSet() {
        QFile f(IniPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Source]\nHistory0=/ps\n");
        f.close();
        THistoryCombo combo;
        // The values are set by property name, and Loaded() comes after all three of them, since
        // it reads with the file, section and limit set by then.
        combo.setProperty("IniFileName", IniPath());
        combo.setProperty("IniSection", "Source");
        combo.setProperty("MaxItems", 5);
        combo.Loaded();
        QCOMPARE(combo.HistoryList().Items(), QStringList{"/ps"});
        QCOMPARE(combo.MaxItems(), 5);
        // An empty section keeps the destructor from writing the file.
        combo.setProperty("IniSection", QString());
    }
};

QTEST_MAIN(TestHistoryCombo)
#include "tst_HistoryCombo.moc"
