#pragma once
// The directory dialog's folder tree as a model: the roots it can show, the
// paths as it compares them, and the two views of the one QFileSystemModel
// that the tree and the file list share.
#include <QPersistentModelIndex>
#include <QSortFilterProxyModel>
#include <QString>

// Special roots of the folder tree. Any other root text is a directory path.
inline const QString rfDesktop = QStringLiteral("rfDesktop");       // the desktop folder
inline const QString rfPersonal = QStringLiteral("rfPersonal");     // the documents folder
inline const QString rfMyComputer = QStringLiteral("rfMyComputer"); // the file-system root "/"
inline const QString rfNetwork = QStringLiteral("rfNetwork"); // where network shares are mounted

// The folder a root stands for: the user folders fall back to the home
// folder when they do not exist; a root that is no rf* name is a path.
QString RootFolder(const QString& Root);

// Paths as the tree compares them: absolute, without "." and "..", and
// without a trailing delimiter.
QString CleanAbsolute(const QString& Path);
// True when the clean Path is Root or lies below it.
bool IsAtOrBelow(const QString& Path, const QString& Root);
// The folder holding the clean Path; "" for "/".
QString ParentPath(const QString& Path);
// A network path: two leading delimiters, or a place below the network root.
bool IsNetworkPath(const QString& Path);
// The stored target of a folder shortcut names a Windows place. A share
// ("\\server\share\rest") becomes the network form "//server/share/rest", or
// the share's mount below the network root when the desktop has mounted it;
// any other target keeps its text with the delimiters of this system.
QString LinkTargetToPath(const QString& Target);

// The tree's view of the shared model: folders only, and one folder as the
// single top node (below that folder's parent only the folder itself passes).
//
// The folders are kept sorted by name here, whatever order the model holds
// them in: the model adds a folder it learns of at the end of its siblings
// and sorts only later, after it has re-read a folder, which would move the
// folders under the mouse.
class TShellRootFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TShellRootFilter(QObject* Parent = nullptr);
    // RootParent: the source index of the root folder's parent (invalid for "/").
    void SetRoot(const QString& RootPath, const QModelIndex& RootParent);

    // The tree's order of two folder names: digits as numbers, letter case
    // ignored (the file system model's own order), ties by their code units.
    static bool NameLess(const QString& A, const QString& B);

protected:
    bool filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const override;
    bool lessThan(const QModelIndex& Left, const QModelIndex& Right) const override;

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
