// The directory dialog through its real form: Execute runs modally, the test
// drives the controls from inside the dialog's event loop and answers the
// boxes it opens (message boxes through the modal seam, the choice dialog
// and the input box by pressing their real controls).
#include "dialogs/ShellDirDlg.h"

#include "common/Catalogue.h"
#include "common/WmiUtils.h"
#include "dialogs/ModalSeam.h"
#include "dialogs/MsgDialogs.h"
#include "settings/IniFile.h"
#include "support/TestSupport.h"
#include "support/window/AccessibleTree.h"
#include "support/window/Mnemonics.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

#include <functional>

#include <unistd.h>

namespace {

using Body = std::function<void(TShellDirDialog&)>;

// findChild matches both the object name and the class, so a control of another type counts as
// missing too. qFatal ends the whole test program, which is why callers use the result without a
// null check.
template <class T> T* Child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// Runs Body once the dialog shows; whatever Body leaves open is cancelled,
// so a failing check never leaves the test waiting.
bool Run(TShellDirDialog& d, QString& dir, const QString& home, const Body& body,
         bool fileView = true) {
    // Execute itself runs events while the tree reads its folders, so wait
    // for the dialog to be on screen rather than for the next event.
    QTimer poll;
    // Polled every 5 ms. The timer works although Execute blocks, because Execute runs an event
    // loop of its own.
    poll.setInterval(5);
    // The lambda holds `poll`, `body` and `d` by reference. That holds good because Execute does
    // not return before the dialog is closed, and the timer goes out of scope with this function.
    QObject::connect(&poll, &QTimer::timeout, &d, [&] {
        if (!d.isVisible())
            return;
        // Stopped before Body starts: Body runs event loops of its own (QTRY waits, input boxes),
        // and a further timeout in one of them would start Body a second time.
        poll.stop();
        // A failing QVERIFY or QCOMPARE inside Body leaves just the lambda, not the test function.
        // Control comes back here, and the dialog is closed below.
        body(d);
        // A Body that pressed OK or Cancel has already hidden the dialog. Rejecting it then would
        // turn an accepted result into a cancelled one.
        if (d.isVisible())
            d.reject();
    });
    poll.start();
    // `dir` goes in as the start folder and comes back as the choice; the return value tells
    // whether the dialog was accepted.
    return d.Execute(QStringLiteral("Choose"), true, fileView, true, home, dir);
}

// Performs `answer` on the next modal window above `below` (the choice
// dialog, the input box) as soon as it is shown.
void AnswerNext(QWidget* below, std::function<void(QWidget*)> answer) {
    // On the heap, because this function returns before the awaited window exists. Call it before
    // the action that opens the window: that action blocks in the window's own event loop, where
    // this timer then fires.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, below, answer] {
        // The directory dialog is modal itself, so it is what Qt reports until a box opens above
        // it; `below` tells the two apart.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == below || !modal->isVisible())
            return;
        // Stopped before the answer runs, since an answer may process events and would otherwise
        // be called again. deleteLater, not delete, because this code runs inside the timer's own
        // signal.
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
}

// Arms an answer that clicks the visible button with this caption. Captions are compared without
// the ampersand that marks the Alt key, so "&Cancel" matches "Cancel"; the text must otherwise be
// equal, letter case included.
void PressButton(QWidget* below, const QString& caption) {
    AnswerNext(below, [caption](QWidget* w) {
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->isVisible() && b->text().remove(QLatin1Char('&')) == caption) {
                // The button is clicked as a user would, so the box closes through its own
                // handling and the code that opened it goes on with the matching result.
                b->click();
                return;
            }
        // With no such button the box is cancelled, as it would otherwise hold up the test. The
        // warning names the caption; the test's later checks then see a cancelled question.
        qWarning("no button %s", qPrintable(caption));
        static_cast<QDialog*>(w)->reject();
    });
}

// Arms an answer that fills in the next input box and accepts it. Like PressButton it has to come
// before the click that opens the box.
void EnterText(QWidget* below, const QString& text) {
    AnswerNext(below, [text](QWidget* w) {
        auto* input = qobject_cast<QInputDialog*>(w);
        // Some other box came up: it is cancelled without any text, so the caller's event loop can
        // end and the test's checks report what is missing.
        if (!input) {
            static_cast<QDialog*>(w)->reject();
            return;
        }
        input->setTextValue(text);
        input->accept();
    });
}

// Writes the file and tells whether every byte was taken. The folder has to exist, since opening a
// file does not create one. The file is closed, and so flushed, when `f` goes out of scope. By
// default the file holds one byte.
bool MakeFile(const QString& path, const QByteArray& data = "x") {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A shell link whose link information holds only a network share and a path
// below it (the form a folder shortcut on a shared disk has).
QByteArray NetworkLink(const QByteArray& share, const QByteArray& suffix) {
    // Appends a 32-bit number with its lowest byte first, the byte order of the link format: 0x4C
    // becomes 4C 00 00 00.
    auto u32 = [](QByteArray& b, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    QByteArray link;
    // The header begins with its own size, 0x4C = 76 bytes.
    u32(link, 0x4C);
    link += QByteArray::fromHex("0114020000000000c000000000000046");
    u32(link, 0x2); // HasLinkInfo
    // Fills the header up to its full size. 4 bytes of size, 16 of identifier and 4 of flags are
    // in place, so 76 - 24 = 52 zero bytes follow; the link information must start right at byte
    // 76.
    link += QByteArray(0x4C - link.size(), '\0');

    QByteArray cnrl;
    // The size of this block counts its five 4-byte fields (0x14 = 20), the share name and the
    // closing zero. For the share \\SRV\PUB, 9 characters, that is 20 + 9 + 1 = 30.
    u32(cnrl, 0x14 + quint32(share.size()) + 1);
    u32(cnrl, 0x2);     // ValidNetType
    // Counted from the start of this block: the share name follows directly on the five fields, at
    // byte 20.
    u32(cnrl, 0x14);    // NetNameOffset
    u32(cnrl, 0);       // DeviceNameOffset
    u32(cnrl, 0x20000); // network provider
    cnrl += share + '\0';
    // The seven 4-byte fields of the link information, 28 bytes. Every offset below counts from
    // the start of that block, so each one begins with this number.
    const quint32 header = 0x1C;
    QByteArray info;
    // The size covers header, share block, suffix and the suffix's closing zero. With a 30-byte
    // share block and the suffix docs\reports (12 characters) it is 28 + 30 + 12 + 1 = 71.
    u32(info, header + quint32(cnrl.size() + suffix.size() + 1));
    u32(info, header);
    u32(info, 0x2); // CommonNetworkRelativeLinkAndPathSuffix
    // The next two fields are the offsets of a local volume and a local base path. Both stay zero,
    // as the flags announce just the network form.
    u32(info, 0);
    u32(info, 0);
    u32(info, header);                        // CommonNetworkRelativeLinkOffset
    // The suffix comes straight after the share block: 28 + 30 = 58 in the example above. This
    // must agree with the order in which the parts are joined below.
    u32(info, header + quint32(cnrl.size())); // CommonPathSuffixOffset
    // Both strings get their closing zero here or above, and the four zero bytes at the end close
    // the list of extra data blocks, which is empty.
    return link + info + cnrl + suffix + '\0' + QByteArray(4, '\0');
}

// The names of Parent's children in the tree, in the tree's order.
QStringList ChildNames(QTreeView* tree, const QModelIndex& parent) {
    // Tells what the model holds at this moment. Folders are read in the background, so a caller
    // that has not yet seen the children has to poll with QTRY_COMPARE.
    QStringList names;
    for (int r = 0; r < tree->model()->rowCount(parent); ++r)
        names << tree->model()->index(r, 0, parent).data().toString();
    return names;
}

// Finds a child by its exact name, letter case included, and returns an invalid index when there
// is none. The result is a plain index, good until the model next changes; take it anew after a
// refresh or an insertion.
QModelIndex ChildNamed(QTreeView* tree, const QModelIndex& parent, const QString& name) {
    for (int r = 0; r < tree->model()->rowCount(parent); ++r) {
        const QModelIndex child = tree->model()->index(r, 0, parent);
        if (child.data().toString() == name)
            return child;
    }
    return QModelIndex();
}

// A right click as the window system delivers it: through the dialog's
// window, so that Qt turns the press into a context-menu request. Returns
// the menu it opened.
QMenu* RightClick(TShellDirDialog& dlg, QTreeView* tree, const QPoint& inViewport) {
    // The dialog has a window handle once it has been shown, so this helper belongs inside the
    // body given to Run.
    QWindow* window = dlg.windowHandle();
    // The click goes to the top-level window, so the point is converted from the tree's viewport
    // to the dialog's coordinates.
    const QPoint at = tree->viewport()->mapTo(&dlg, inViewport);
    QTest::mouseClick(window, Qt::RightButton, {}, at);
    // The wait has the menu come up before the caller goes on. On a timeout the result may be null
    // or a hidden menu, which is why callers check both.
    auto* menu = dlg.findChild<QMenu*>("PopupMenu");
    if (!QTest::qWaitFor([menu] { return menu && menu->isVisible(); }))
        qWarning("no context menu");
    return menu;
}

// Records the folders the dialog's model has finished reading since it was
// made; a re-read of the tree ends with them.
class FolderReads {
public:
    // The spy listens from construction on. Make the object before the step that starts the
    // refresh, or reads that end early are missed.
    explicit FolderReads(TShellDirDialog& dlg)
        : m_model(dlg.findChild<QFileSystemModel*>()),
          m_spy(m_model, &QFileSystemModel::directoryLoaded) {}
    // True once `folder` and the model's root have been read: a refresh
    // switches the root there and back, and both are read anew.
    bool haveRead(const QString& folder) const {
        // The two reads may come in either order and more than once, so each is noted by itself
        // over all the signals recorded so far.
        bool sawFolder = false, sawRoot = false;
        for (const QList<QVariant>& args : m_spy) {
            // Cleaned on both sides of the comparison, so that a trailing or doubled delimiter
            // makes no difference.
            const QString read = QDir::cleanPath(args.at(0).toString());
            sawFolder = sawFolder || read == QDir::cleanPath(folder);
            // The model's root is asked for now, not when the object was made. After a switch
            // there and back it is the root the tree has ended up with.
            sawRoot = sawRoot || read == QDir::cleanPath(m_model->rootPath());
        }
        return sawFolder && sawRoot;
    }

private:
    // Must stay declared before m_spy: members are initialised in this order, and the spy is built
    // on this pointer.
    QFileSystemModel* m_model;
    QSignalSpy m_spy;
};

// True once every cell of the file list's `rows` rows shows its text.
bool CellsFilled(QTreeView* list, int rows) {
    // The row count is compared first and has to be exact. A list still filling, or one still
    // showing another folder, then counts as not ready instead of passing with the rows it has.
    const QAbstractItemModel* model = list->model();
    if (model->rowCount(list->rootIndex()) != rows)
        return false;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < model->columnCount(list->rootIndex()); ++c)
            if (model->index(r, c, list->rootIndex()).data().toString().isEmpty())
                return false;
    return true;
}

void ChooseInMenu(QMenu* menu, TShellDirDialog& dlg, const char* action) {
    // Clicks the entry in the open menu instead of triggering the action, so that the command
    // takes the way it takes for a user, the closing of the menu included. The menu has to be
    // visible for the click to land.
    QAction* item = dlg.findChild<QAction*>(QString::fromLatin1(action));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
}

} // namespace

