#include "dialogs/ShellDirCombo.h"

#include "dialogs/SimpleCombo.h"

#include <QLineEdit>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionFrame>

void TShellDirComboBox::SetStyle(TComboStyle Style) {
    if (FStyle == Style)
        return;
    FStyle = Style;
    if (FStyle == csSimple) {
        hidePopup();
    } else if (lineEdit()) {
        // Let the combo box lay its edit field out again beside the arrow.
        QResizeEvent relayout(size(), size());
        QComboBox::resizeEvent(&relayout);
    }
    PlaceSimpleEditField();
    update();
}

void TShellDirComboBox::showPopup() {
    if (FStyle == csDropDown)
        QComboBox::showPopup();
}

void TShellDirComboBox::PlaceSimpleEditField() {
    if (!(FStyle != csSimple))
        PlaceSimpleComboEdit(*this);
}

void TShellDirComboBox::paintEvent(QPaintEvent* event) {
    if (FStyle == csDropDown) {
        QComboBox::paintEvent(event);
        return;
    }
    // The frame of an edit field only; without the arrow nobody looks for a list.
    PaintSimpleCombo(*this);
}

void TShellDirComboBox::resizeEvent(QResizeEvent* event) {
    QComboBox::resizeEvent(event);
    PlaceSimpleEditField();
}

void TShellDirComboBox::changeEvent(QEvent* event) {
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        PlaceSimpleEditField();
}

void TShellDirComboBox::showEvent(QShowEvent* event) {
    QComboBox::showEvent(event);
    PlaceSimpleEditField();
}
