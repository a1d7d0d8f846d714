/*
 * Keeps a list of recent texts in step with its mirrors in menus and a string list, and gives a
 * combo box its drop-down entries from it. Mirrored items are known by position alone: whatever
 * lies past the size a menu or list had when it was attached belongs to the history. The methods
 * that add, remove or replace entries therefore take the menu items away first, change the entries
 * next and rebuild the mirrors last. The combo box owns such a history, refills its own list
 * through UpdateList after each change it makes, and feeds its text in when the focus leaves.
 */
#include "settings/HListBox.h"

#include "settings/IniFile.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCompleter>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

const QString kKeyPrefix = QStringLiteral("History");
const QString kBlank = QStringLiteral(" ");
// A lone blank would lose itself to the trimming of INI values.
const QString kBlankStored = QStringLiteral("?");

QString HistoryKey(int index) {
    return kKeyPrefix + QString::number(index);
}

// The number of a key "History<n>" (any letter case, as keys match), or -1
// for any other key.
int HistoryKeyNumber(const QString& key) {
    if (!key.startsWith(kKeyPrefix, Qt::CaseInsensitive) || key.size() == kKeyPrefix.size())
        return -1;
    // QChar::isDigit accepts digits of other scripts too, hence the limit to ASCII. Checking each
    // character also turns away signs, which toInt would take, as in "History+1".
    for (qsizetype i = kKeyPrefix.size(); i < key.size(); ++i)
        if (!key[i].isDigit() || key[i].unicode() > 127)
            return -1;
    // A number too large for int makes toInt fail, and the key then counts as none of the
    // history's.
    bool ok = false;
    const int number = key.mid(kKeyPrefix.size()).toInt(&ok);
    return ok ? number : -1;
}

// Removes an item from its menu at once; the object itself goes later, since
// the item may be the one whose click is being handled right now.
void DiscardMenuItem(QMenu* menu, QAction* item) {
    menu->removeAction(item);
    // Until its deletion the item still exists; cut off from its receivers, it can no longer
    // report a click.
    item->disconnect();
    item->deleteLater();
}

} // namespace

bool HistorySameText(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// ---- THistoryList ----------------------------------------------------------

THistoryList::THistoryList() = default;

// The menus are not owned and may outlive this list, while the click handlers of the items hold a
// pointer to it. The items must go with it.
THistoryList::~THistoryList() {
    RemoveMenuItems();
}

QString THistoryList::Strings(int index) const {
    if (index < 0 || index >= Count())
        return {};
    return m_entries[static_cast<size_t>(index)].text;
}

// Null also when the object has been destroyed since, as the entry holds it by QPointer.
QObject* THistoryList::Objects(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return m_entries[static_cast<size_t>(index)].object;
}

QStringList THistoryList::Items() const {
    QStringList items;
    items.reserve(Count());
    for (const Entry& e : m_entries)
        items.append(e.text);
    return items;
}

int THistoryList::IndexOf(const QString& s) const {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (HistorySameText(m_entries[i].text, s))
            return static_cast<int>(i);
    }
    return -1;
}

// Moves a known text to the top rather than doubling it: with a, b, c, inserting "B" finds index
// 1, erases it and leaves B, a, c. The object given now replaces the one stored with the old
// entry.
void THistoryList::Insert(const QString& s, QObject* object) {
    if (s.isEmpty())
        return;
    const int found = IndexOf(s);
    RemoveMenuItems();
    if (found >= 0)
        m_entries.erase(m_entries.begin() + found);
    m_entries.insert(m_entries.begin(), Entry{s, object});
    // The list was within the limit before and grew by one at most, so one removal is enough. As
    // the limit is at least 1, the new entry itself is never the one dropped.
    if (Count() > m_maxLen)
        m_entries.pop_back();
    BuildMenu();
    RemoveListItems();
    AppendListItems();
}

void THistoryList::AddString(const QString& s) {
    Insert(s, nullptr);
}

