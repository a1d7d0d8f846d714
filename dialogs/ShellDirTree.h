#pragma once
// The directory dialog's folder tree as a model: the roots it can show and
// the two views of the one QFileSystemModel that the tree and the file list
// share.
#include <QPersistentModelIndex>
#include <QSortFilterProxyModel>
#include <QString>

// Special roots of the folder tree. Any other root text is a directory path.
inline const QString rfDesktop = QStringLiteral("rfDesktop");       // the desktop folder
inline const QString rfPersonal = QStringLiteral("rfPersonal");     // the documents folder
inline const QString rfMyComputer = QStringLiteral("rfMyComputer"); // the file-system root "/"
inline const QString rfNetwork = QStringLiteral("rfNetwork"); // where network shares are mounted

// The tree's view of the shared model: folders only, and one folder as the
// single top node (below that folder's parent only the folder itself passes).
class TShellRootFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // RootParent: the source index of the root folder's parent (invalid for "/").
    void SetRoot(const QString& RootPath, const QModelIndex& RootParent);

protected:
    bool filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const override;

private:
    QString FRootPath;
    QPersistentModelIndex FRootParent;
};

// The file list's view of the shared model: files only. Folders pass only on
// the way down to the listed folder, so that the list can be rooted there.
class TShellFileFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void SetFolder(const QString& Folder);

protected:
    bool filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const override;

private:
    QString FFolder;
};
