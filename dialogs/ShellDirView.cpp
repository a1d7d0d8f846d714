#include "dialogs/ShellDirView.h"

void TShellDirView::setModel(QAbstractItemModel* Model) {
    if (Model == model())
        return;
    disconnect(FLayoutChanged);
    // Connected before QTreeView connects its own handlers, so that this one
    // runs first: they, and the accessibility events they send, see rows of
    // the new layout.
    if (Model)
        FLayoutChanged =
            connect(Model, &QAbstractItemModel::layoutChanged, this, [this] { doItemsLayout(); });
    QTreeView::setModel(Model);
}
