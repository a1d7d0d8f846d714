// THistoryList: order and case rules, the length limit and the INI section
// with its "?" rule and gaps, without a window (the menu mirror is tested in
// tests/window/test_HistoryMenu.cpp).
#include "settings/HistoryList.h"
#include "settings/IniFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringListModel>
#include <QTemporaryDir>

namespace {

// Works without an application object, since the list, the files and QStringListModel need no
// window. Each test gets its own folder, which QTemporaryDir removes at the end; dir has to be
// declared before ini, which is built from it.
class HistoryListTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString ini = dir.filePath(QStringLiteral("Velmora.ini"));

    // Opening with WriteOnly drops the old content, so a test can lay down a new file several
    // times. The file is closed on return and thus complete before a TIniFile reads it.
    void Put(const QByteArray& bytes) {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(HistoryListTest, AddPutsTextOnTopReplacingOtherSpellingsAndDroppingTheOldest) {
    THistoryList list;
    list.AddString("c:\\ps");
    list.AddString("/other");
    // Differs from the first entry in case alone, so it replaces that entry and moves to the top,
    // ahead of "/other".
    list.AddString("C:\\PS");
    EXPECT_EQ(list.Items(), (QStringList{"C:\\PS", "/other"}));
    list.AddString("");
    EXPECT_EQ(list.Count(), 2);
    list.AddString("/ÄRGER");
    list.AddString("/ärger");
    EXPECT_EQ(list.Items(), (QStringList{"/ärger", "C:\\PS", "/other"}));
    // Removal compares without case as well: the entry is spelled "C:\\PS" by now and still goes.
    list.RemString("c:\\ps");
    EXPECT_EQ(list.Items(), (QStringList{"/ärger", "/other"}));

    THistoryList full;
    // One add more than the default limit of 15 pushes out /dir1, the oldest. The keys written
    // below run from History0 for /dir16 to History14 for /dir2.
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
    list.AssignList({" ", "?", "  /a  "});
    // Saving also changes the list in memory: its blank entry is "?" afterwards. Code that shows
    // or compares entries after a save must expect this.
    ASSERT_TRUE(list.SaveToIni(ini, "Dest", false));
    EXPECT_EQ(list.Strings(0), "?") << "the entry itself becomes the stored form";
    EXPECT_EQ(TIniFile(ini).ReadString("Dest", "History0", {}), "?");

    // A second list stands for the next program start. Its entries can come from nowhere but the
    // file.
    THistoryList restart;
    restart.LoadFromIni(ini, "Dest");
    EXPECT_EQ(restart.Items(), (QStringList{" ", " ", "/a"}));
}

TEST_F(HistoryListTest, GapInTheSectionClosesUpAndTheNextSaveRemovesTheOldKey) {
    // The numbering has a hole at 1 and a key without text at 3. Entries close up on loading, so
    // /c moves from number 2 to index 1.
    Put("[Source]\nHistory0=/a\nHistory2=/c\nHistory3=\n");
    THistoryList list;
    list.LoadFromIni(ini, "Source");
    EXPECT_EQ(list.Items(), (QStringList{"/a", "/c"}));
    ASSERT_TRUE(list.SaveToIni(ini, "Source", false));
    // Saving two entries must also remove the former History2 and History3, although the erase
    // argument is false.
    EXPECT_EQ(TIniFile(ini).ReadSection("Source"), (QStringList{"History0", "History1"}));
    list.LoadFromIni(ini, "Source");
    EXPECT_EQ(list.Items(), (QStringList{"/a", "/c"}));
    // Erasing first leaves exactly the entries, and no other key either.
    ASSERT_TRUE(TIniFile(ini).WriteString("Source", "Other", "1"));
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
    // One row is a section before the save, the entries saved over it and the key names expected
    // afterwards, in file order.
    struct Case {
        const char* name;
        QByteArray before;
        QStringList entries;
        QStringList keysAfter;
    };
    const QByteArray nine = "[Dest]\nHistory0=/0\nHistory1=/1\nHistory2=/2\nHistory3=/3\n"
                            "History4=/4\nHistory5=/5\nHistory6=/6\nHistory7=/7\nHistory8=/8\n";
    const QStringList h012{"History0", "History1", "History2"};
    // The rows separate numbered history keys from similar names. history3, HISTORY40 and
    // History007 are numbered and go when three entries are saved; HistoryX, History and History-1
    // are not and stay, as Width does.
    const Case cases[] = {
        {"nine over three", nine, {"/x", "/y", "/z"}, h012},
        {"the same count",
         "[Dest]\nHistory0=/a\nHistory1=/b\nHistory2=/c\n",
         {"/x", "/y", "/z"},
         h012},
        {"keys in other letter case and far numbers",
         "[Dest]\nhistory3=/3\nHISTORY40=/40\nHistory007=/7\n",
         {"/x", "/y", "/z"},
         h012},
        {"other keys stay",
         "[Dest]\nWidth=3\nHistory5=/5\nHistoryX=/x\nHistory=/h\nHistory-1=/m\n",
         {"/x"},
         {"Width", "HistoryX", "History", "History-1", "History0"}},
        {"an empty list leaves no history", nine, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // History7 in a section that is not saved must outlast the clean-up of the same key in
        // [Dest].
        Put(c.before + "[Other]\nHistory7=/keep\n");
        THistoryList list;
        list.AssignList(c.entries);
        ASSERT_TRUE(list.SaveToIni(ini, "Dest", false));
        const TIniFile back(ini);
        EXPECT_EQ(back.ReadSection("Dest"), c.keysAfter);
        EXPECT_EQ(back.ReadString("Other", "History7", {}), "/keep");
        // Reading into a fresh list catches leftover keys a second way: with nine old keys and
        // three new entries, anything not removed would show up as extra entries.
        THistoryList restart;
        restart.LoadFromIni(ini, "Dest");
        EXPECT_EQ(restart.Items(), c.entries);
    }
}

TEST_F(HistoryListTest, LoadReadsOnlyMaxLenKeysAndEntriesAFileCannotHoldAreLeftOut) {
    Put("[S]\nHistory0=0\nHistory1=1\nHistory2=2\nHistory3=3\n");
    THistoryList list;
    // Four keys are in the file, but a limit of 3 ends the look-up at History2.
    list.SetMaxLen(3);
    list.LoadFromIni(ini, "S");
    EXPECT_EQ(list.Items(), (QStringList{"0", "1", "2"}));

    // Folder names may hold line breaks; they must not break the file.
    THistoryList odd;
    // The line break inside the middle entry would start new lines in the file. Saving still
    // succeeds and leaves that entry out, and the next one takes its number, so the file has
    // History0 and History1 with no gap.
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
    // 1 and 100 are the outermost limits accepted. For 0, 101 and -1 a fresh list ends up with 15.
    for (const Case c : {Case{0, 15}, Case{101, 15}, Case{-1, 15}, Case{1, 1}, Case{100, 100}}) {
        THistoryList list;
        list.SetMaxLen(c.value);
        EXPECT_EQ(list.MaxLen(), c.expected) << c.value;
    }
    THistoryList list;
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << QString::number(i);
    list.AssignList(ten + QStringList{"beyond", "the", "limit", "of", "15", "is", "cut"});
    EXPECT_EQ(list.Count(), 15);
    // Assigning replaces the former 15 entries. The lower limit then acts at once, without waiting
    // for the next add, and leaves "0" to "4".
    list.AssignList(ten);
    list.SetMaxLen(5);
    EXPECT_EQ(list.Items(), ten.first(5));
    // AssignList keeps duplicates and empty lines as they are.
    list.AssignList({"a", "", "a"});
    EXPECT_EQ(list.Items(), (QStringList{"a", "", "a"}));
}

TEST_F(HistoryListTest, StringListFollowsTheEntriesAfterItsOwnLines) {
    // The model's own line stands before the list is attached and must stay first through each
    // change. An add, a lower limit and a clear each update the lines at once: "/A" replaces "/a"
    // at the top, the limit of 1 drops "/b", and ClearAll leaves just "own line".
    QStringListModel lines(QStringList{"own line"});
    THistoryList list;
    list.AssignList({"/b", "/a"});
    list.SetStrList(&lines);
    EXPECT_EQ(lines.stringList(), (QStringList{"own line", "/b", "/a"}));
    list.AddString("/A");
    EXPECT_EQ(lines.stringList(), (QStringList{"own line", "/A", "/b"}));
    list.SetMaxLen(1);
    EXPECT_EQ(lines.stringList(), (QStringList{"own line", "/A"}));
    list.ClearAll();
    EXPECT_EQ(lines.stringList(), QStringList{"own line"});
}

} // namespace
