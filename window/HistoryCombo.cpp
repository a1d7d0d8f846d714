#include "window/HistoryCombo.h"

#include "dialogs/SimpleCombo.h"

#include <QApplication>
#include <QCompleter>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLineEdit>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>

THistoryCombo::THistoryCombo(QWidget* parent) : QComboBox(parent) {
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
    m_simple = simple;
    if (simple)
        hidePopup();
    // Without a list there is nothing to drop down: the field then looks and
    // behaves like a plain edit field, with no arrow button.
    if (!simple && lineEdit()) {
        // Let the combo box lay its edit field out again beside the arrow.
        QResizeEvent relayout(size(), size());
        QComboBox::resizeEvent(&relayout);
    }
    PlaceSimpleEditField();
    update();
}

void THistoryCombo::PlaceSimpleEditField() {
    if (!(!m_simple))
        PlaceSimpleComboEdit(*this);
}

void THistoryCombo::paintEvent(QPaintEvent* event) {
    if (!m_simple) {
        QComboBox::paintEvent(event);
        return;
    }
    PaintSimpleCombo(*this);
}

void THistoryCombo::resizeEvent(QResizeEvent* event) {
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
    UpdateList();
}

void THistoryCombo::showPopup() {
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
    if (!m_modified)
        m_saveText = currentText();
}

void THistoryCombo::DoExit() {
    emit exited();
    const QString text = currentText();
    m_modified = !HistorySameText(text, m_saveText);
    if (m_autoUpdate) {
        m_historyList.AddString(text);
        UpdateList();
    }
}
