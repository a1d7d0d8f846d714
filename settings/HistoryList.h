#pragma once
// Input histories.
//
// THistoryList keeps texts most recent first (entry 0), at most MaxLen of
// them, without duplicates that differ only in letter case. It can append its
// entries to an outside string list and store itself in an INI section as
// History0, History1, ... It needs no widget, so the command-line converter
// reads the window's histories with it; the windows' side adds the menu mirror
// (window/HistoryMenu.h) and the combo box (window/HistoryCombo.h).
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QStringListModel>

#include <vector>

// Text comparison of the histories: ignores letter case.
bool HistorySameText(const QString& a, const QString& b);

class THistoryList {
public:
    static constexpr int DefaultMaxLen = 15;
    static constexpr int MaxMaxLen = 100;

    THistoryList();
    // Lines appended to StrList stay there.
    virtual ~THistoryList();
    THistoryList(const THistoryList&) = delete;
    THistoryList& operator=(const THistoryList&) = delete;

    int Count() const { return static_cast<int>(m_entries.size()); }
    QString Strings(int index) const;
    QStringList Items() const;
    // First entry equal to `s` without regard to case, or -1.
    int IndexOf(const QString& s) const;

    // Puts `s` at the top, replacing an entry that differs only in case (the
    // new spelling wins) and dropping the oldest entry beyond MaxLen. An empty
    // text changes nothing.
    void AddString(const QString& s);
    void RemString(const QString& s);
    // Removes the mirrored items and list lines, then every entry.
    void ClearAll();

    // Writes History0.. into the section ("?" for an entry of one blank, which
    // the entry itself becomes too); Erase removes the section first. History
    // keys beyond the entries written are removed; the section's other keys
    // stay unless erased. An entry that a line-based file cannot hold (line
    // break, zero byte) is left out and the numbering closes up. True when the
    // file was written.
    bool SaveToIni(const QString& iniName, const QString& iniSection, bool erase);
    // Replaces the entries by History0..History<MaxLen-1>; missing or empty
    // keys are skipped, "?" reads as one blank.
    void LoadFromIni(const QString& iniName, const QString& iniSection);
    // The first MaxLen lines of `list`, in order and as they are.
    void AssignList(const QStringList& list);

    int MaxLen() const { return m_maxLen; }
    // Values outside 1..100 are ignored; a smaller value drops the oldest entries.
    void SetMaxLen(int value);

    QStringListModel* StrList() const { return m_list; }
    // Entries are appended after the lines the list holds now. Not owned.
    void SetStrList(QStringListModel* list);

protected:
    // A mirror of the entries (the windows' menu) takes its items away before
    // the entries change, while they still name the entries by position, and
    // rebuilds them afterwards. ClearAll takes them away only.
    virtual void RemoveMirroredItems() {}
    virtual void BuildMirroredItems() {}

private:
    void RemoveListItems();
    void AppendListItems();
    // Brings the mirrors in step after the entries changed.
    void RefreshMirrors();

    std::vector<QString> m_entries;
    QPointer<QStringListModel> m_list;
    int m_listSizeBefore = 0;
    int m_maxLen = DefaultMaxLen;
};