// Qt Test calls initTestCase once, then init and cleanup around every test function and every row
// of its data table. So each run starts with an empty temporary folder, while m_docs and what is
// made below it stay for the whole program.
class tst_ShellDirDlg : public QObject {
    Q_OBJECT

private:
    // Set once in initTestCase. Tests that need a folder below the documents folder create it
    // there, outside m_tmp, so cleanup does not take it away.
    QString m_docs;
    // Made anew by init and removed with its contents by cleanup. Dir and Mk depend on it, so they
    // can be used between those two calls and not in a _data function.
    std::unique_ptr<QTemporaryDir> m_tmp;
    // An absolute path without a trailing delimiter, the form in which TreePath and History are
    // compared; the accepted directory is the one that carries the delimiter.
    QString Dir(const QString& rel) const { return m_tmp->filePath(rel); }
    // Creates every missing level and also succeeds when the folder is there already.
    bool Mk(const QString& rel) const { return QDir().mkpath(Dir(rel)); }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startDirectory_data();
    void startDirectory();
    void acceptReturnsOneTrailingDelimiter_data();
    void acceptReturnsOneTrailingDelimiter();
    void historyIgnoresLetterCaseAndBringsTheDropDown();
    void homeWithRemovedDefaultFolderLeavesTheHistory();
    void upGoesToTheParentAndReRootsOnATopNode();
    void newFolderCreatesEveryLevel();
    void newFolderFailureIsReported();
    void deleteFinallyCountsWhatWent();
    void deleteToTrashAndItsFailure();
    void deleteCancelledChangesNothing();
    void deleteFinallyFailureIsReported();
    void newFolderTakesItsSortedPlaceAtOnce();
    void rightClickTwiceAtOnePlaceMeetsTheSameFolder();
    void menuCommandsActOnTheFolderUnderThePointer();
    void folderWithAMenuKeepsItsPlaceWhileFoldersComeAboveIt();
    void f5RefreshesButNotWithShift();
    void enterDoesWhatOkDoesAndNothingWhileOkIsDisabled();
    void fileListShowsTheFilesOfTheFolder();
    void networkPathsFollowTheNetworkRoot();
    void folderCommandsRefusedOnTheNetworkRootAndItsShares_data();
    void folderCommandsRefusedOnTheNetworkRootAndItsShares();
    void folderShortcutShowsItsShare();
    void rootButtonsShowTheirWholeLabels();
    void emptyHistoryIsOneEditFieldWithoutASquare();
    void fileListColumnsFitWhatTheyShow();
    void newFolderBoxShowsItsWholeTitle();
    void startFolderOnAFreshHomeIsInView();
    void accessibleTreeReadsWhileFoldersComeIn();
    void everyControlHasAnAccessibleName();
    void pathLabelTakesItsAltKeyToThePathField();
    void persistenceWritesAllAndReadsFifteen();
    void formTextsComeFromTheDialogsCatalogue();
    void screenshots();
};

void tst_ShellDirDlg::initTestCase() {
    // The registration points HOME into the build tree; the documents folder
    // must exist there to count as found.
    m_docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Checked before anything is created, so that a documents folder outside the redirected home
    // is not written to. A failure here keeps the test functions from running.
    QVERIFY(m_docs.startsWith(QDir::homePath()));
    QVERIFY(QDir().mkpath(m_docs));
}

void tst_ShellDirDlg::init() {
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
}

void tst_ShellDirDlg::cleanup() {
    // Leaves the temporary folder, should the current directory lie in it, before the folder is
    // removed: the next test would otherwise start in a directory that no longer exists.
    QDir::setCurrent(QDir::tempPath());
    m_tmp.reset();
}

// An existing `dir` is taken before `home`, and `home` before the documents folder. The cells use
// "@" because the temporary folder does not exist yet when the table is built.
void tst_ShellDirDlg::startDirectory_data() {
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("expected"); // "@docs", or a path below the temporary folder
    QTest::newRow("empty dir and home") << ""
                                        << ""
                                        << "@docs";
    // The test creates just "start" and "home", so this path is missing at both levels. With no
    // home given either, the documents folder is left.
    QTest::newRow("missing dir") << "@/gone/away"
                                 << ""
                                 << "@docs";
    QTest::newRow("empty dir, home given") << ""
                                           << "@/home"
                                           << "@/home";
    QTest::newRow("existing dir") << "@/start"
                                  << "@/home"
                                  << "@/start";
}

void tst_ShellDirDlg::startDirectory() {
    QFETCH(QString, dir);
    QFETCH(QString, home);
    QFETCH(QString, expected);
    QVERIFY(Mk("start") && Mk("home"));
    // "@docs" is dealt with first, since the replacement below would turn it into the temporary
    // path followed by "docs". The argument is a copy, and an empty string stays empty.
    const auto resolve = [&](QString s) {
        if (s == "@docs")
            return m_docs;
        return s.replace("@", m_tmp->path());
    };
    dir = resolve(dir);
    home = resolve(home);
    const QString before = dir;
    TShellDirDialog d;
    // Filled in while the dialog is open and compared after Run, so that a mismatch fails the test
    // function itself and not just the lambda.
    QString root, path, combo;
    bool homeVisible = true;
    const bool accepted = Run(d, dir, home, [&](TShellDirDialog& dlg) {
        root = dlg.TreeRoot();
        path = dlg.TreePath();
        combo = Child<QComboBox>(dlg, "cbxSelectedDir")->currentText();
        homeVisible = Child<QToolButton>(dlg, "spbHome")->isVisible();
        Child<QPushButton>(dlg, "btbCancel")->click();
    });
    QVERIFY(!accepted);
    QCOMPARE(dir, before); // cancel leaves Dir alone
    // The tree is rooted at the file system in each row, for the documents folder too: the start
    // folder is selected within that tree and does not become its root.
    QCOMPARE(root, rfMyComputer);
    QCOMPARE(path, resolve(expected));
    QCOMPARE(combo, resolve(expected));
    QCOMPARE(homeVisible, !home.isEmpty());
}

// The dialog adds a delimiter where one is missing and keeps the one that is there. The root is
// the special case: "/" is its own delimiter and must not become "//".
void tst_ShellDirDlg::acceptReturnsOneTrailingDelimiter_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder") << "@/a"
                            << "@/a/";
    QTest::newRow("folder with delimiter") << "@/a/"
                                           << "@/a/";
    QTest::newRow("root") << "/"
                          << "/";
}

void tst_ShellDirDlg::acceptReturnsOneTrailingDelimiter() {
    QFETCH(QString, start);
    QFETCH(QString, expected);
    QVERIFY(Mk("a"));
    start.replace("@", m_tmp->path());
    expected.replace("@", m_tmp->path());
    TShellDirDialog d;
    // The start folder is accepted untouched. If OK were disabled the body would stop at its first
    // check, Run would cancel the dialog and return false, and this outer QVERIFY would fail.
    QVERIFY(Run(d, start, {}, [](TShellDirDialog& dlg) {
        QVERIFY(Child<QPushButton>(dlg, "btbOK")->isEnabled());
        Child<QPushButton>(dlg, "btbOK")->click();
    }));
    QCOMPARE(start, expected);
}

void tst_ShellDirDlg::historyIgnoresLetterCaseAndBringsTheDropDown() {
    // Two names that differ only in letter case (one folder on a share that
    // ignores case) make one history entry.
    QVERIFY(Mk("Abc") && Mk("ABC") && Mk("other"));
    // One dialog object serves all three runs, because the history lives in the object and grows
    // with each accepted folder.
    TShellDirDialog d;
    auto* combo = Child<TShellDirComboBox>(d, "cbxSelectedDir");
    QString dir = Dir("Abc");
    QVERIFY(Run(d, dir, {}, [&](TShellDirDialog& dlg) {
        // On the first run the history is still empty: the box has the simple style, and showPopup
        // must not open a list.
        QCOMPARE(combo->Style(), TShellDirComboBox::csSimple);
        combo->showPopup();
        QVERIFY(!combo->view()->isVisible());
        Child<QPushButton>(dlg, "btbOK")->click();
    }));
    // Both runs find "Abc" in the history, hence the drop-down style. Accepting "ABC" adds no
    // entry, accepting "other" does.
    for (const QString& next : {Dir("ABC"), Dir("other")}) {
        dir = next;
        QVERIFY(Run(d, dir, {}, [&](TShellDirDialog& dlg) {
            QCOMPARE(combo->Style(), TShellDirComboBox::csDropDown);
            Child<QPushButton>(dlg, "btbOK")->click();
        }));
    }
    // The spelling that came first is the one kept, new folders go to the end, and entries carry
    // no trailing delimiter.
    QCOMPARE(d.History(), QStringList({Dir("Abc"), Dir("other")}));
}

