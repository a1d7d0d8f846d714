#pragma once
// THistoryCombo is an editable combo box whose drop-down list is a history
// (settings/HistoryList.h); it adds its text to the history when it loses
// focus and keeps the history in the settings file across runs.
#include "settings/HistoryList.h"

#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QStyleOptionFrame>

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
