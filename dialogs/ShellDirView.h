#pragma once
// The directory dialog's views of its folder model: the folder tree and the
// file list.
#include <QTreeView>

// A tree view whose rows never outlive its model's layout.
//
// QTreeView keeps the model indexes of the rows it shows and, when the model
// reports a layout change, only marks its rows for a later layout. The
// dialog's models are sort/filter proxies, which drop every index they have
// handed out whenever the file system model below them re-sorts (it does so
// after each folder it has read); until the later layout the view's rows
// point into freed proxy data. The accessibility tree reads those rows
// directly (a screen reader walking the dialog while folders came in ended
// in a crash), so this view lays its rows out again as soon as the layout
// has changed, before anything else hears of the change.
class TShellDirView : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;
    void setModel(QAbstractItemModel* Model) override;

private:
    QMetaObject::Connection FLayoutChanged;
};
