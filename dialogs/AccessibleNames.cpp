/*
 * Copies each combo box's accessible name to its line edit and its view, leaving unnamed boxes
 * alone.
 */
#include "dialogs/AccessibleNames.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

void LendComboBoxNames(QWidget* Form) {
    QList<QComboBox*> boxes = Form->findChildren<QComboBox*>();
    // findChildren leaves out the form itself.
    if (auto* self = qobject_cast<QComboBox*>(Form))
        boxes.prepend(self);
    for (QComboBox* box : boxes) {
        const QString name = box->accessibleName();
        if (name.isEmpty())
            continue;
        // Only an editable box has a line edit.
        if (QLineEdit* edit = box->lineEdit())
            edit->setAccessibleName(name);
        box->view()->setAccessibleName(name);
    }
}
