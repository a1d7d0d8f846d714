/*
 * Holds recent texts in memory, the latest added on top, and keeps two outside views in step:
 * items a subclass mirrors and lines appended to a string list. Adding, removing, assigning and
 * loading share one order: RemoveMirroredItems while the old entries still stand, then the change,
 * then RefreshMirrors to rebuild both views. Saving and loading each go through a TIniFile that
 * lives for that one call.
 */
#include "settings/HistoryList.h"

#include "settings/IniFile.h"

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
    // toInt alone would also take a sign, as in "History+5", and isDigit alone would accept digits
    // of other scripts.
    for (qsizetype i = kKeyPrefix.size(); i < key.size(); ++i)
        if (!key[i].isDigit() || key[i].unicode() > 127)
            return -1;
    bool ok = false;
    const int number = key.mid(kKeyPrefix.size()).toInt(&ok);
    // A number too large for int gives -1 as well. As -1 is below any count of written keys, even
    // 0, SaveToIni leaves such keys in place.
    return ok ? number : -1;
}

} // namespace

bool HistorySameText(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

THistoryList::THistoryList() = default;

THistoryList::~THistoryList() = default;

QString THistoryList::Strings(int index) const {
    if (index < 0 || index >= Count())
        return {};
    return m_entries[static_cast<size_t>(index)];
}

QStringList THistoryList::Items() const {
    QStringList items;
    items.reserve(Count());
    for (const QString& e : m_entries)
        items.append(e);
    return items;
}

int THistoryList::IndexOf(const QString& s) const {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (HistorySameText(m_entries[i], s))
            return static_cast<int>(i);
    }
    return -1;
}

void THistoryList::AddString(const QString& s) {
    if (s.isEmpty())
        return;
    const int found = IndexOf(s);
    RemoveMirroredItems();
    if (found >= 0)
        m_entries.erase(m_entries.begin() + found);
    m_entries.insert(m_entries.begin(), s);
    // One removal is enough, since the list held at most m_maxLen entries before: a full list of
    // 15 grows to 16 with a new text, but stays at 15 when an old spelling was taken out first.
    if (Count() > m_maxLen)
        m_entries.pop_back();
    RefreshMirrors();
}

void THistoryList::RemString(const QString& s) {
    const int found = IndexOf(s);
    RemoveMirroredItems();
    if (found >= 0)
        m_entries.erase(m_entries.begin() + found);
    RefreshMirrors();
}

void THistoryList::ClearAll() {
    RemoveMirroredItems();
    RemoveListItems();
    m_entries.clear();
}

void THistoryList::SetMaxLen(int value) {
    if (value < 1 || value > MaxMaxLen)
        return;
    m_maxLen = value;
    if (Count() <= value)
        return;
    RemoveMirroredItems();
    m_entries.resize(static_cast<size_t>(value));
    RefreshMirrors();
}

void THistoryList::AssignList(const QStringList& list) {
    RemoveMirroredItems();
    m_entries.clear();
    for (qsizetype i = 0; i < list.size() && i < m_maxLen; ++i)
        m_entries.push_back(list[i]);
    RefreshMirrors();
}

void THistoryList::RefreshMirrors() {
    // Mirrored items are already gone: they must go before the entries
    // change, because removing them reads the entries by position.
    BuildMirroredItems();
    RemoveListItems();
    AppendListItems();
}

void THistoryList::SetStrList(QStringListModel* list) {
    // Must run before m_list and m_listSizeBefore change, as both tell which lines to take out of
    // the old list.
    if (m_list)
        RemoveListItems();
    m_list = list;
    m_listSizeBefore = list ? list->rowCount() : 0;
    AppendListItems();
}

void THistoryList::RemoveListItems() {
    if (!m_list)
        return;
    // Every row from m_listSizeBefore on counts as a history line: with 3 lines at first and 5
    // entries appended, rows 3 to 7 go.
    const int extra = m_list->rowCount() - m_listSizeBefore;
    if (extra > 0)
        m_list->removeRows(m_listSizeBefore, extra);
}

void THistoryList::AppendListItems() {
    if (!m_list || m_entries.empty())
        return;
    const int at = m_list->rowCount();
    m_list->insertRows(at, Count());
    for (int i = 0; i < Count(); ++i)
        m_list->setData(m_list->index(at + i), Strings(i));
}

bool THistoryList::SaveToIni(const QString& iniName, const QString& iniSection, bool erase) {
    TIniFile ini(iniName);
    if (erase)
        ini.EraseSection(iniSection);
    int key = 0;
    for (QString& e : m_entries) {
        if (e == kBlank)
            e = kBlankStored;
        // The number advances only after an accepted write, so "a", "b\nc", "d" become History0=a
        // and History1=d. After the loop, key is the count written.
        if (ini.WriteString(iniSection, HistoryKey(key), e))
            ++key;
    }
    // Keys a longer list left behind would come back as entries of this one.
    for (const QString& name : ini.ReadSection(iniSection))
        if (HistoryKeyNumber(name) >= key)
            ini.DeleteKey(iniSection, name);
    // After a failure the changes stay pending, so the destructor of ini tries once more, but the
    // result returned is that of this call.
    return ini.UpdateFile();
}

void THistoryList::LoadFromIni(const QString& iniName, const QString& iniSection) {
    const TIniFile ini(iniName);
    RemoveMirroredItems();
    m_entries.clear();
    // Tries every number instead of stopping at a gap: History0 and History2 alone load as entries
    // 0 and 1.
    for (int i = 0; i < m_maxLen; ++i) {
        QString value = ini.ReadString(iniSection, HistoryKey(i), QString());
        if (value == kBlankStored)
            value = kBlank;
        if (!value.isEmpty())
            m_entries.push_back(value);
    }
    RefreshMirrors();
}