void THistoryList::AddStringObject(const QString& s, QObject* object) {
    Insert(s, object);
}

void THistoryList::RemString(const QString& s) {
    const int found = IndexOf(s);
    RemoveMenuItems();
    if (found >= 0)
        m_entries.erase(m_entries.begin() + found);
    BuildMenu();
    RemoveListItems();
    AppendListItems();
}

// The separator goes along with the items, and nothing is built again until the next change.
void THistoryList::ClearAll() {
    RemoveMenuItems();
    RemoveListItems();
    m_entries.clear();
}

bool THistoryList::SelectMenuItem(const QString& s) {
    const int found = IndexOf(s);
    if (found < 0)
        return false;
    if (m_menu) {
        const QList<QAction*> items = m_menu->actions();
        // Skips the menu's own items and the separator: with 2 own items and a separator, entry 1
        // is at position 2 + 1 + 1 = 4. The result tells whether the entry exists, even when no
        // menu is attached.
        const int pos = m_menuSizeBefore + m_separatorCount + found;
        if (pos < items.size()) {
            items[pos]->setCheckable(true);
            items[pos]->setChecked(true);
        }
    }
    return true;
}

void THistoryList::SetMaxLen(int value) {
    if (value < 1 || value > MaxMaxLen)
        return;
    m_maxLen = value;
    // When all entries still fit, the mirrors are right already and need no rebuild.
    if (Count() <= value)
        return;
    RemoveMenuItems();
    m_entries.resize(static_cast<size_t>(value));
    RefreshMirrors();
}

// Objects stored with the former entries are dropped, as the new ones carry none.
void THistoryList::AssignList(const QStringList& list) {
    RemoveMenuItems();
    m_entries.clear();
    for (qsizetype i = 0; i < list.size() && i < m_maxLen; ++i)
        m_entries.push_back(Entry{list[i], nullptr});
    RefreshMirrors();
}

void THistoryList::RefreshMirrors() {
    // Menu items are already gone: they must go before the entries change,
    // because removing them reads the checked entry by position.
    BuildMenu();
    RemoveListItems();
    AppendListItems();
}

// The old menu is cleaned while m_menuSizeBefore still describes it. The new size must be taken
// before BuildMenu adds to the menu, or mirrored items would count as the menu's own. Null
// detaches the history.
void THistoryList::SetMenu(QMenu* menu) {
    if (m_menu)
        RemoveMenuItems();
    m_menu = menu;
    m_separatorCount = 0;
    m_menuSizeBefore = menu ? static_cast<int>(menu->actions().size()) : 0;
    BuildMenu();
}

void THistoryList::SetStrList(QStringListModel* list) {
    if (m_list)
        RemoveListItems();
    m_list = list;
    // Counted before the entries are appended, since RemoveListItems cuts back to this row.
    m_listSizeBefore = list ? list->rowCount() : 0;
    AppendListItems();
}

