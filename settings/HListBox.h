#pragma once
// Input histories.
//
// THistoryList keeps texts most recent first (entry 0), at most MaxLen of
// them, without duplicates that differ only in letter case. It can mirror its
// entries into a menu (numbered items "1 text", "2 text", ... with hexadecimal
// numbers), copy those items into a second menu, append them to an outside
// string list, and store itself in an INI section as History0, History1, ...
//
// THistoryCombo is an editable combo box whose drop-down list is such a
// history; it adds its text to the history when it loses focus and keeps the
// history in the settings file across runs.
#include <QActionGroup>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QStringListModel>
#include <QStyleOptionFrame>

#include <functional>
#include <vector>

// Called when a mirrored menu item is clicked. `sender` is the attached menu
// (not the clicked item).
using TListMenuEvent = std::function<void(QObject* sender, const QString& menuText)>;
using TListMenuEventIndex = std::function<void(QObject* sender, int index)>;

// Text comparison of the histories: ignores letter case.
bool HistorySameText(const QString& a, const QString& b);

class THistoryList {
public:
    static constexpr int DefaultMaxLen = 15;
    static constexpr int MaxMaxLen = 100;

    THistoryList();
    // Removes the mirrored menu items; lines appended to StrList stay there.
    virtual ~THistoryList();
    THistoryList(const THistoryList&) = delete;
    THistoryList& operator=(const THistoryList&) = delete;

    int Count() const { return static_cast<int>(m_entries.size()); }
    QString Strings(int index) const;
    QObject* Objects(int index) const;
    QStringList Items() const;
    // First entry equal to `s` without regard to case, or -1.
    int IndexOf(const QString& s) const;

    // Puts `s` at the top, replacing an entry that differs only in case (the
    // new spelling wins) and dropping the oldest entry beyond MaxLen. An empty
    // text changes nothing.
    void AddString(const QString& s);
    void AddStringObject(const QString& s, QObject* object);
    void RemString(const QString& s);
    // Removes the mirrored menu items and list lines, then every entry.
    void ClearAll();
    // Checks the menu item of the entry equal to `s`; false when there is none.
    bool SelectMenuItem(const QString& s);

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

    QMenu* Menu() const { return m_menu; }
    // Entries are mirrored after the items the menu holds now (after a
    // separator when it holds any). The menu is not owned.
    void SetMenu(QMenu* menu);
    QMenu* Menu2() const { return m_menu2; }
    // Receives copies of the mirrored items (its own items are replaced).
    void SetMenu2(QMenu* menu) { m_menu2 = menu; }
    QStringListModel* StrList() const { return m_list; }
    // Entries are appended after the lines the list holds now. Not owned.
    void SetStrList(QStringListModel* list);
    bool RadioMenu() const { return m_radioMenu; }
    void SetRadioMenu(bool value) { m_radioMenu = value; }
    const TListMenuEvent& OnAutoItemClick() const { return m_onAutoItemClick; }
    void SetOnAutoItemClick(TListMenuEvent handler) { m_onAutoItemClick = std::move(handler); }
    const TListMenuEventIndex& OnAutoItemClickIndex() const { return m_onAutoItemClickIndex; }
    void SetOnAutoItemClickIndex(TListMenuEventIndex handler) {
        m_onAutoItemClickIndex = std::move(handler);
    }
    int SeparatorCount() const { return m_separatorCount; }

    // Click handler of every mirrored item (`sender` is the clicked item):
    // checks it and reports the entry whose number its caption begins with.
    virtual void MenuItemClick(QAction* sender);

private:
    struct Entry {
        QString text;
        QPointer<QObject> object;
    };

    void Insert(const QString& s, QObject* object);
    void RemoveMenuItems();
    void BuildMenu();
    void RemoveListItems();
    void AppendListItems();
    // Brings menu and list in step after the entries changed wholesale.
    void RefreshMirrors();
    QAction* NewMenuItem(int index);
    void ConnectClick(QAction* item);