void tst_ShellDirDlg::homeWithRemovedDefaultFolderLeavesTheHistory() {
    QVERIFY(Mk("first") && Mk("home"));
    TShellDirDialog d;
    // Two accepted runs put "first" and "home" into the history, in that order, so that there is
    // an entry to lose later.
    for (const QString& pick : {Dir("first"), Dir("home")}) {
        QString dir = pick;
        QVERIFY(Run(d, dir, {},
                    [](TShellDirDialog& dlg) { Child<QPushButton>(dlg, "btbOK")->click(); }));
    }
    // The folder goes after it was accepted, so the history and the home button both point to a
    // place that no longer exists.
    QVERIFY(QDir(Dir("home")).removeRecursively());
    // Answers each message box with OK for as long as it lives and records it. Without it the
    // error box would wait for a user.
    ScopedModalHook boxes(mrOk);
    QString dir = Dir("first");
    QString combo;
    Run(d, dir, Dir("home"), [&](TShellDirDialog& dlg) {
        QVERIFY(Child<QToolButton>(dlg, "spbHome")->isVisible());
        Child<QToolButton>(dlg, "spbHome")->click();
        // Read after the failed jump: the edit field has to show the folder that was selected
        // before, not the missing one.
        combo = Child<QComboBox>(dlg, "cbxSelectedDir")->currentText();
    });
    QCOMPARE(boxes.requests().size(), 1);
    QCOMPARE(boxes.requests()[0].DlgType, int(mtError));
    QCOMPARE(boxes.requests()[0].Text, "Directory not found:\r\n" + Dir("home") + "!");
    // The missing folder is dropped from the history, while the entry that still exists stays.
    QCOMPARE(d.History(), QStringList{Dir("first")});
    QCOMPARE(combo, Dir("first"));
}

void tst_ShellDirDlg::upGoesToTheParentAndReRootsOnATopNode() {
    QVERIFY(Mk("a/b"));
    QVERIFY(QDir().mkpath(m_docs + "/sub"));
    TShellDirDialog d;
    QString dir = Dir("a/b");
    Run(d, dir, {}, [&](TShellDirDialog& dlg) {
        // The button is pressed three times with three outcomes: a/b goes to a, a child of the
        // documents root stays where it is, and the documents root itself turns into the
        // file-system root.
        auto* up = Child<QToolButton>(dlg, "spbUp");
        up->click();
        QCOMPARE(dlg.TreePath(), Dir("a"));
        // Below the documents root, the top node's children stay put...
        Child<QToolButton>(dlg, "spbMyFiles")->click();
        QCOMPARE(dlg.TreeRoot(), rfPersonal);
        QVERIFY(dlg.SetTreePath(m_docs + "/sub"));
        up->click();
        QCOMPARE(dlg.TreePath(), m_docs + "/sub");
        // ...and the top node itself goes back to the file-system root.
        QVERIFY(dlg.SetTreePath(m_docs));
        up->click();
        QCOMPARE(dlg.TreeRoot(), rfMyComputer);
        // From the top node the selection goes to "/", not to the folder above the documents
        // folder.
        QCOMPARE(dlg.TreePath(), QStringLiteral("/"));
        // Outside the root a path cannot be selected.
        Child<QToolButton>(dlg, "spbMyFiles")->click();
        QVERIFY(!dlg.SetTreePath(Dir("a")));
        // A refused path leaves the selection as it was, here on the top node that the button had
        // just selected.
        QCOMPARE(dlg.TreePath(), m_docs);
    });
}

void tst_ShellDirDlg::newFolderCreatesEveryLevel() {
    QVERIFY(Mk("base"));
    TShellDirDialog d;
    QString dir = Dir("base");
    QString title;
    QVERIFY(Run(d, dir, {}, [&](TShellDirDialog& dlg) {
        // Armed before the click below, which does not return until the box has closed.
        AnswerNext(&dlg, [&](QWidget* w) {
            title = w->windowTitle();
            auto* input = qobject_cast<QInputDialog*>(w);
            QVERIFY(input);
            QCOMPARE(input->labelText(), QStringLiteral("New subdirectory:"));
            // One entry with three levels, none of which exists yet, so creating a single folder
            // would not be enough.
            input->setTextValue("a/b/c");
            input->accept();
        });
        Child<QToolButton>(dlg, "spbNew")->click();
        // Checked right after the click: the deepest new folder is already selected, without
        // waiting for the tree to read the levels above it.
        QCOMPARE(dlg.TreePath(), Dir("base/a/b/c"));
        Child<QPushButton>(dlg, "btbOK")->click();
    }));
    // The box is titled with the folder that receives the new one, so a user sees where it will
    // go.
    QCOMPARE(title, Dir("base"));
    QVERIFY(QFileInfo(Dir("base/a/b/c")).isDir());
    QCOMPARE(dir, Dir("base/a/b/c/"));
}

void tst_ShellDirDlg::newFolderFailureIsReported() {
    QVERIFY(Mk("base"));
    // "file" is a plain file, so nothing can be created below it. Unlike a missing permission,
    // this also fails for the superuser.
    QVERIFY(MakeFile(Dir("base/file")));
    TShellDirDialog d;
    ScopedModalHook boxes(mrOk);
    QString dir = Dir("base");
    Run(d, dir, {}, [&](TShellDirDialog& dlg) {
        EnterText(&dlg, "file/x");
        Child<QToolButton>(dlg, "spbNew")->click();
        // After the failure the selection is still the folder the command was given on.
        QCOMPARE(dlg.TreePath(), Dir("base"));
    });
    QCOMPARE(boxes.requests().size(), 1);
    QCOMPARE(boxes.requests()[0].DlgType, int(mtError));
    // The message names the whole path that was asked for, not just the text typed in.
    QCOMPARE(boxes.requests()[0].Text,
             "Could not create directory:\r\n" + Dir("base/file/x") + "!");
}

void tst_ShellDirDlg::deleteFinallyCountsWhatWent() {
    // The numbers in the final message come from here: "victim" and "sub" make 2 directories, and
    // f1, f2 and .hidden make 3 files. The hidden file is there to show that it is deleted and
    // counted too.
    QVERIFY(Mk("keep/victim/sub"));
    QVERIFY(MakeFile(Dir("keep/victim/f1")) && MakeFile(Dir("keep/victim/sub/f2")) &&
            MakeFile(Dir("keep/victim/sub/.hidden")));
    TShellDirDialog d;
    ScopedModalHook boxes(mrOk);
    QString dir = Dir("keep/victim");
    QString question;
    Run(d, dir, {}, [&](TShellDirDialog& dlg) {
        AnswerNext(&dlg, [&](QWidget* w) {
            question = w->windowTitle();
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (b->text() == QLatin1String("Definitely"))
                    b->click();
        });
        // The action is triggered directly, without the menu, so it works on the folder selected
        // in the tree. The call returns after the question and the report have both been answered.
        dlg.findChild<QAction*>("itmDelete")->trigger();
        // The selected folder is gone, so the selection moves up to its parent.
        QCOMPARE(dlg.TreePath(), Dir("keep"));
    });
    QCOMPARE(question, QStringLiteral("Delete directory"));
    QVERIFY(!QFileInfo::exists(Dir("keep/victim")));
    QCOMPARE(boxes.requests().size(), 1);
    QCOMPARE(boxes.requests()[0].DlgType, int(mtInformation));
    QCOMPARE(boxes.requests()[0].Text, QStringLiteral("2 directories with 3 files deleted!"));
}

void tst_ShellDirDlg::deleteToTrashAndItsFailure() {
    QVERIFY(Mk("keep/to-trash") && Mk("keep/stays"));
    QVERIFY(MakeFile(Dir("keep/to-trash/f")));
    // Kept so that the variable can be put back at the end; later tests share this process.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    QTemporaryDir trashHome(QDir::homePath() + "/trash-XXXXXX"); // same file system as the tree
    QVERIFY(trashHome.isValid());
    // The home trash folder lies below this path, so the test finds the moved folder in a place of
    // its own and not among what other tests threw away.
    qputenv("XDG_DATA_HOME", trashHome.path().toLocal8Bit());
    TShellDirDialog d;
    {
        ScopedModalHook boxes(mrOk);
        QString dir = Dir("keep/to-trash");
        Run(d, dir, {}, [&](TShellDirDialog& dlg) {
            PressButton(&dlg, "To recycle bin");
            dlg.findChild<QAction*>("itmDelete")->trigger();
        });
        QCOMPARE(boxes.requests().size(), 1);
        QCOMPARE(boxes.requests()[0].DlgType, int(mtInformation));
        QCOMPARE(boxes.requests()[0].Text, Dir("keep/to-trash") + " moved to Recycle Bin!");
        QVERIFY(!QFileInfo::exists(Dir("keep/to-trash")));
        // The trash keeps each item in "files" and a note of its origin in "info" under the same
        // name. Both must exist for the folder to be restorable.
        QVERIFY(QFileInfo(trashHome.filePath("Trash/files/to-trash/f")).isFile());
        QVERIFY(QFileInfo(trashHome.filePath("Trash/info/to-trash.trashinfo")).isFile());
    }
    {
        // A folder that went away behind the tree's back cannot be moved:
        // the error is told.
        ScopedModalHook boxes(mrOk);
        QString dir = Dir("keep/stays");
        Run(d, dir, {}, [&](TShellDirDialog& dlg) {
            // Removed after the dialog has opened with it selected. Taken away earlier, it could
            // not have been the start folder.
            QVERIFY(QDir(Dir("keep/stays")).removeRecursively());
            PressButton(&dlg, "To recycle bin");
            dlg.findChild<QAction*>("itmDelete")->trigger();
        });
        QCOMPARE(boxes.requests().size(), 1);
        QCOMPARE(boxes.requests()[0].DlgType, int(mtError));
        QCOMPARE(boxes.requests()[0].Text,
                 "Error deleting directory:\r\n" + Dir("keep/stays") + "!");
    }
    // If the variable was not set before, it is now empty, which the XDG base directory rules
    // treat like unset.
    qputenv("XDG_DATA_HOME", dataHome);
}