// Cuts the menu back to its own items, from the end, and notes the text of a checked entry so that
// NewMenuItem can check it again in a radio menu. It needs the entries as they were when the menu
// was built: with 2 own items, a separator and 3 entries, the last item leaves 5 behind, and 5 - 2
// - 1 = 2 is its entry.
void THistoryList::RemoveMenuItems() {
    m_checkedItem.clear();
    if (m_menu) {
        QList<QAction*> items = m_menu->actions();
        while (items.size() > m_menuSizeBefore) {
            QAction* last = items.takeLast();
            if (last->isChecked()) {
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
        // The second menu has no items of its own to spare, so it is emptied completely.
        for (QAction* item : m_menu2->actions())
            DiscardMenuItem(m_menu2, item);
    }
}

// The item is also the context of the connection, which therefore ends with the item. Copies in
// the second menu are connected here too.
void THistoryList::ConnectClick(QAction* item) {
    QObject::connect(item, &QAction::triggered, item, [this, item] { MenuItemClick(item); });
}

QAction* THistoryList::NewMenuItem(int index) {
    // Counts from 1 in hexadecimal: entry 0 shows "1", entry 9 "A", entry 15 "10". MenuItemClick
    // finds the entry by reading this number back, so both must change together.
    const QString number = QString::number(index + 1, 16).toUpper();
    QString text = m_entries[static_cast<size_t>(index)].text;
    // A "&" of the entry is shown as itself, not as an accelerator mark.
    text.replace(u'&', QStringLiteral("&&"));
    auto* item = new QAction(number + u' ' + text, m_menu);
    item->setEnabled(true);
    if (m_radioMenu) {
        item->setCheckable(true);
        item->setChecked(m_entries[static_cast<size_t>(index)].text == m_checkedItem);
        item->setActionGroup(m_radioGroup);
    }
    ConnectClick(item);
    return item;
}

// Appends at the end of the menu and removes nothing there, so RemoveMenuItems must have run
// before, or the items would appear twice.
void THistoryList::BuildMenu() {
    if (!m_menu)
        return;
    if (m_menuSizeBefore > 0) {
        m_menu->addSeparator();
        // The position arithmetic in SelectMenuItem and RemoveMenuItems counts on this value.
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
    // Starts past the first menu's own items, so only the separator and the entries are copied.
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

// Every row past the size noted in SetStrList is taken for a mirrored one, so lines that others
// append later would go as well.
void THistoryList::RemoveListItems() {
    if (!m_list)
        return;
    const int extra = m_list->rowCount() - m_listSizeBefore;
    if (extra > 0)
        m_list->removeRows(m_listSizeBefore, extra);
}

void THistoryList::AppendListItems() {
    if (!m_list || m_entries.empty())
        return;
    const int at = m_list->rowCount();
    // Makes room for all entries in one step; the new rows are empty until the loop fills them.
    m_list->insertRows(at, Count());
    for (int i = 0; i < Count(); ++i)
        m_list->setData(m_list->index(at + i), Strings(i));
}

// Works from the caption: "A report" yields "A", which is 10 and so entry 9. The entry's own text
// plays no part, as the number ends at the first blank.
void THistoryList::MenuItemClick(QAction* sender) {
    if (!sender)
        return;
    sender->setCheckable(true);
    sender->setChecked(true);
    QString number = sender->text().section(u' ', 0, 0);
    // An accelerator mark within the number, as in "&1", would make the conversion fail.
    const qsizetype amp = number.indexOf(u'&');
    if (amp >= 0)
        number.remove(amp, 1);
    bool ok = false;
    const int n = number.toInt(&ok, 16);
    // An item left over from an older state of the list may name an entry
    // that no longer exists.
    if (!ok || n <= 0 || n > Count())
        return;
    // Reports the first menu even when the click came from a copy in the second.
    QObject* menu = m_menu;
    // Only one handler runs; the one taking the text goes before the one taking the index. The
    // text is passed as a copy, so it stays valid if the handler changes the history.
    if (m_onAutoItemClick)
        m_onAutoItemClick(menu, Strings(n - 1));
    else if (m_onAutoItemClickIndex)
        m_onAutoItemClickIndex(menu, n - 1);
}

bool THistoryList::SaveToIni(const QString& iniName, const QString& iniSection, bool erase) {
    TIniFile ini(iniName);
    if (erase)
        ini.EraseSection(iniSection);
    // Counts the entries written, not those visited: if the second of three is refused, the third
    // becomes History1.
    int key = 0;
    for (Entry& e : m_entries) {
        if (e.text == kBlank)
            e.text = kBlankStored;
        if (ini.WriteString(iniSection, HistoryKey(key), e.text))
            ++key;
    }
    // Keys a longer list left behind would come back as entries of this one.
    for (const QString& name : ini.ReadSection(iniSection))
        if (HistoryKeyNumber(name) >= key)
            ini.DeleteKey(iniSection, name);
    return ini.UpdateFile();
}

void THistoryList::LoadFromIni(const QString& iniName, const QString& iniSection) {
    const TIniFile ini(iniName);
    RemoveMenuItems();
    m_entries.clear();
    // The limit applies to key numbers, not to entries found: with 15, History0 to History14 are
    // read, and gaps are not made up for by later keys. MaxLen should thus be set before loading.
    for (int i = 0; i < m_maxLen; ++i) {
        QString value = ini.ReadString(iniSection, HistoryKey(i), QString());
        if (value == kBlankStored)
            value = kBlank;
        if (!value.isEmpty())
            m_entries.push_back(Entry{value, nullptr});
    }
    RefreshMirrors();
}

// ---- THistoryCombo ---------------------------------------------------------

THistoryCombo::THistoryCombo(QWidget* parent) : QComboBox(parent) {
    // Comes first because a combo box has a completer only once it is editable.
    setEditable(true);
    // The history decides what the list holds; Enter must not add items.
    setInsertPolicy(QComboBox::NoInsert);
    // File names differ in letter case on this system: completion must not
    // turn a typed "/Data" into a listed "/data" when the field is left.
    if (QCompleter* c = completer())
        c->setCaseSensitivity(Qt::CaseSensitive);
    UpdateList();
}

THistoryCombo::~THistoryCombo() {
    if (!m_iniFileName.isEmpty() && !m_iniSection.isEmpty())
        m_historyList.SaveToIni(m_iniFileName, m_iniSection, m_eraseSection);
}

void THistoryCombo::LoadFromIni(const QString& iniName, const QString& iniSection) {
    m_iniFileName = iniName;
    m_iniSection = iniSection;
    if (QFileInfo::exists(iniName) && !iniSection.isEmpty()) {
        m_historyList.LoadFromIni(iniName, iniSection);
        UpdateList();
    }
}

// Unlike LoadFromIni, this does not ask whether the file exists, so the present entries are
// replaced in any case.
void THistoryCombo::Loaded() {
    if (!m_iniFileName.isEmpty() && !m_iniSection.isEmpty()) {
        m_historyList.LoadFromIni(m_iniFileName, m_iniSection);
        UpdateList();
    }
}

void THistoryCombo::AssignList(const QStringList& list) {
    m_historyList.AssignList(list);
    UpdateList();
}

void THistoryCombo::AddItem(const QString& s) {
    m_historyList.AddString(s);
    UpdateList();
}

void THistoryCombo::AddItemObject(const QString& s, QObject* object) {
    m_historyList.AddStringObject(s, object);
    UpdateList();
}

void THistoryCombo::DeleteItem(const QString& s) {
    m_historyList.RemString(s);
    UpdateList();
}

int THistoryCombo::FindItem(const QString& text) const {
    for (int i = 0; i < m_historyList.Count(); ++i) {
        if (m_historyList.Strings(i).startsWith(text, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

// Refilling disturbs the edit text: clear() empties it, and the first item added to an empty list
// becomes current. Hence the text is saved first, the selection is taken back, and the text is
// restored last, since setCurrentIndex(-1) would wipe it again.
void THistoryCombo::UpdateList() {
    const QString text = currentText();
    {
        const QSignalBlocker blocker(this);
        clear();
        addItems(m_historyList.Items());
        setCurrentIndex(-1);
        // The text is back as it was: no change to report.
        setEditText(text);
    }
    SetSimpleStyle(m_historyList.Count() == 0 || m_readOnly);
}

void THistoryCombo::SetSimpleStyle(bool simple) {
    if (simple == m_simple) {
        PlaceSimpleEditField(); // the list refresh may have laid the field out anew
        return;
    }
    // Set before the layout calls below, as PlaceSimpleEditField goes by it.
    m_simple = simple;
    if (simple)
        hidePopup();
    // Without a list there is nothing to drop down: the field then looks and
    // behaves like a plain edit field, with no arrow button.
    if (!simple && lineEdit()) {
        // Let the combo box lay its edit field out again beside the arrow.
        QResizeEvent relayout(size(), size());
        // The size has not changed, so resize() would send no event; the base class is called
        // directly to make it lay out the field.
        QComboBox::resizeEvent(&relayout);
    }
    PlaceSimpleEditField();
    update();
}

// Used for both painting and placing, so that the edit field fits the frame drawn around it.
QStyleOptionFrame THistoryCombo::SimpleFrameOption() const {
    QStyleOptionFrame opt;
    opt.initFrom(this);
    opt.rect = rect();
    opt.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, this);
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    if (hasFocus())
        opt.state |= QStyle::State_HasFocus;
    return opt;
}

void THistoryCombo::PlaceSimpleEditField() {
    if (!m_simple || !lineEdit())
        return;
    const QStyleOptionFrame opt = SimpleFrameOption();
    QRect inner = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this);
    // For a style that gives no usable rectangle, the frame width is taken off each side: 100 by
    // 24 with a frame of 2 leaves 96 by 20.
    if (!inner.isValid())
        inner = rect().adjusted(opt.lineWidth, opt.lineWidth, -opt.lineWidth, -opt.lineWidth);
    lineEdit()->setGeometry(inner);
}

void THistoryCombo::paintEvent(QPaintEvent* event) {
    if (!m_simple) {
        QComboBox::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QStyleOptionFrame opt = SimpleFrameOption();
    // Only the panel is drawn here; the text is painted by the line edit, a child widget of its
    // own.
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &painter, this);
}

void THistoryCombo::resizeEvent(QResizeEvent* event) {
    // The base class places the edit field beside the arrow, so the simple placement has to come
    // after it. The same order holds in changeEvent and showEvent.
    QComboBox::resizeEvent(event);
    PlaceSimpleEditField();
}

void THistoryCombo::changeEvent(QEvent* event) {
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        PlaceSimpleEditField();
}

void THistoryCombo::showEvent(QShowEvent* event) {
    QComboBox::showEvent(event);
    PlaceSimpleEditField();
}

void THistoryCombo::SetReadOnly(bool value) {
    if (value == m_readOnly)
        return;
    m_readOnly = value;
    // Read-only takes effect through the simple style, which UpdateList chooses.
    UpdateList();
}

void THistoryCombo::showPopup() {
    // Keys can open the list as well as the arrow, so leaving the arrow unpainted would not be
    // enough.
    if (!m_simple)
        QComboBox::showPopup();
}

// Focus moving into a popup (the drop-down list among them) or to another
// window is no exit from the field: the user comes back to it without having
// left it, and coming back is no new entry.
static bool LeavesField(const QFocusEvent* event) {
    return event->reason() != Qt::PopupFocusReason &&
           event->reason() != Qt::ActiveWindowFocusReason &&
           QApplication::activePopupWidget() == nullptr;
}

void THistoryCombo::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    // Coming back from a popup or another window finds m_inside still set, so DoEnter does not run
    // a second time.
    if (!m_inside) {
        m_inside = true;
        DoEnter();
    }
}

void THistoryCombo::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    if (m_inside && LeavesField(event)) {
        m_inside = false;
        DoExit();
    }
}

void THistoryCombo::DoEnter() {
    emit entered();
    // Text set by a handler of entered() counts as the starting text. While the field is marked as
    // modified, the older text is kept, so a change is measured across several visits: "a" left as
    // "b" is modified, and going back to "a" clears the mark.
    if (!m_modified)
        m_saveText = currentText();
}

void THistoryCombo::DoExit() {
    emit exited();
    // Read after the signal, so that a handler of exited() can still correct the text that is
    // compared and stored. A change of letter case alone does not count as modified.
    const QString text = currentText();
    m_modified = !HistorySameText(text, m_saveText);
    if (m_autoUpdate) {
        // An empty text is ignored by the history; a known one moves to the top in its new
        // spelling.
        m_historyList.AddString(text);
        UpdateList();
    }
}
