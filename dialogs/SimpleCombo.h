#pragma once
// A combo box shown in the simple style: a plain edit field with its frame,
// no arrow and no list button (an empty history or a directory field that
// offers no list). The history fields and the directory dialog's field both
// draw themselves so.
#include <QStyleOptionFrame>

class QComboBox;

// The frame of the edit field that fills the whole box.
QStyleOptionFrame SimpleComboFrame(const QComboBox& Box);
// Puts the box's line edit inside that frame.
void PlaceSimpleComboEdit(QComboBox& Box);
// Paints the frame; for the box's paintEvent.
void PaintSimpleCombo(QComboBox& Box);