void tst_ShellDirDlg::deleteCancelledChangesNothing() {
    QVERIFY(Mk("keep/victim"));
    TShellDirDialog d;
    ScopedModalHook boxes(mrOk);
    QString dir = Dir("keep/victim");
    Run(d, dir, {}, [&](TShellDirDialog& dlg) {
        // The button in the choice dialog, not the Cancel button of the directory dialog:
        // PressButton skips the window given as `below`.
        PressButton(&dlg, "Cancel");
        dlg.findChild<QAction*>("itmDelete")->trigger();
        QCOMPARE(dlg.TreePath(), Dir("keep/victim"));
    });
    QVERIFY(QFileInfo(Dir("keep/victim")).isDir());
    // Not even an information box follows a cancelled question.
    QCOMPARE(boxes.requests().size(), 0);
}

void tst_ShellDirDlg::deleteFinallyFailureIsReported() {
    // Permissions are what makes the deletion fail in this test, and they do not bind the
    // superuser.
    if (::geteuid() == 0)
        QSKIP("permissions do not stop the superuser from deleting");
    QVERIFY(Mk("keep/victim/locked"));
    QVERIFY(MakeFile(Dir("keep/victim/locked/f")));
    // A folder whose owner may not change it and which DeleteDirectory does
    // not unlock: one whose parent cannot be written either.
    QFile::setPermissions(Dir("keep/victim/locked"), QFile::ReadOwner | QFile::ExeOwner);
    TShellDirDialog d;
    ScopedModalHook boxes(mrOk);
    QString dir = Dir("keep/victim");
    Run(d, dir, {}, [&](TShellDirDialog& dlg) {
        PressButton(&dlg, "Definitely");
        dlg.findChild<QAction*>("itmDelete")->trigger();
    });
    // Write permission comes back at once, before any check can leave the function, so that the
    // temporary folder can be removed afterwards.
    QFile::setPermissions(Dir("keep/victim/locked"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // If the file is gone the deletion worked in spite of the permissions, and there is no failure
    // to report: the test is skipped instead of failing.
    if (!QFileInfo::exists(Dir("keep/victim/locked/f")))
        QSKIP("this file system let the file go");
    QCOMPARE(boxes.requests().size(), 1);
    QCOMPARE(boxes.requests()[0].Text, "Error deleting directory:\r\n" + Dir("keep/victim") + "!");
}

void tst_ShellDirDlg::newFolderTakesItsSortedPlaceAtOnce() {
    // The upper-case F shows the sort rule: letter case is ignored, so it stands between d and g.
    // A sort by character code would put it first.
    QVERIFY(Mk("top/b") && Mk("top/d") && Mk("top/F") && Mk("top/g"));
    TShellDirDialog d;
    QString dir = Dir("top");
    QStringList order;
    Run(d, dir, {}, [&](TShellDirDialog& dlg) {
        auto* tree = Child<QTreeView>(dlg, "ShellTreeView");
        // A persistent index, since rows are added to the model below. It keeps pointing to "top"
        // where a plain index could go stale.
        const QPersistentModelIndex top = tree->currentIndex();
        // Waits until the folder has been read; a folder created earlier would be placed by that
        // read, and the test would say nothing about the insertion.
        QTRY_COMPARE(ChildNames(tree, top), QStringList({"b", "d", "F", "g"}));
        EnterText(&dlg, "c");
        auto* newButton = Child<QToolButton>(dlg, "spbNew");
        // A mouse press and release in the middle of the button, as a user would give it, instead
        // of a call of click().
        QTest::mouseClick(newButton, Qt::LeftButton, {}, newButton->rect().center());
        QCOMPARE(dlg.TreePath(), Dir("top/c"));
        order = ChildNames(tree, top); // at once, before anything is re-read
        // A later sort (the model sorts on a zero-delay timer) leaves it there.
        QVERIFY(velmora::test::processQueuedEvents());
        QCOMPARE(ChildNames(tree, top), order);
    });
    // "c" has gone between b and d, not to the end of the list.
    QCOMPARE(order, QStringList({"b", "c", "d", "F", "g"}));
}

// Right-click a folder, leave the menu, right-click the same place again and
// delete: the folder deleted is the one that was under the pointer, although
// a folder made just before sorts in above it.
void tst_ShellDirDlg::rightClickTwiceAtOnePlaceMeetsTheSameFolder() {
    QVERIFY(Mk("top/b") && Mk("top/d") && Mk("top/f"));
    // As in the trash test, the deleted folder goes to a trash of its own, and the old value is
    // put back at the end.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    QTemporaryDir trashHome(QDir::homePath() + "/trash-XXXXXX");
    QVERIFY(trashHome.isValid());
    qputenv("XDG_DATA_HOME", trashHome.path().toLocal8Bit());
    TShellDirDialog d;
    ScopedModalHook boxes(mrOk);
    QString dir = Dir("top");
    QStringList under;
    Run(d, dir, {}, [&](TShellDirDialog& dlg) {
        auto* tree = Child<QTreeView>(dlg, "ShellTreeView");
        const QPersistentModelIndex top = tree->currentIndex();
        QTRY_COMPARE(ChildNames(tree, top), QStringList({"b", "d", "f"}));
        // "a" sorts in above b, d and f and moves each of them down one row. The place to click is
        // worked out after that.
        EnterText(&dlg, "a");
        QTest::mouseClick(Child<QToolButton>(dlg, "spbNew"), Qt::LeftButton);
        QCOMPARE(dlg.TreePath(), Dir("top/a"));
        tree->scrollTo(ChildNamed(tree, top, "f")); // the deep tree's rows in view
        // One fixed point serves for all that follows. If the tree moved its rows under it, a
        // second right click at the same place would meet another folder.
        const QPoint place = tree->visualRect(ChildNamed(tree, top, "d")).center();
        // A point outside the viewport would miss the tree, and the test would check nothing.
        QVERIFY(tree->viewport()->rect().contains(place));
        // Made before the right click, because opening the menu starts the refresh it has to
        // watch.
        const FolderReads reads(dlg);
        QMenu* menu = RightClick(dlg, tree, place);
        QVERIFY(menu && menu->isVisible());
        // The folder under the point is noted three times: with the menu open, after the refresh
        // has come in, and with the second menu open. All three must be "d".
        under << tree->indexAt(place).data().toString();
        // The menu's refresh reads the folders anew.
        QTRY_VERIFY(reads.haveRead(Dir("top/d")));
        QVERIFY(velmora::test::processQueuedEvents());
        under << tree->indexAt(place).data().toString();
        // Leaves the menu without choosing anything, so no command runs between the two right
        // clicks.
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!menu->isVisible());
        QVERIFY(velmora::test::processQueuedEvents()); // the closed menu's clean-up
        menu = RightClick(dlg, tree, place);
        QVERIFY(menu && menu->isVisible());
        under << tree->indexAt(place).data().toString();
        // Armed before the menu entry is clicked, as the question opens during that command.
        PressButton(&dlg, "To recycle bin");
        ChooseInMenu(menu, dlg, "itmDelete");
        QTRY_VERIFY(!QFileInfo::exists(Dir("top/d")));
        QTRY_COMPARE(ChildNames(tree, top), QStringList({"a", "b", "f"})); // gone from the tree
    });
    qputenv("XDG_DATA_HOME", dataHome);
    // Compared after the environment is restored, since a failing check leaves the function at
    // once.
    QCOMPARE(under, QStringList({"d", "d", "d"}));
    // The neighbours are checked as well: had the rows shifted by one, the folder deleted would
    // have been one of these.
    for (const char* stays : {"top/a", "top/b", "top/f"})
        QVERIFY2(QFileInfo(Dir(stays)).isDir(), stays);
    QVERIFY(QFileInfo(trashHome.filePath("Trash/files/d")).isDir());
    QCOMPARE(boxes.requests().size(), 1);
    QCOMPARE(boxes.requests()[0].Text, Dir("top/d") + " moved to Recycle Bin!");
}

// While the menu is open the selection may change (a refresh, a key): the
// command still goes to the folder the menu was opened on.
void tst_ShellDirDlg::menuCommandsActOnTheFolderUnderThePointer() {
    QVERIFY(Mk("top/b") && Mk("top/f"));
    TShellDirDialog d;
    QString dir = Dir("top");
    QString title;
    Run(d, dir, {}, [&](TShellDirDialog& dlg) {
        auto* tree = Child<QTreeView>(dlg, "ShellTreeView");
        const QPersistentModelIndex top = tree->currentIndex();
        QTRY_VERIFY(ChildNamed(tree, top, "f").isValid());
        tree->scrollTo(ChildNamed(tree, top, "f"));
        const QPoint place = tree->visualRect(ChildNamed(tree, top, "f")).center();
        QVERIFY(tree->viewport()->rect().contains(place));
        QMenu* menu = RightClick(dlg, tree, place);
        QVERIFY(menu && menu->isVisible());
        QCOMPARE(dlg.TreePath(), Dir("top/f")); // the right click selected it
        // Moves the selection while the menu is still open on "f". From here on the selected
        // folder and the menu's folder differ, and the command has to go by the menu's.
        QVERIFY(dlg.SetTreePath(Dir("top/b")));
        AnswerNext(&dlg, [&](QWidget* w) {
            title = w->windowTitle();
            auto* input = qobject_cast<QInputDialog*>(w);
            QVERIFY(input);
            input->setTextValue("new");
            input->accept();
        });
        ChooseInMenu(menu, dlg, "itmCreate");
        // Polled instead of checked at once, so that a command which runs after the click has
        // returned counts too.
        QTRY_VERIFY(QFileInfo(Dir("top/f/new")).isDir());
    });
    // The title of the box names the receiving folder, so it shows that the question, too, was
    // about "f".
    QCOMPARE(title, Dir("top/f"));
    QVERIFY(!QFileInfo::exists(Dir("top/b/new")));
}

void tst_ShellDirDlg::folderWithAMenuKeepsItsPlaceWhileFoldersComeAboveIt() {
    // Two digits with a leading zero, n00 to n39, so that the order by name is also the order by
    // number. Forty rows are meant to be more than the tree shows at once.
    for (int i = 0; i < 40; ++i)
        QVERIFY(Mk(QString("many/n%1").arg(i, 2, 10, QLatin1Char('0'))));
    TShellDirDialog d;
    QString dir = Dir("many");
    QString before, after;
    Run(d, dir, {}, [&](TShellDirDialog& dlg) {
        auto* tree = Child<QTreeView>(dlg, "ShellTreeView");
        // The folder as the tree's root: the menu's refresh re-reads it.
        QVERIFY(dlg.SetTreeRoot(Dir("many")));
        const QPersistentModelIndex top = tree->currentIndex();
        QTRY_COMPARE(tree->model()->rowCount(top), 40);
        // Brings n30 into view, which scrolls the tree down.
        tree->scrollTo(ChildNamed(tree, top, "n30"));
        // Proves that the tree is scrolled. With all rows on one screen there would be no scroll
        // position to keep.
        QVERIFY(tree->verticalScrollBar()->value() > 0);
        // Folders that sort in above it come to the disk behind the tree's back.
        for (int i = 0; i < 8; ++i)
            QVERIFY(Mk(QString("many/m%1").arg(i)));
        // Taken before the menu opens, when the tree does not yet show the new folders. The same
        // point is asked again after they have come in.
        const QPoint place = tree->visualRect(ChildNamed(tree, top, "n30")).center();
        before = tree->indexAt(place).data().toString();
        const FolderReads reads(dlg);
        QMenu* menu = RightClick(dlg, tree, place);
        QVERIFY(menu && menu->isVisible());
        // 40 folders plus the 8 new ones, m0 to m7. They sort before every n, so n30 is pushed
        // down by eight rows and the view has to scroll along.
        QTRY_COMPARE(tree->model()->rowCount(top), 48);
        QTRY_VERIFY(reads.haveRead(Dir("many/n30")));
        QVERIFY(velmora::test::processQueuedEvents()); // and sorted, and laid out
        // The point is the old one; what is looked up is the folder now lying under it.
        after = tree->indexAt(place).data().toString();
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    QCOMPARE(before, QString("n30"));
    QCOMPARE(after, QString("n30"));
}

void tst_ShellDirDlg::f5RefreshesButNotWithShift() {
    QVERIFY(Mk("top/old"));
    TShellDirDialog d;
    QString dir = Dir("top");
    Run(d, dir, {}, [&](TShellDirDialog& dlg) {
        auto* tree = Child<QTreeView>(dlg, "ShellTreeView");
        // Takes the current index afresh on each call, because a refresh changes the model's rows
        // between calls.
        const auto hasChild = [&](const QString& name) {
            const QModelIndex top = tree->currentIndex();
            for (int r = 0; r < tree->model()->rowCount(top); ++r)
                if (tree->model()->index(r, 0, top).data().toString() == name)
                    return true;
            return false;
        };
        QTRY_VERIFY(hasChild("old"));
        // One folder comes and one goes, so the checks tell a re-read tree from one that just adds
        // what is new.
        QVERIFY(QDir().mkdir(Dir("top/new")));
        QVERIFY(QDir(Dir("top/old")).removeRecursively());
        // A refresh switches the model's root path there and back.
        QSignalSpy rerooted(dlg.findChild<QFileSystemModel*>(), &QFileSystemModel::rootPathChanged);
        // With Shift the key must do nothing: the root path does not change, and the tree goes on
        // showing the old state, without "new" and with "old".
        QTest::keyClick(tree, Qt::Key_F5, Qt::ShiftModifier);
        QVERIFY(velmora::test::processQueuedEvents());
        QCOMPARE(rerooted.count(), 0);
        QVERIFY(!hasChild("new"));
        QVERIFY(hasChild("old"));
        QTest::keyClick(tree, Qt::Key_F5);
        // The switch of the root happens within the key press, so it can be checked at once; the
        // folders come in later and are polled for.
        QVERIFY(rerooted.count() > 0);
        QTRY_VERIFY(hasChild("new"));
        QTRY_VERIFY(!hasChild("old"));
        // The refresh has switched the root there and back without losing the selected folder.
        QCOMPARE(dlg.TreePath(), Dir("top"));
    });
}

void tst_ShellDirDlg::enterDoesWhatOkDoesAndNothingWhileOkIsDisabled() {
    QVERIFY(Mk("a") && Mk("b"));
    TShellDirDialog d;
    QString dir = Dir("a");
    bool stayedOpen = false;
    QVERIFY(Run(d, dir, {}, [&](TShellDirDialog& dlg) {
        auto* combo = Child<QComboBox>(dlg, "cbxSelectedDir");
        auto* ok = Child<QPushButton>(dlg, "btbOK");
        // Selects the old text so that the typed path replaces it instead of being added to it.
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), Dir("not-there"));
        QVERIFY(!ok->isEnabled());
        // Neither Enter key accepts a folder that does not exist.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            // Two keys in two places, the edit field and the tree, make four presses, and none may
            // close the dialog.
            QTest::keyClick(combo->lineEdit(), key);
            QTest::keyClick(Child<QTreeView>(dlg, "ShellTreeView"), key);
        }
        QVERIFY(velmora::test::processQueuedEvents());
        // Noted here and checked after Run. Both halves are needed: a result of 0 alone would also
        // fit a dialog that was cancelled.
        stayedOpen = dlg.isVisible() && dlg.result() == 0;
        // Enter in the tree must not write the selected folder over the text being typed.
        QCOMPARE(combo->currentText(), Dir("not-there"));
        // Once an existing folder is typed, Enter is OK.
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), Dir("b"));
        QVERIFY(ok->isEnabled());
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    }));
    QVERIFY(stayedOpen);
    QCOMPARE(dir, Dir("b/"));
    // The folder that does not exist has left no trace in the history.
    QCOMPARE(d.History(), QStringList{Dir("b")}); // as the OK button does

    dir = Dir("a");
    QVERIFY(Run(d, dir, {}, [&](TShellDirDialog& dlg) {
        auto* tree = Child<QTreeView>(dlg, "ShellTreeView");
        // Enter on the number pad together with Ctrl, pressed in the tree, accepts the dialog as
        // well. The body ends there, with the dialog already closed.
        QTest::keyClick(tree, Qt::Key_Enter, Qt::ControlModifier);
    }));
    QCOMPARE(dir, Dir("a/"));
    // The same object keeps the history of the first run, and the new folder is appended to it.
    QCOMPARE(d.History(), QStringList({Dir("b"), Dir("a")}));
}

