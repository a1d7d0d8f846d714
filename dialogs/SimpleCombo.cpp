/*
 * Makes a combo box look like a bare edit field. Placing and painting both derive the frame from
 * the box's current state, so the line edit and the drawn frame agree.
 */
#include "dialogs/SimpleCombo.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>

QStyleOptionFrame SimpleComboFrame(const QComboBox& Box) {
    QStyleOptionFrame Opt;
    Opt.initFrom(&Box);
    Opt.rect = Box.rect();
    Opt.lineWidth = Box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &Opt, &Box);
    Opt.midLineWidth = 0;
    Opt.state |= QStyle::State_Sunken;
    if (Box.hasFocus())
        Opt.state |= QStyle::State_HasFocus;
    return Opt;
}

void PlaceSimpleComboEdit(QComboBox& Box) {
    // A box that is not editable has no line edit.
    if (!Box.lineEdit())
        return;
    const QStyleOptionFrame Opt = SimpleComboFrame(Box);
    QRect Inner = Box.style()->subElementRect(QStyle::SE_LineEditContents, &Opt, &Box);
    // Without a usable rectangle from the style, the frame width is taken off each side: 100 by 30
    // with width 2 leaves 96 by 26.
    if (!Inner.isValid())
        Inner = Box.rect().adjusted(Opt.lineWidth, Opt.lineWidth, -Opt.lineWidth, -Opt.lineWidth);
    Box.lineEdit()->setGeometry(Inner);
}

void PaintSimpleCombo(QComboBox& Box) {
    QPainter Painter(&Box);
    const QStyleOptionFrame Opt = SimpleComboFrame(Box);
    Box.style()->drawPrimitive(QStyle::PE_PanelLineEdit, &Opt, &Painter, &Box);
}