    std::vector<Entry> m_entries;
    QPointer<QMenu> m_menu;
    QPointer<QMenu> m_menu2;
    QPointer<QStringListModel> m_list;
    QPointer<QActionGroup> m_radioGroup;
    int m_separatorCount = 0;
    int m_listSizeBefore = 0;
    int m_menuSizeBefore = 0;
    TListMenuEvent m_onAutoItemClick;
    TListMenuEventIndex m_onAutoItemClickIndex;
    bool m_radioMenu = false;
    QString m_checkedItem;
    int m_maxLen = DefaultMaxLen;
};

class THistoryCombo : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(bool AutoUpdate READ AutoUpdate WRITE SetAutoUpdate)
    Q_PROPERTY(int MaxItems READ MaxItems WRITE SetMaxItems)
    Q_PROPERTY(QString IniFileName READ IniFileName WRITE SetIniFileName)
    Q_PROPERTY(QString IniSection READ IniSection WRITE SetIniSection)
    Q_PROPERTY(bool EraseSection READ EraseSection WRITE SetEraseSection)

public:
    explicit THistoryCombo(QWidget* parent = nullptr);
    // Writes the history section when IniFileName and IniSection are both set.
    ~THistoryCombo() override;

    // Remembers file and section (also when the file is missing, so that the
    // destructor writes the section on a first run) and loads the history
    // when the file exists.
    void LoadFromIni(const QString& iniName, const QString& iniSection);
    // To be called once the properties are set (after a form's setupUi):
    // loads the history when file and section are both known.
    void Loaded();
    void AssignList(const QStringList& list);
    void AddItem(const QString& s);
    void AddItemObject(const QString& s, QObject* object);
    void DeleteItem(const QString& s);
    // Index of the first entry that begins with `text`, ignoring case; an
    // empty text matches entry 0 of a non-empty history; -1 for none.
    int FindItem(const QString& text) const;
    // Copies the entries into the drop-down list, keeping the edit text, and
    // offers the list only when there are entries and ReadOnly is not set.
    void UpdateList();

    THistoryList& HistoryList() { return m_historyList; }
    const THistoryList& HistoryList() const { return m_historyList; }
    bool Modified() const { return m_modified; }
    void SetModified(bool value) { m_modified = value; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value);
    // Whether the drop-down list is offered (false in the simple style).
    bool DropDownOffered() const { return !m_simple; }

    bool AutoUpdate() const { return m_autoUpdate; }
    void SetAutoUpdate(bool value) { m_autoUpdate = value; }
    int MaxItems() const { return m_historyList.MaxLen(); }
    // Sets HistoryList().MaxLen (with its range rule); the drop-down list is
    // refreshed by the next UpdateList.
    void SetMaxItems(int value) { m_historyList.SetMaxLen(value); }
    const QString& IniFileName() const { return m_iniFileName; }
    void SetIniFileName(const QString& value) { m_iniFileName = value; }
    const QString& IniSection() const { return m_iniSection; }
    void SetIniSection(const QString& value) { m_iniSection = value; }
    bool EraseSection() const { return m_eraseSection; }
    void SetEraseSection(bool value) { m_eraseSection = value; }

    void showPopup() override;

signals:
    // The control's own enter and exit events; they run before the history
    // reacts to the focus change.
    void entered();
    void exited();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    virtual void DoEnter();
    virtual void DoExit();

private:
    void SetSimpleStyle(bool simple);
    QStyleOptionFrame SimpleFrameOption() const;
    void PlaceSimpleEditField();

    QString m_saveText;
    bool m_readOnly = false;
    bool m_modified = false;
    bool m_autoUpdate = true;
    QString m_iniFileName;
    QString m_iniSection;
    THistoryList m_historyList;
    bool m_eraseSection = false;
    bool m_simple = false;
    // Between an entry and the matching exit; window switches and popups in
    // between are neither.
    bool m_inside = false;
};