void tst_ShellDirDlg::fileListShowsTheFilesOfTheFolder() {
    QVERIFY(Mk("f/sub"));
    // Three files, one of them hidden, and one subfolder: the list must show 3 rows and leave
    // "sub" out.
    QVERIFY(MakeFile(Dir("f/one.ps")) && MakeFile(Dir("f/two.zip")) && MakeFile(Dir("f/.hidden")));
    TShellDirDialog d;
    QString dir = Dir("f");
    QStringList names;
    bool panelShown = false;
    Run(d, dir, {}, [&](TShellDirDialog& dlg) {
        auto* files = Child<QCheckBox>(dlg, "cbxFiles");
        QVERIFY(files->isVisible());
        // The width before the list opens; the dialog has to grow for the panel instead of
        // squeezing the tree.
        const int narrow = dlg.width();
        files->setChecked(true);
        panelShown = Child<QWidget>(dlg, "PanelRight")->isVisible();
        QVERIFY(dlg.width() > narrow);
        auto* list = Child<QTreeView>(dlg, "ShellListView");
        QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 3);
        for (int r = 0; r < 3; ++r)
            names << list->model()->index(r, 0, list->rootIndex()).data().toString();
        // Having been in a subfolder does not put it among the files.
        QVERIFY(dlg.SetTreePath(Dir("f/sub")));
        // "sub" is empty, so the list must be too. Going there also makes the model read it, which
        // is what could bring it into the list of its parent.
        QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 0);
        QVERIFY(dlg.SetTreePath(Dir("f")));
        QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 3);
        files->setChecked(false);
        QVERIFY(!Child<QWidget>(dlg, "PanelRight")->isVisible());
        // Polled, since the dialog may take its new width after the layout has caught up.
        QTRY_COMPARE(dlg.width(),
                     Child<QWidget>(dlg, "PanelLeft")->width()); // nothing left of the list
    });
    QVERIFY(panelShown);
    // Sorted here because this test is about which files are listed, not about their order.
    names.sort();
    QCOMPARE(names, QStringList({".hidden", "one.ps", "two.zip"}));

    // Without FileView neither the box nor the list is offered.
    Run(
        d, dir, {},
        [&](TShellDirDialog& dlg) {
            // The same dialog object is run again with FileView off, so the parts shown in the
            // earlier run have to be hidden.
            QVERIFY(!Child<QCheckBox>(dlg, "cbxFiles")->isVisible());
            QVERIFY(!Child<QWidget>(dlg, "PanelRight")->isVisible());
        },
        false);
}

