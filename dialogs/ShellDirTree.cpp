#include "dialogs/ShellDirTree.h"

#include <QDir>
#include <QFileSystemModel>

void TShellRootFilter::SetRoot(const QString& RootPath, const QModelIndex& RootParent) {
    FRootPath = RootPath;
    FRootParent = RootParent;
    invalidateFilter();
}

bool TShellRootFilter::filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const {
    const auto* model = static_cast<const QFileSystemModel*>(sourceModel());
    const QModelIndex index = model->index(SourceRow, 0, SourceParent);
    if (!model->isDir(index))
        return false;
    return SourceParent != FRootParent || QDir::cleanPath(model->filePath(index)) == FRootPath;
}

void TShellFileFilter::SetFolder(const QString& Folder) {
    if (FFolder == Folder)
        return;
    FFolder = Folder;
    invalidateFilter();
}

bool TShellFileFilter::filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const {
    const auto* model = static_cast<const QFileSystemModel*>(sourceModel());
    const QModelIndex index = model->index(SourceRow, 0, SourceParent);
    if (!model->isDir(index))
        return true;
    const QString path = QDir::cleanPath(model->filePath(index));
    return path == FFolder || path == QLatin1String("/") ||
           FFolder.startsWith(path + QLatin1Char('/'));
}
