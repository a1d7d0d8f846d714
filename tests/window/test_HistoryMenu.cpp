// THistoryMenuList: the history mirrored into a menu after its own items and
// into a string list, the click reports, hexadecimal captions and radio items.
#include "window/HistoryMenu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QStringListModel>

namespace {

// The application is created on the first call and shared by the tests. argc and argv are static
// because QApplication keeps referring to them for its whole life.
QApplication& App() {
    static int argc = 1;
    static char name[] = "test_HistoryMenu";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

class HistoryMenuTest : public ::testing::Test {
protected:
    void SetUp() override { App(); }
};

// Separators become "-", so that one list comparison checks both the order and the place of the
// separator.
QStringList Captions(const QMenu& menu) {
    QStringList out;
    for (const QAction* a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

TEST_F(HistoryMenuTest, MenuMirrorsEntriesAfterItsOwnItemsAndReportsClicks) {
    QMenu menu;
    menu.addAction("Open");
    menu.addAction("Save");
    QMenu copies;
    QStringListModel lines(QStringList{"own line"});
    QStringList clicked;
    QObject* clickSender = nullptr;
    {
        THistoryMenuList list;
        list.AssignList({"/c", "/b", "/a&b"});
        list.SetMenu2(&copies);
        list.SetStrList(&lines);
        list.SetOnAutoItemClick([&](QObject* sender, const QString& text) {
            clickSender = sender;
            clicked << text;
            list.AddString(text); // a handler that reorders the list it was called from
        });
        list.SetMenu(&menu);
        // The menu doubles the ampersand of "/a&b", as a single one would mark a shortcut; the
        // string list below keeps the text as it is.
        EXPECT_EQ(Captions(menu), (QStringList{"Open", "Save", "-", "1 /c", "2 /b", "3 /a&&b"}));
        // The second menu gets its separator even though it has no items of its own.
        EXPECT_EQ(Captions(copies), (QStringList{"-", "1 /c", "2 /b", "3 /a&&b"}));
        EXPECT_EQ(lines.stringList(), (QStringList{"own line", "/c", "/b", "/a&b"}));

        // Index 4 is the second entry: "Open", "Save" and the separator take 0 to 2, "1 /c" is 3
        // and "2 /b" is 4.
        menu.actions()[4]->trigger();
        EXPECT_EQ(clicked, QStringList{"/b"});
        EXPECT_EQ(clickSender, &menu) << "the sender is the attached menu";
        // The handler has added "/b" again, which moves it to the top instead of doubling it. The
        // menu is thus rebuilt while its own action is still being triggered.
        EXPECT_EQ(Captions(menu), (QStringList{"Open", "Save", "-", "1 /b", "2 /c", "3 /a&&b"}));
        EXPECT_EQ(lines.stringList(), (QStringList{"own line", "/b", "/c", "/a&b"}));

        // Index 3 is "3 /a&&b"; the report carries the entry's text with the single ampersand.
        copies.actions()[3]->trigger();
        EXPECT_EQ(clicked, (QStringList{"/b", "/a&b"}));

        // An accelerator mark in the number is skipped.
        menu.actions()[5]->setText("&2 /b");
        // After the last click the order is "/a&b", "/b", "/c", so the action at index 5 belonged
        // to "/c". That "/b" is reported shows that the caption decides, not the position.
        menu.actions()[5]->trigger();
        EXPECT_EQ(clicked.last(), "/b");
    }
    // The list's destruction takes its items away and leaves the lines.
    EXPECT_EQ(Captions(menu), (QStringList{"Open", "Save"}));
    EXPECT_TRUE(copies.actions().isEmpty());
    // The line that was there before plus the three entries.
    EXPECT_EQ(lines.stringList().size(), 4);
    // Runs deletions still pending from deleteLater() while the menus exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(HistoryMenuTest, IndexEventAndHexadecimalCaptionsBeyondFifteen) {
    QMenu menu;
    THistoryMenuList list;
    QStringList many;
    for (int i = 0; i < 17; ++i)
        many << QStringLiteral("e%1").arg(i);
    // Room for all 17 entries.
    list.SetMaxLen(20);
    list.AssignList(many);
    int index = -1;
    list.SetOnAutoItemClickIndex([&](QObject*, int i) { index = i; });
    list.SetMenu(&menu);
    const QStringList captions = Captions(menu);
    ASSERT_EQ(captions.size(), 17) << "no separator in an empty menu";
    // Captions count from 1 in hexadecimal: index 9 is the tenth entry, "A", and index 15 the
    // sixteenth, "10".
    EXPECT_EQ(captions[9], "A e9");
    EXPECT_EQ(captions[14], "F e14");
    EXPECT_EQ(captions[15], "10 e15");
    EXPECT_EQ(captions[16], "11 e16");
    menu.actions()[16]->trigger();
    // The event reports the position from 0, so caption "11" (17) gives 16.
    EXPECT_EQ(index, 16);
}

TEST_F(HistoryMenuTest, RadioMenuKeepsTheCheckedEntryAcrossRebuilds) {
    QMenu menu;
    THistoryMenuList list;
    list.SetRadioMenu(true);
    list.AssignList({"/c", "/b", "/a"});
    list.SetMenu(&menu);
    // The entry is "/b": the search ignores case. The failed search after it must not take the
    // check mark away.
    EXPECT_TRUE(list.SelectMenuItem("/B"));
    EXPECT_FALSE(list.SelectMenuItem("/zzz"));
    EXPECT_TRUE(menu.actions()[1]->isChecked());
    // The new entry goes on top and pushes "/b" from index 1 to 2; the check mark has to follow
    // the entry, not the position.
    list.AddString("/new");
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