void tst_ShellDirDlg::networkPathsFollowTheNetworkRoot() {
    const QString gvfs = NetworkRootPath();
    // Starts without a network root, whatever an earlier run may have left there.
    QDir(gvfs).removeRecursively();
    QVERIFY(Mk("home"));
    {
        TShellDirDialog d;
        ScopedModalHook boxes(mrOk);
        // Without a network root such a path cannot be opened: one message tells so, and the
        // dialog starts in the home folder.
        QString dir = "//server/share";
        QString path;
        Run(d, dir, Dir("home"), [&](TShellDirDialog& dlg) {
            QVERIFY(!Child<QToolButton>(dlg, "spbNetwork")->isVisible());
            path = dlg.TreePath();
        });
        QCOMPARE(boxes.requests().size(), 1);
        QCOMPARE(boxes.requests()[0].Text,
                 QStringLiteral("Browsing the network is not supported on this system!"));
        QCOMPARE(path, Dir("home"));
    }
    // Named as the desktop's mount folders are, with the server and the share in the name. A plain
    // folder is enough, as no network is used here.
    const QString share = gvfs + "/smb-share:server=srv,share=pub";
    QVERIFY(QDir().mkpath(share + "/docs"));
    {
        TShellDirDialog d;
        ScopedModalHook boxes(mrOk);
        QString dir = share + "/docs";
        Run(d, dir, {}, [&](TShellDirDialog& dlg) {
            QVERIFY(Child<QToolButton>(dlg, "spbNetwork")->isVisible());
            // A start folder below the network root makes that the root of the tree, where other
            // start folders open under the file system.
            QCOMPARE(dlg.TreeRoot(), rfNetwork);
            QCOMPARE(dlg.TreePath(), share + "/docs");
            // The network root only gathers shares: nothing to choose there...
            auto* ok = Child<QPushButton>(dlg, "btbOK");
            QVERIFY(ok->isEnabled());
            // Going to the file system and back selects the network root node itself; the dialog
            // had opened two levels below it.
            Child<QToolButton>(dlg, "spbComputer")->click();
            Child<QToolButton>(dlg, "spbNetwork")->click();
            QCOMPARE(dlg.TreeRoot(), rfNetwork);
            QCOMPARE(dlg.TreePath(), gvfs);
            QVERIFY(!ok->isEnabled());
            // ...until an existing directory is typed.
            auto* edit = Child<QComboBox>(dlg, "cbxSelectedDir")->lineEdit();
            edit->selectAll();
            QTest::keyClicks(edit, Dir("home"));
            // OK follows the text in the edit field here, not the network root still selected in
            // the tree.
            QVERIFY(ok->isEnabled());
        });
        QCOMPARE(boxes.requests().size(), 0);
    }
    // Removed because the other tests look at this same place, which lies outside the temporary
    // folder.
    QVERIFY(QDir(gvfs).removeRecursively());
}

void tst_ShellDirDlg::folderCommandsRefusedOnTheNetworkRootAndItsShares_data() {
    // The commands are refused on the first two levels, the root and a share, and allowed from the
    // third level on.
    QTest::addColumn<QString>("node"); // below the network root; "" for the root node itself
    QTest::addColumn<bool>("allowed");
    QTest::newRow("network root") << "" << false;
    QTest::newRow("share") << "/smb-share:server=srv,share=pub" << false;
    QTest::newRow("folder in a share") << "/smb-share:server=srv,share=pub/docs" << true;
}

void tst_ShellDirDlg::folderCommandsRefusedOnTheNetworkRootAndItsShares() {
    QFETCH(QString, node);
    QFETCH(bool, allowed);
    const QString gvfs = NetworkRootPath();
    const QString share = gvfs + "/smb-share:server=srv,share=pub";
    QDir(gvfs).removeRecursively();
    // The file in the share is a witness: it must still be there after the delete command has been
    // forced.
    QVERIFY(QDir().mkpath(share + "/docs") && MakeFile(share + "/report.txt"));
    TShellDirDialog d;
    ScopedModalHook boxes(mrOk);
    QString dir = share + "/docs";
    bool asked = false;
    Run(d, dir, {}, [&](TShellDirDialog& dlg) {
        // The root node is reached through the buttons, the other nodes by their path.
        if (node.isEmpty()) {
            Child<QToolButton>(dlg, "spbComputer")->click();
            Child<QToolButton>(dlg, "spbNetwork")->click();
        } else {
            QVERIFY(dlg.SetTreePath(gvfs + node));
        }
        QCOMPARE(dlg.TreePath(), gvfs + node);
        auto* del = dlg.findChild<QAction*>("itmDelete");
        auto* create = dlg.findChild<QAction*>("itmCreate");
        auto* newButton = Child<QToolButton>(dlg, "spbNew");
        // All three ways to change a folder follow the same rule: both menu actions and the
        // button.
        QCOMPARE(del->isEnabled(), allowed);
        QCOMPARE(create->isEnabled(), allowed);
        QCOMPARE(newButton->isEnabled(), allowed);
        if (allowed)
            return;
        // A command that arrives all the same is refused before any question
        // (one that came would be cancelled here, so nothing is deleted).
        QTimer watch;
        // A local timer instead of AnswerNext, as no question is expected: it ends with this body,
        // where the other would go on waiting.
        watch.setInterval(5);
        connect(&watch, &QTimer::timeout, &dlg, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != &dlg && modal->isVisible()) {
                asked = true;
                static_cast<QDialog*>(modal)->reject();
            }
        });
        watch.start();
        // Switched on by force, so that the command reaches its code. This tests the refusal there
        // and not just the greyed-out entry.
        del->setEnabled(true);
        del->trigger();
        newButton->setEnabled(true);
        newButton->click();
        QVERIFY(velmora::test::processQueuedEvents()); // a question put off would have come
    });
    QVERIFY(!asked);
    QVERIFY(QFileInfo(share + "/report.txt").isFile());
    const QString refusal =
        "The network root and the shares in it cannot be changed here:\r\n" + gvfs + node + "!";
    // One refusal for the delete action and one for the button. The allowed row leaves the body
    // before forcing anything, hence no box.
    QCOMPARE(boxes.requests().size(), allowed ? 0 : 2);
    for (const TModalRequest& box : boxes.requests()) {
        QCOMPARE(box.DlgType, int(mtError));
        QCOMPARE(box.Text, refusal);
    }
    QDir(gvfs).removeRecursively();
}

void tst_ShellDirDlg::folderShortcutShowsItsShare() {
    QVERIFY(Mk("links/shortcut") && Mk("links/plain"));
    // A folder shortcut is an ordinary folder with a file target.lnk in it. The "plain" folder has
    // none, for comparison.
    QFile link(Dir("links/shortcut/target.lnk"));
    QVERIFY(link.open(QIODevice::WriteOnly));
    link.write(NetworkLink("\\\\SRV\\PUB", "docs\\reports"));
    link.close();
    const QString gvfs = NetworkRootPath();
    // The share must not be mounted at first, so that the first visit shows the bare network path.
    QDir(gvfs).removeRecursively();
    TShellDirDialog d;
    QString dir = Dir("links/plain");
    QStringList seen;
    Run(d, dir, {}, [&](TShellDirDialog& dlg) {
        auto* combo = Child<QComboBox>(dlg, "cbxSelectedDir");
        QVERIFY(dlg.SetTreePath(Dir("links/shortcut")));
        // Without a mount the edit field shows the path from the link with forward slashes and the
        // share's own letter case: //SRV/PUB/docs/reports.
        seen << combo->currentText();
        // With the share mounted by the desktop, its mount is the place.
        QVERIFY(QDir().mkpath(gvfs + "/smb-share:server=srv,share=pub"));
        // Leaves the shortcut and comes back, so that it is selected anew and its target looked up
        // again, now with the mount there.
        QVERIFY(dlg.SetTreePath(Dir("links/plain")));
        seen << combo->currentText();
        QVERIFY(dlg.SetTreePath(Dir("links/shortcut")));
        seen << combo->currentText();
    });
    QDir(gvfs).removeRecursively();
    // The link says SRV and PUB, the mount folder srv and pub: the two are matched without regard
    // to letter case, and docs/reports is added below the mount.
    QCOMPARE(seen, QStringList({"//SRV/PUB/docs/reports", Dir("links/plain"),
                                gvfs + "/smb-share:server=srv,share=pub/docs/reports"}));
}

// The German labels are longer than the English ones the panel was made for.
void tst_ShellDirDlg::rootButtonsShowTheirWholeLabels() {
    // Loaded before the dialog is made, because the form takes its texts over when it is built.
    InitCatalogues({velmora::test::binDir() + "/locale"}, "de");
    TShellDirDialog d;
    QString dir = m_docs;
    QStringList cut, labels;
    Run(d, dir, {}, [&](TShellDirDialog& dlg) {
        for (const char* name : {"spbDesktop", "spbMyFiles", "spbComputer"}) {
            auto* button = Child<QToolButton>(dlg, name);
            labels << button->text();
            // Two limits: the size hint covers the whole button, and the width of the text alone
            // still catches a button whose hint is too small.
            const int text = button->fontMetrics().horizontalAdvance(button->text());
            if (button->width() < button->sizeHint().width() || button->width() < text)
                cut << QString("%1: %2 < %3").arg(button->text()).arg(button->width()).arg(text);
        }
    });
    // Back to the untranslated texts; the tests that follow compare English ones.
    InitCatalogues({}, QString());
    // Makes sure the German labels were really in use. With the shorter English ones the test
    // would pass without showing anything.
    QVERIFY(labels.contains(QStringLiteral("Eigene Dateien")));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
}

