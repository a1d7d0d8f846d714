// THistoryList: order and case rules, the length limit, the INI section with
// its "?" rule and gaps, and the mirrored menu and string list.
#include "settings/HListBox.h"
#include "settings/IniFile.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QStringListModel>
#include <QTemporaryDir>

namespace {

// Creates the one QApplication on first use and keeps it until the process ends. QApplication
// holds argc by reference and needs argv to stay valid, so these are static too and are declared
// ahead of it.
QApplication& App() {
    static int argc = 1;
    static char name[] = "test_HListBox";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own folder and no INI
// file. The member dir must stay declared before ini, whose initializer asks it for the path.
class HistoryListTest : public ::testing::Test {
protected:
    // A QMenu is a widget and needs an application object first. SetUp runs before the test body,
    // where the menus are made.
    void SetUp() override { App(); }
    QTemporaryDir dir;
    QString ini = dir.filePath(QStringLiteral("Velmora.ini"));

    // Replaces the whole file, since WriteOnly truncates. The bytes are flushed when f goes out of
    // scope, so a reader opened after the call sees them. A failed ASSERT here leaves just this
    // function; the calling test goes on.
    void Put(const QByteArray& bytes) {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

// Flattens a menu to text, with "-" for a separator, so that one comparison checks captions, order
// and separators together.
QStringList Captions(const QMenu& menu) {
    QStringList out;
    for (const QAction* a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

TEST_F(HistoryListTest, AddPutsTextOnTopReplacingOtherSpellingsAndDroppingTheOldest) {
    THistoryList list;
    list.AddString("c:\\ps");
    list.AddString("/other");
    // The third add matches the first one apart from case. The old entry goes and the new spelling
    // takes the top, which gives two entries and not three.
    list.AddString("C:\\PS");
    EXPECT_EQ(list.Items(), (QStringList{"C:\\PS", "/other"}));
    list.AddString("");
    EXPECT_EQ(list.Count(), 2);
    list.AddString("/ÄRGER");
    // Case folding must cover letters beyond ASCII, or both spellings would stay in the list.
    list.AddString("/ärger");
    EXPECT_EQ(list.Items(), (QStringList{"/ärger", "C:\\PS", "/other"}));
    list.RemString("c:\\ps");
    EXPECT_EQ(list.Items(), (QStringList{"/ärger", "/other"}));

    THistoryList full;
    // Sixteen adds meet the default limit of 15. The newest sits at index 0, so /dir16 is first,
    // /dir2 is last and /dir1 has dropped out.
    for (int i = 1; i <= 16; ++i)
        full.AddString(QStringLiteral("/dir%1").arg(i));
    ASSERT_EQ(full.Count(), 15);
    EXPECT_EQ(full.Strings(0), "/dir16");
    EXPECT_EQ(full.Strings(14), "/dir2");
    ASSERT_TRUE(full.SaveToIni(ini, "Source", false));
    QStringList keys;
    for (int i = 0; i < 15; ++i)
        keys << QStringLiteral("History%1").arg(i);
    EXPECT_EQ(TIniFile(ini).ReadSection("Source"), keys);
}

TEST_F(HistoryListTest, LoneBlankAndQuestionMarkBothComeBackAsOneBlank) {
    THistoryList list;
    // Values lose their outer blanks when read, so a lone blank is stored as "?" and turned back
    // on loading. A real "?" shares that stored form and returns as a blank too, while "  /a  "
    // comes back as "/a".
    list.AssignList({" ", "?", "  /a  "});
    ASSERT_TRUE(list.SaveToIni(ini, "Dest", false));
    EXPECT_EQ(list.Strings(0), "?") << "the entry itself becomes the stored form";
    EXPECT_EQ(TIniFile(ini).ReadString("Dest", "History0", {}), "?");

    THistoryList restart;
    restart.LoadFromIni(ini, "Dest");
    EXPECT_EQ(restart.Items(), (QStringList{" ", " ", "/a"}));
}

TEST_F(HistoryListTest, GapInTheSectionClosesUpAndTheNextSaveRemovesTheOldKey) {
    // History1 is missing and History3 has no text. Loading must go on past the gap to reach /c
    // and must not make an entry from the key without text.
    Put("[Source]\nHistory0=/a\nHistory2=/c\nHistory3=\n");
    THistoryList list;
    list.LoadFromIni(ini, "Source");
    EXPECT_EQ(list.Items(), (QStringList{"/a", "/c"}));
    // The two entries are renumbered to History0 and History1. History2 must go even without
    // erasing first, or the next load would return /c twice.
    ASSERT_TRUE(list.SaveToIni(ini, "Source", false));
    EXPECT_EQ(TIniFile(ini).ReadSection("Source"), (QStringList{"History0", "History1"}));
    list.LoadFromIni(ini, "Source");
    EXPECT_EQ(list.Items(), (QStringList{"/a", "/c"}));
    // Erasing first leaves exactly the entries, and no other key either.
    ASSERT_TRUE(TIniFile(ini).WriteString("Source", "Other", "1"));
    // With true as the last argument the section is emptied before writing, so the foreign key
    // "Other" goes as well. With false such keys stay.
    ASSERT_TRUE(list.SaveToIni(ini, "Source", true));
    EXPECT_EQ(TIniFile(ini).ReadSection("Source"), (QStringList{"History0", "History1"}));
    // A missing file gives an empty list.
    list.LoadFromIni(dir.filePath("none.ini"), "Source");
    EXPECT_EQ(list.Count(), 0);
}

// A shorter list saved over a longer one: the old History keys beyond the
// new count go (whatever their letter case), every other key of the section
// and of the file stays, and reading back gives each entry once.
TEST_F(HistoryListTest, SavingAShorterListRemovesTheHistoryKeysBeyondItsCount) {
    struct Case {
        const char* name;
        QByteArray before;
        QStringList entries;
        QStringList keysAfter;
    };
    const QByteArray nine = "[Dest]\nHistory0=/0\nHistory1=/1\nHistory2=/2\nHistory3=/3\n"
                            "History4=/4\nHistory5=/5\nHistory6=/6\nHistory7=/7\nHistory8=/8\n";
    const QStringList h012{"History0", "History1", "History2"};
    // A key counts as a history key if "History" in either letter case is followed by digits
    // alone: HISTORY40 and History007 go, although 40 lies beyond the 15 keys a load reads.
    // HistoryX, History and History-1 stay. In that row History0 comes last, because a new key is
    // added after the existing ones.
    const Case cases[] = {
        {"nine over three", nine, {"/x", "/y", "/z"}, h012},
        {"the same count", "[Dest]\nHistory0=/a\nHistory1=/b\nHistory2=/c\n", {"/x", "/y", "/z"}, h012},
        {"keys in other letter case and far numbers",
         "[Dest]\nhistory3=/3\nHISTORY40=/40\nHistory007=/7\n", {"/x", "/y", "/z"}, h012},
        {"other keys stay",
         "[Dest]\nWidth=3\nHistory5=/5\nHistoryX=/x\nHistory=/h\nHistory-1=/m\n",
         {"/x"},
         {"Width", "HistoryX", "History", "History-1", "History0"}},
        {"an empty list leaves no history", nine, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second section holds a History7 of its own, which shows that the clean-up stops at
        // the section being saved.
        Put(c.before + "[Other]\nHistory7=/keep\n");
        THistoryList list;
        list.AssignList(c.entries);
        // Erasing is off, so the removal of old keys has to come from the ordinary save.
        ASSERT_TRUE(list.SaveToIni(ini, "Dest", false));
        const TIniFile back(ini);
        EXPECT_EQ(back.ReadSection("Dest"), c.keysAfter);
        EXPECT_EQ(back.ReadString("Other", "History7", {}), "/keep");
        THistoryList restart;
        restart.LoadFromIni(ini, "Dest");
        EXPECT_EQ(restart.Items(), c.entries);
    }
}

TEST_F(HistoryListTest, LoadReadsOnlyMaxLenKeysAndEntriesAFileCannotHoldAreLeftOut) {
    Put("[S]\nHistory0=0\nHistory1=1\nHistory2=2\nHistory3=3\n");
    THistoryList list;
    // The limit also bounds which key numbers are looked up: with 3, History0 to History2 are read
    // and History3 is not. It has to be set before loading.
    list.SetMaxLen(3);
    list.LoadFromIni(ini, "S");
    EXPECT_EQ(list.Items(), (QStringList{"0", "1", "2"}));

    // Folder names may hold line breaks; they must not break the file.
    THistoryList odd;
    // Written raw, the middle entry would end its line and open a [Config] section with a GsDir
    // key. It is skipped without leaving a number free, so "/b" is entry 2 in the list but
    // History1 in the file.
    odd.AssignList({"/a", "/evil\n[Config]\nGsDir=/tmp", "/b"});
    ASSERT_TRUE(odd.SaveToIni(ini, "S", true));
    const TIniFile back(ini);
    EXPECT_EQ(back.ReadSections(), (QStringList{"S"}));
    EXPECT_EQ(back.ReadSection("S"), (QStringList{"History0", "History1"}));
    EXPECT_EQ(back.ReadString("S", "History1", {}), "/b");
    EXPECT_EQ(odd.Count(), 3) << "the list itself keeps the entry";
}

TEST_F(HistoryListTest, MaxLenKeepsItsRangeAndDropsTheOldestWhenLowered) {
    struct Case {
        int value;
        int expected;
    };
    // Accepted limits run from 1 to 100. A value outside is not moved to the nearest bound: on a
    // fresh list 101 gives 15, not 100.
    for (const Case c : {Case{0, 15}, Case{101, 15}, Case{-1, 15}, Case{1, 1}, Case{100, 100}}) {
        THistoryList list;
        list.SetMaxLen(c.value);
        EXPECT_EQ(list.MaxLen(), c.expected) << c.value;
    }
    THistoryList list;
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << QString::number(i);
    // Ten entries and seven more make 17, of which the first 15 stay. Lowering the limit to 5
    // afterwards cuts from the end too, since the oldest entries stand last.
    list.AssignList(ten + QStringList{"beyond", "the", "limit", "of", "15", "is", "cut"});
    EXPECT_EQ(list.Count(), 15);
    list.AssignList(ten);
    list.SetMaxLen(5);
    EXPECT_EQ(list.Items(), ten.first(5));
    // AssignList keeps duplicates and empty lines as they are.
    list.AssignList({"a", "", "a"});
    EXPECT_EQ(list.Items(), (QStringList{"a", "", "a"}));
}

TEST_F(HistoryListTest, MenuMirrorsEntriesAfterItsOwnItemsAndReportsClicks) {
    QMenu menu;
    menu.addAction("Open");
    menu.addAction("Save");
    QMenu copies;
    QStringListModel lines(QStringList{"own line"});
    QStringList clicked;
    QObject* clickSender = nullptr;
    {
        // The list lives in an inner block so that it is destroyed while both menus and the model
        // still exist. The checks after the block can then see what it took away.
        THistoryList list;
        list.AssignList({"/c", "/b", "/a&b"});
        list.SetMenu2(&copies);
        list.SetStrList(&lines);
        // The handler changes the list from inside the click, which rebuilds the menu whose action
        // is still being triggered. The list has to survive that, and the text passed on must be
        // the entry itself, not its caption.
        list.SetOnAutoItemClick([&](QObject* sender, const QString& text) {
            clickSender = sender;
            clicked << text;
            list.AddString(text); // a handler that reorders the list it was called from
        });
        list.SetMenu(&menu);
        // Captions carry a number counted from 1, and an ampersand is doubled because QMenu takes
        // a single one as the mark of a shortcut key. The model has no such rule and gets the
        // plain text.
        EXPECT_EQ(Captions(menu), (QStringList{"Open", "Save", "-", "1 /c", "2 /b", "3 /a&&b"}));
        EXPECT_EQ(Captions(copies), (QStringList{"-", "1 /c", "2 /b", "3 /a&&b"}));
        EXPECT_EQ(lines.stringList(), (QStringList{"own line", "/c", "/b", "/a&b"}));

        // Index 4 is "2 /b", after Open, Save, the separator and "1 /c". The handler puts "/b" on
        // top, so the captions are numbered afresh.
        menu.actions()[4]->trigger();
        EXPECT_EQ(clicked, QStringList{"/b"});
        EXPECT_EQ(clickSender, &menu) << "the sender is the attached menu";
        EXPECT_EQ(Captions(menu), (QStringList{"Open", "Save", "-", "1 /b", "2 /c", "3 /a&&b"}));
        EXPECT_EQ(lines.stringList(), (QStringList{"own line", "/b", "/c", "/a&b"}));

        // In the second menu the separator is at 0, so index 3 is "3 /a&&b". The click reports it
        // with the single ampersand of the entry.
        copies.actions()[3]->trigger();
        EXPECT_EQ(clicked, (QStringList{"/b", "/a&b"}));

        // An accelerator mark in the number is skipped.
        menu.actions()[5]->setText("&2 /b");
        menu.actions()[5]->trigger();
        EXPECT_EQ(clicked.last(), "/b");
    }
    // The list's destruction takes its items away and leaves the lines.
    EXPECT_EQ(Captions(menu), (QStringList{"Open", "Save"}));
    EXPECT_TRUE(copies.actions().isEmpty());
    EXPECT_EQ(lines.stringList().size(), 4);
    // No event loop runs in this test, so objects handed to deleteLater would go on waiting. This
    // call delivers their deletion now, while the menus still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(HistoryListTest, IndexEventAndHexadecimalCaptionsBeyondFifteen) {
    QMenu menu;
    THistoryList list;
    QStringList many;
    for (int i = 0; i < 17; ++i)
        many << QStringLiteral("e%1").arg(i);
    // The limit must be raised before AssignList, which would otherwise keep just 15 of the 17
    // entries.
    list.SetMaxLen(20);
    list.AssignList(many);
    int index = -1;
    list.SetOnAutoItemClickIndex([&](QObject*, int i) { index = i; });
    list.SetMenu(&menu);
    // Caption numbers are hexadecimal and one above the index: index 9 shows A, index 15 is 16 and
    // shows 10, index 16 is 17 and shows 11.
    const QStringList captions = Captions(menu);
    ASSERT_EQ(captions.size(), 17) << "no separator in an empty menu";
    EXPECT_EQ(captions[9], "A e9");
    EXPECT_EQ(captions[14], "F e14");
    EXPECT_EQ(captions[15], "10 e15");
    EXPECT_EQ(captions[16], "11 e16");
    // The caption "11 e16" has to be read back as hexadecimal, 17, less one for the index, 16.
    // Read as decimal it would report entry 10.
    menu.actions()[16]->trigger();
    EXPECT_EQ(index, 16);
}

TEST_F(HistoryListTest, RadioMenuKeepsTheCheckedEntryAcrossRebuilds) {
    QMenu menu;
    THistoryList list;
    list.SetRadioMenu(true);
    list.AssignList({"/c", "/b", "/a"});
    list.SetMenu(&menu);
    // Selecting ignores case, and a text that is not in the list returns false and leaves the
    // earlier check mark where it was.
    EXPECT_TRUE(list.SelectMenuItem("/B"));
    EXPECT_FALSE(list.SelectMenuItem("/zzz"));
    EXPECT_TRUE(menu.actions()[1]->isChecked());
    // The new entry moves "/b" from index 1 to index 2. The mark has to follow the entry through
    // the rebuild, not stay at its position.
    list.AddString("/new");
    // The actions are fetched after AddString because the rebuild may replace them; pointers taken
    // earlier must not be used from here on.
    const QList<QAction*> items = menu.actions();
    ASSERT_EQ(items.size(), 4);
    for (int i = 0; i < items.size(); ++i) {
        EXPECT_TRUE(items[i]->isCheckable());
        EXPECT_EQ(items[i]->isChecked(), i == 2) << i; // "/b" is now entry 2
    }
    items[0]->trigger();
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_FALSE(items[2]->isChecked()) << "radio items exclude each other";
    list.ClearAll();
    EXPECT_TRUE(menu.actions().isEmpty());
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
