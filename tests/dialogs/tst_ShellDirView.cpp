// The directory dialog's view over a sort/filter proxy: after the model
// below the proxy changes its layout, the rows the accessibility tree reads
// are those of the new layout, before any event has run.
#include "dialogs/ShellDirView.h"

#include <QAccessible>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTest>

namespace {

// The names of the tree's rows as the accessibility tree reads them.
QStringList RowNames(QTreeView& View) {
    QStringList names;
    QAccessibleTableInterface* table =
        QAccessible::queryAccessibleInterface(&View)->tableInterface();
    for (int r = 0; r < table->rowCount(); ++r)
        names << table->cellAt(r, 0)->text(QAccessible::Name);
    return names;
}

} // namespace

class tst_ShellDirView : public QObject {
    Q_OBJECT

private slots:
    void rowsFollowALayoutChangeAtOnce();
};

void tst_ShellDirView::rowsFollowALayoutChangeAtOnce() {
    // Two levels, the lower one unfolded: the proxy keeps its mappings per
    // folder, and both levels' mappings go with a layout change.
    QStandardItemModel source;
    for (const char* name : {"c", "a", "b"}) {
        auto* item = new QStandardItem(QString::fromLatin1(name));
        for (const char* child : {"z", "y"})
            item->appendRow(new QStandardItem(QString::fromLatin1(name) + QLatin1String(child)));
        source.appendRow(item);
    }
    QSortFilterProxyModel proxy; // keeps the source's order
    proxy.setSourceModel(&source);
    TShellDirView view;
    view.setModel(&proxy);
    view.expand(proxy.index(0, 0));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(RowNames(view), QStringList({"c", "cz", "cy", "a", "b"}));

    // The proxy drops every index it has handed out and makes new ones;
    // rows kept from before would point into what it has freed.
    source.sort(0);
    QCOMPARE(RowNames(view), QStringList({"a", "b", "c", "cy", "cz"}));
}

QTEST_MAIN(tst_ShellDirView)
#include "tst_ShellDirView.moc"
