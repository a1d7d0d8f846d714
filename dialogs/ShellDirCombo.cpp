#include "dialogs/ShellDirCombo.h"

#include <QLineEdit>
#include <QPainter>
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

QStyleOptionFrame TShellDirComboBox::SimpleFrameOption() const {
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

void TShellDirComboBox::PlaceSimpleEditField() {
    if (FStyle != csSimple || !lineEdit())
        return;
    const QStyleOptionFrame opt = SimpleFrameOption();
    QRect inner = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this);
    if (!inner.isValid())
        inner = rect().adjusted(opt.lineWidth, opt.lineWidth, -opt.lineWidth, -opt.lineWidth);
    lineEdit()->setGeometry(inner);
}

void TShellDirComboBox::paintEvent(QPaintEvent* event) {
    if (FStyle == csDropDown) {
        QComboBox::paintEvent(event);
        return;
    }
    // The frame of an edit field only; without the arrow nobody looks for a list.
    QPainter painter(this);
    const QStyleOptionFrame opt = SimpleFrameOption();
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &painter, this);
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