// Without a history the combo box is an edit field: the field reaches across
// the whole box, where the drop-down style leaves the arrow its place.
void tst_ShellDirDlg::emptyHistoryIsOneEditFieldWithoutASquare() {
    QVERIFY(Mk("a"));
    TShellDirDialog d;
    QString dir = Dir("a");
    // -1 stands for "not measured", so a run that failed before measuring does not pass the checks
    // below.
    int simpleGap = -1, dropDownGap = -1;
    const auto gap = [](TShellDirDialog& dlg) {
        auto* combo = Child<TShellDirComboBox>(dlg, "cbxSelectedDir");
        // The strip between the right edge of the edit field and that of the box, in pixels.
        return combo->rect().right() - combo->lineEdit()->geometry().right();
    };
    QVERIFY(Run(d, dir, {}, [&](TShellDirDialog& dlg) {
        QCOMPARE(Child<TShellDirComboBox>(dlg, "cbxSelectedDir")->Style(),
                 TShellDirComboBox::csSimple);
        simpleGap = gap(dlg);
        // Accepting puts the folder into the history, which is what gives the second run its
        // drop-down style.
        Child<QPushButton>(dlg, "btbOK")->click();
    }));
    Run(d, dir, {}, [&](TShellDirDialog& dlg) {
        QCOMPARE(Child<TShellDirComboBox>(dlg, "cbxSelectedDir")->Style(),
                 TShellDirComboBox::csDropDown);
        dropDownGap = gap(dlg);
    });
    // The frame of the current style plus two pixels to spare. With a frame of 2, a gap of 0 to 4
    // counts as none, and the arrow must take at least 5.
    const int frame = d.style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 2;
    QVERIFY2(simpleGap >= 0 && simpleGap <= frame, qPrintable(QString::number(simpleGap)));
    QVERIFY2(dropDownGap > frame, qPrintable(QString::number(dropDownGap))); // the arrow's place
}

void tst_ShellDirDlg::fileListColumnsFitWhatTheyShow() {
    QVERIFY(Mk("f"));
    // Two files with a short and a long name and sizes far apart, 107 and 20480 bytes, so that the
    // columns get texts of different lengths.
    QVERIFY(MakeFile(Dir("f/report.ps"), QByteArray(107, '%')) &&
            MakeFile(Dir("f/letter-to-the-tax-office.ps"), QByteArray(20480, '%')));
    TShellDirDialog d;
    QString dir = Dir("f");
    QStringList cut;
    int used = 0, room = 0;
    Run(d, dir, {}, [&](TShellDirDialog& dlg) {
        Child<QCheckBox>(dlg, "cbxFiles")->setChecked(true);
        auto* list = Child<QTreeView>(dlg, "ShellListView");
        QTRY_VERIFY(CellsFilled(list, 2)); // sizes and types may come in after the names
        // The header fits its columns to what they show on a zero-delay timer.
        QVERIFY(velmora::test::processQueuedEvents());
        // A cell's text with the margins the item delegate keeps on both sides.
        const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
        const QFontMetrics metrics = list->fontMetrics();
        // Column 0, the name, is left out: it takes the room the others leave and may cut a long
        // name.
        for (int c = 1; c < 4; ++c) {
            // The heading has to fit as well, and may be wider than each of the cells below it.
            QStringList texts{list->model()->headerData(c, Qt::Horizontal).toString()};
            for (int r = 0; r < 2; ++r)
                texts << list->model()->index(r, c, list->rootIndex()).data().toString();
            for (const QString& text : std::as_const(texts))
                if (list->columnWidth(c) < metrics.horizontalAdvance(text) + margins)
                    cut << QString("\"%1\" in %2 px").arg(text).arg(list->columnWidth(c));
        }
        // All four columns together must fill the viewport exactly: less would leave a gap, more
        // would bring a horizontal scroll bar.
        for (int c = 0; c < 4; ++c)
            used += list->columnWidth(c);
        room = list->viewport()->width();
    });
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
    QCOMPARE(used, room); // the name takes what is left, nothing stays empty
}

void tst_ShellDirDlg::newFolderBoxShowsItsWholeTitle() {
    const QString deep = "reports/2024"; // with the temporary folder, about 90 letters
    QVERIFY(Mk(deep));
    TShellDirDialog d;
    QString dir = Dir(deep);
    QString title;
    int width = 0, need = 0;
    Run(d, dir, {}, [&](TShellDirDialog& dlg) {
        // The measures are taken while the box is open, then it is cancelled, so no folder is
        // created.
        AnswerNext(&dlg, [&](QWidget* w) {
            title = w->windowTitle();
            width = w->width();
            need = w->fontMetrics().horizontalAdvance(title);
            static_cast<QDialog*>(w)->reject();
        });
        Child<QToolButton>(dlg, "spbNew")->click();
    });
    QCOMPARE(title, Dir(deep));
    // A title longer than the screen allows is cut by the box, not the screen:
    // the box takes nine tenths of it then. The build tree's path decides.
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
    // The check below asks for more than this, hence the 1 taken off. On a screen 800 wide the
    // limit is 800 * 9 / 10 - 1 = 719, so 720 passes; a title of 500 asks for at least 501.
    const int expected = qMin(need, screen * 9 / 10 - 1);
    QVERIFY2(width > expected, qPrintable(QString("%1 <= %2").arg(width).arg(expected)));
    QVERIFY(width <= screen);
}

// A fresh home: no history, no settings, the documents folder deep down in
// the tree from the file-system root. It is in view once the folders on the
// way have come in.
void tst_ShellDirDlg::startFolderOnAFreshHomeIsInView() {
    TShellDirDialog d;
    // Left empty, as is the home folder, so the dialog falls back to the documents folder.
    QString dir;
    QRect node, view;
    QString path;
    Run(d, dir, {}, [&](TShellDirDialog& dlg) {
        auto* tree = Child<QTreeView>(dlg, "ShellTreeView");
        // The folders on the way come in one after the other; the checks
        // below tell what was there when the time ran out.
        QTest::qWaitFor([&] {
            // Both have to hold at once. The folder can be selected while its row is still outside
            // the view, because folders above it are coming in and push it down.
            return dlg.TreePath() == m_docs &&
                   tree->viewport()->rect().contains(tree->visualRect(tree->currentIndex()));
        });
        // Read whether the wait succeeded or not, so that a failure reports the real position.
        path = dlg.TreePath();
        node = tree->visualRect(tree->currentIndex());
        view = tree->viewport()->rect();
    });
    QCOMPARE(path, m_docs);
    QVERIFY2(view.contains(node),
             qPrintable(QString("node at %1, view %2 high").arg(node.top()).arg(view.height())));
}

// A screen reader may read the dialog at any moment while its folders come
// in. Here it reads the whole accessible tree, the views' cells among it,
// right after each layout change of the file system model (it re-sorts
// every folder it has read) has gone through the proxies on it, before the
// views have had an event to catch up.
void tst_ShellDirDlg::accessibleTreeReadsWhileFoldersComeIn() {
    for (int i = 0; i < 30; ++i)
        QVERIFY(Mk(QStringLiteral("many/d%1/sub").arg(i)));
    QVERIFY(MakeFile(Dir("many/d3/one.ps")) && MakeFile(Dir("many/d3/two.ps")));
    TShellDirDialog d;
    // Ticked before Execute, so the file list is there from the first layout change on.
    Child<QCheckBox>(d, "cbxFiles")->setChecked(true);
    QString dir = Dir("many/d3");
    int reads = 0;
    Run(d, dir, {}, [&](TShellDirDialog& dlg) {
        auto* tree = Child<QTreeView>(dlg, "ShellTreeView");
        auto* list = Child<QTreeView>(dlg, "ShellListView");
        // Slots run in the order they were connected. This one comes after those the proxies made
        // when they were put on the model, so it meets them already updated.
        connect(dlg.findChild<QFileSystemModel*>(), &QAbstractItemModel::layoutChanged, &dlg, [&] {
            velmora::test::walkAccessible(&dlg);
            ++reads;
        });
        // Re-rooted, moved about and read anew: each comes with re-sorts.
        const auto readsAfter = [&](const std::function<void()>& step) {
            // The counter is compared with its value before the step, so layout changes from
            // earlier steps do not count for this one.
            const int before = reads;
            step();
            QTRY_VERIFY(reads > before);
        };
        readsAfter([&] { QTest::keyClick(tree, Qt::Key_F5); });
        readsAfter([&] { Child<QToolButton>(dlg, "spbMyFiles")->click(); });
        readsAfter([&] { Child<QToolButton>(dlg, "spbComputer")->click(); });
        readsAfter([&] {
            QVERIFY(dlg.SetTreePath(Dir("many")));
            QTest::keyClick(tree, Qt::Key_F5);
        });
        QVERIFY(dlg.SetTreePath(Dir("many/d3")));
        // Waits for the two files of d3, so that the last refresh happens with cells in the list
        // as well as in the tree.
        QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 2);
        readsAfter([&] { QTest::keyClick(tree, Qt::Key_F5); });
    });
    // Five steps, each with at least one read. Fewer means that the body stopped early or a step
    // brought no layout change.
    QVERIFY(reads >= 5);
}

