#include "dialogs/ShellDirCombo.h"

#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>

void TShellDirComboBox::SetStyle(TComboStyle Style) {
    if (FStyle == Style)
        return;
    FStyle = Style;
    if (FStyle == csSimple)
        hidePopup();
    update();
}

void TShellDirComboBox::showPopup() {
    if (FStyle == csDropDown)
        QComboBox::showPopup();
}

void TShellDirComboBox::paintEvent(QPaintEvent* event) {
    if (FStyle == csDropDown) {
        QComboBox::paintEvent(event);
        return;
    }
    // The frame and edit field only; without the arrow nobody looks for a list.
    QStylePainter painter(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.subControls = QStyle::SC_ComboBoxFrame | QStyle::SC_ComboBoxEditField;
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
}
