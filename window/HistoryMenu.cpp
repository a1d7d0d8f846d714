/*
 * Shows the entries of a history as items at the end of a menu and, if set, copies them into a
 * second one. The first menu is laid out as its own items (m_menuSizeBefore), a separator if there
 * are any (m_separatorCount), then one item per entry, and positions are computed from these two
 * counts. RemoveMirroredItems has to run before BuildMirroredItems, which only appends to the
 * first menu; between them m_checkedItem carries the checked entry's text. Clicks in both menus
 * end in MenuItemClick.
 */
#include "window/HistoryMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace {

// Removes an item from its menu at once; the object itself goes later, since
// the item may be the one whose click is being handled right now.
void DiscardMenuItem(QMenu* menu, QAction* item) {
    menu->removeAction(item);
    // The click connection holds a plain pointer to the list, so it is cut now and not when the
    // deferred deletion comes.
    item->disconnect();
    item->deleteLater();
}

} // namespace

THistoryMenuList::~THistoryMenuList() {
    // Has to happen here: once this destructor is done, a virtual call from the base no longer
    // reaches this class's version.
    RemoveMirroredItems();
}

bool THistoryMenuList::SelectMenuItem(const QString& s) {
    const int found = IndexOf(s);
    if (found < 0)
        return false;
    if (m_menu) {
        const QList<QAction*> items = m_menu->actions();
        // With 3 own items and a separator, entry 2 is at 3 + 1 + 2 = 6. The result is true for a
        // known entry even when no menu is attached.
        const int pos = m_menuSizeBefore + m_separatorCount + found;
        if (pos < items.size()) {
            items[pos]->setCheckable(true);
            items[pos]->setChecked(true);
        }
    }
    return true;
}

void THistoryMenuList::SetMenu(QMenu* menu) {
    // Comes first, since the removal still needs the old menu and its old item count.
    if (m_menu)
        RemoveMirroredItems();
    m_menu = menu;
    m_separatorCount = 0;
    m_menuSizeBefore = menu ? static_cast<int>(menu->actions().size()) : 0;
    BuildMirroredItems();
}

void THistoryMenuList::RemoveMirroredItems() {
    m_checkedItem.clear();
    if (m_menu) {
        QList<QAction*> items = m_menu->actions();
        while (items.size() > m_menuSizeBefore) {
            QAction* last = items.takeLast();
            if (last->isChecked()) {
                // Counted after takeLast: of 8 items with 3 own ones and a separator, the last
                // gives 7 - 3 - 1 = 3, the fourth entry; the separator gives -1. The text found is
                // right only while the list still has the order the items were built from.
                const int index =
                    static_cast<int>(items.size()) - m_menuSizeBefore - m_separatorCount;
                if (index >= 0 && index < Count())
                    m_checkedItem = Strings(index);
            }
            DiscardMenuItem(m_menu, last);
        }
    }
    if (m_radioGroup)
        m_radioGroup->deleteLater();
    m_radioGroup = nullptr;
    if (m_menu2) {
        for (QAction* item : m_menu2->actions())
            DiscardMenuItem(m_menu2, item);
    }
}

void THistoryMenuList::ConnectClick(QAction* item) {
    QObject::connect(item, &QAction::triggered, item, [this, item] { MenuItemClick(item); });
}

QAction* THistoryMenuList::NewMenuItem(int index) {
    // Index 9 becomes "A" and index 15 becomes "10"; MenuItemClick reads the number back in base
    // 16 up to the first space.
    const QString number = QString::number(index + 1, 16).toUpper();
    QString text = Strings(index);
    // A "&" of the entry is shown as itself, not as an accelerator mark.
    text.replace(u'&', QStringLiteral("&&"));
    auto* item = new QAction(number + u' ' + text, m_menu);
    item->setEnabled(true);
    if (m_radioMenu) {
        item->setCheckable(true);
        item->setChecked(Strings(index) == m_checkedItem);
        item->setActionGroup(m_radioGroup);
    }
    ConnectClick(item);
    return item;
}

void THistoryMenuList::BuildMirroredItems() {
    if (!m_menu)
        return;
    if (m_menuSizeBefore > 0) {
        m_menu->addSeparator();
        m_separatorCount = 1;
    }
    if (m_radioMenu) {
        m_radioGroup = new QActionGroup(m_menu);
        m_radioGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    }
    for (int i = 0; i < Count(); ++i)
        m_menu->addAction(NewMenuItem(i));
    if (!m_menu2)
        return;
    for (QAction* item : m_menu2->actions())
        DiscardMenuItem(m_menu2, item);
    const QList<QAction*> items = m_menu->actions();
    // Starts at the separator, so the second menu gets that too. The copies take over the check
    // mark but do not join the radio group.
    for (qsizetype i = m_menuSizeBefore; i < items.size(); ++i) {
        const QAction* source = items[i];
        auto* copy = new QAction(m_menu2);
        copy->setSeparator(source->isSeparator());
        copy->setText(source->text());
        copy->setShortcut(source->shortcut());
        copy->setCheckable(source->isCheckable());
        copy->setChecked(source->isChecked());
        copy->setEnabled(source->isEnabled());
        copy->setVisible(source->isVisible());
        copy->setStatusTip(source->statusTip());
        copy->setToolTip(source->toolTip());
        if (!source->isSeparator())
            ConnectClick(copy);
        m_menu2->addAction(copy);
    }
}

void THistoryMenuList::MenuItemClick(QAction* sender) {
    if (!sender)
        return;
    // A click toggles a checkable item outside an exclusive group, so one already checked would
    // lose its mark without this.
    sender->setCheckable(true);
    sender->setChecked(true);
    QString number = sender->text().section(u' ', 0, 0);
    // An accelerator mark within the number, as in "&1", would make toInt fail.
    const qsizetype amp = number.indexOf(u'&');
    if (amp >= 0)
        number.remove(amp, 1);
    bool ok = false;
    const int n = number.toInt(&ok, 16);
    // An item left over from an older state of the list may name an entry
    // that no longer exists.
    if (!ok || n <= 0 || n > Count())
        return;
    QObject* menu = m_menu;
    // The index handler is called only when no text handler is set.
    if (m_onAutoItemClick)
        m_onAutoItemClick(menu, Strings(n - 1));
    else if (m_onAutoItemClickIndex)
        m_onAutoItemClickIndex(menu, n - 1);
}