void tst_ShellDirDlg::everyControlHasAnAccessibleName() {
    QVERIFY(Mk("home/sub"));
    QVERIFY(MakeFile(Dir("home/one.ps")));
    TShellDirDialog d;
    // The list has to be open, since controls that are hidden might not be part of what a screen
    // reader meets.
    Child<QCheckBox>(d, "cbxFiles")->setChecked(true);
    QString dir = Dir("home");
    QList<velmora::test::AccessibleNode> nodes;
    QString home;
    Run(d, dir, Dir("home"), [&](TShellDirDialog& dlg) {
        auto* list = Child<QTreeView>(dlg, "ShellListView");
        // Waits for the one file, so that its cells are among the nodes walked.
        QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 1);
        nodes = velmora::test::walkAccessible(&dlg);
        home = QAccessible::queryAccessibleInterface(Child<QToolButton>(dlg, "spbHome"))
                   ->text(QAccessible::Name);
    });
    // Guards the next check: a walk that found next to nothing would have no unnamed controls
    // either.
    QVERIFY(nodes.size() > 20);
    const QList<velmora::test::AccessibleNode> unnamed = velmora::test::unnamedControls(nodes);
    QVERIFY2(unnamed.isEmpty(), qPrintable(velmora::test::describe(unnamed)));
    // The home button's tooltip names the folder; its name stays what it does.
    QCOMPARE(home, QStringLiteral("Go to default folder"));
}

void tst_ShellDirDlg::pathLabelTakesItsAltKeyToThePathField() {
    QVERIFY(Mk("a"));
    TShellDirDialog d;
    const QList<QWidget*> controls = d.findChildren<QWidget*>();
    // Maps each Alt key to the names of the controls that claim it. This needs no running dialog,
    // as the form is complete once built.
    const QMap<QString, QStringList> keys = velmora::test::altKeys(controls);
    QCOMPARE(keys.value(QStringLiteral("Alt+D")), QStringList{"Label1"});
    // A key claimed twice would move between its owners instead of acting, so each may have just
    // one.
    for (const QStringList& owners : keys)
        QVERIFY2(owners.size() == 1, qPrintable(owners.join(QStringLiteral(", "))));
    QVERIFY(velmora::test::labelsWithoutKeyOrBuddy(controls).isEmpty());
    QString dir = Dir("a");
    bool moved = false;
    Run(d, dir, {}, [&](TShellDirDialog& dlg) {
        auto* path = Child<QComboBox>(dlg, "cbxSelectedDir");
        // The dialog opens in the tree.
        QTRY_VERIFY(Child<QTreeView>(dlg, "ShellTreeView")->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);
        moved = QTest::qWaitFor([&] {
            // The focus may land on the edit field inside the combo box or on the box itself; both
            // count as the path field.
            return path->isAncestorOf(QApplication::focusWidget()) ||
                   QApplication::focusWidget() == path;
        });
    });
    QVERIFY(moved);
}

void tst_ShellDirDlg::persistenceWritesAllAndReadsFifteen() {
    const QString ini = Dir("dialog.ini");
    QPoint stored;
    {
        TShellDirDialog d;
        d.LoadFromIni(ini, "DirDialog"); // no file yet: nothing read, persistence on
        // Twenty accepted folders, h0 to h19, more than are read back, so that writing and reading
        // can be told apart.
        for (int i = 0; i < 20; ++i) {
            QVERIFY(Mk(QString("h%1").arg(i)));
            QString dir = Dir(QString("h%1").arg(i));
            QVERIFY(Run(d, dir, {},
                        [](TShellDirDialog& dlg) { Child<QPushButton>(dlg, "btbOK")->click(); }));
        }
        // Gives the dialog a known position. Its top is 50, not 0, which matters as a stored 0 has
        // a meaning of its own.
        d.ResetPosition();
        Child<QCheckBox>(d, "cbxFiles")->setChecked(true);
        stored = d.geometry().topLeft();
    } // FormDestroy writes here
    TIniFile file(ini);
    // All 20 entries are written. They are numbered from 0, so the last one is History19.
    QCOMPARE(file.ReadSection("DirDialog").filter("History").size(), 20);
    QCOMPARE(file.ReadString("DirDialog", "History19", {}), Dir("h19"));
    QCOMPARE(file.ReadInteger("DirDialog", "Top", -1), stored.y());
    QCOMPARE(file.ReadInteger("DirDialog", "Left", -1), stored.x());
    QVERIFY(file.ReadBool("DirDialog", "Fileview", false));

    TShellDirDialog again;
    again.LoadFromIni(ini, "dirdialog"); // section names ignore letter case
    // Reading stops after the first 15 entries, h0 to h14; h15 to h19 remain unread.
    QCOMPARE(again.History().size(), 15);
    QCOMPARE(again.History().first(), Dir("h0"));
    QCOMPARE(again.History().last(), Dir("h14"));
    QCOMPARE(again.geometry().topLeft(), stored);
    QVERIFY(Child<QCheckBox>(again, "cbxFiles")->isChecked());

    // A stored top of 0 centres the dialog.
    QVERIFY(file.WriteInteger("DirDialog", "Top", 0) && file.UpdateFile());
    TShellDirDialog centred;
    centred.LoadFromIni(ini, "DirDialog");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Half of the height left over: a dialog 400 high on a screen of 800 gets its top at 200.
    QCOMPARE(centred.pos().y(), (screen.height() - centred.height()) / 2);
    centred.ResetPosition();
    QCOMPARE(centred.pos(), QPoint(50, 50));
}

void tst_ShellDirDlg::formTextsComeFromTheDialogsCatalogue() {
    InitCatalogues({velmora::test::binDir() + "/locale"}, "de");
    TShellDirDialog d;
    // The texts are copied first and compared after the catalogue has been reset, so that a
    // failing comparison does not leave the later tests in German.
    const QString title = d.windowTitle();
    const QString files = Child<QCheckBox>(d, "cbxFiles")->text();
    const QString tip = Child<QToolButton>(d, "spbUp")->toolTip();
    const QString item = d.findChild<QAction*>("itmDelete")->text();
    const QString pathLabel = Child<QLabel>(d, "Label1")->text();
    const QString upName = Child<QToolButton>(d, "spbUp")->accessibleName();
    const QString treeName = Child<QTreeView>(d, "ShellTreeView")->accessibleName();
    const QString pathName = Child<QComboBox>(d, "cbxSelectedDir")->lineEdit()->accessibleName();
    InitCatalogues({}, QString());
    QCOMPARE(title, QStringLiteral("Verzeichnis wählen"));
    QCOMPARE(files, QStringLiteral("Dateien anzeigen"));
    QCOMPARE(tip, QStringLiteral("Einen Ordner höher"));
    QCOMPARE(item, QStringLiteral("Ordner löschen"));
    // The visible label carries the Alt key mark and a colon. The accessible name of the field,
    // checked last, has neither.
    QCOMPARE(pathLabel, QStringLiteral("&Verzeichnis:"));
    QCOMPARE(upName, QStringLiteral("Einen Ordner höher"));
    QCOMPARE(treeName, QStringLiteral("Ordner"));
    QCOMPARE(pathName, QStringLiteral("Verzeichnis"));
}

// The README's pictures of the dialog and of its delete question, taken from
// the real forms: VELMORA_SCREENSHOT_DIR=docs <this test> screenshots
void tst_ShellDirDlg::screenshots() {
    const QString out = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    // Runs on request only: an ordinary test run must not write pictures.
    if (out.isEmpty())
        QSKIP("VELMORA_SCREENSHOT_DIR not set");
    const QString reports = m_docs + "/Reports";
    for (const char* sub : {"2023", "2024", "Archive", "Letters"})
        QVERIFY(QDir().mkpath(reports + "/" + sub));
    // Six files for the list and, above, four folders for the tree. They lie below the documents
    // folder, so the pictures show no temporary path.
    for (const char* file : {"annual-report.ps", "invoice-0412.ps", "invoice-0413.ps", "letter.ps",
                             "price-list.ps", "summary.pdf"})
        QVERIFY(MakeFile(reports + "/" + file, QByteArray(2048, '%')));
    TShellDirDialog d;
    Child<QCheckBox>(d, "cbxFiles")->setChecked(true);
    QString dir = reports;
    Run(d, dir, m_docs, [&](TShellDirDialog& dlg) {
        dlg.resize(900, 440);
        Child<QToolButton>(dlg, "spbMyFiles")->click();
        QVERIFY(dlg.SetTreePath(reports + "/2024"));
        QVERIFY(dlg.SetTreePath(reports));
        auto* list = Child<QTreeView>(dlg, "ShellListView");
        // Waits for names, sizes and types of all six files, so that the picture has no empty
        // cells.
        QTRY_VERIFY(CellsFilled(list, 6)); // files only
        QVERIFY(velmora::test::processQueuedEvents());
        QVERIFY(dlg.grab().save(out + "/shelldir-dialog.png"));
        AnswerNext(&dlg, [&](QWidget* w) {
            // Until the box has been exposed there is nothing drawn that a picture could show.
            QVERIFY(QTest::qWaitForWindowExposed(w));
            QVERIFY(velmora::test::processQueuedEvents());
            w->grab().save(out + "/shelldir-delete-choice.png");
            // Cancels the question, so the folder stays.
            static_cast<QDialog*>(w)->reject();
        });
        dlg.findChild<QAction*>("itmDelete")->trigger();
    });
    // Checked from outside: a question that did not come up would leave no picture and no other
    // sign.
    QVERIFY(QFileInfo(out + "/shelldir-delete-choice.png").isFile());
}

// Supplies a main function with a QApplication, which widgets need. The moc output is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_ShellDirDlg)
#include "tst_ShellDirDlg.moc"
