#pragma once
// Accessible names for the pieces of compound controls, which a screen
// reader reads as controls of their own.
class QWidget;

// Every combo box below Form (Form included) lends its accessible name to
// its edit field and to its drop-down list, which would go unnamed
// otherwise. Call it once the names are set (and translated).
void LendComboBoxNames(QWidget* Form);
