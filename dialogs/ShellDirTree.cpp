/*
 * Filters one QFileSystemModel into a folder tree and a file list and holds the path handling that
 * goes with them. Both filters cast their source model unchecked, so it must be a
 * QFileSystemModel. They compare path texts, so SetRoot and SetFolder need paths in the form
 * CleanAbsolute yields; one with a trailing "/" would not match.
 */
#include "dialogs/ShellDirTree.h"

#include "common/WmiUtils.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QStandardPaths>

TShellRootFilter::TShellRootFilter(QObject* Parent) : QSortFilterProxyModel(Parent) {
    setDynamicSortFilter(true);
    // Dynamic sorting needs a sort column; until one is set, rows keep the source order.
    sort(0, Qt::AscendingOrder);
}

bool TShellRootFilter::NameLess(const QString& A, const QString& B) {
    static const QCollator collator = [] {
        QCollator c;
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int order = collator.compare(A, B);
    // "a" and "A" compare equal in the collator; the code units then put "A" first, so different
    // names never tie.
    return order != 0 ? order < 0 : A < B;
}

bool TShellRootFilter::lessThan(const QModelIndex& Left, const QModelIndex& Right) const {
    const auto* model = static_cast<const QFileSystemModel*>(sourceModel());
    return NameLess(model->fileName(Left), model->fileName(Right));
}

void TShellRootFilter::SetRoot(const QString& RootPath, const QModelIndex& RootParent) {
    FRootPath = RootPath;
    FRootParent = RootParent;
    // Comes after both assignments because refiltering tests rows against the new pair.
    invalidateFilter();
}

bool TShellRootFilter::filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const {
    const auto* model = static_cast<const QFileSystemModel*>(sourceModel());
    const QModelIndex index = model->index(SourceRow, 0, SourceParent);
    if (!model->isDir(index))
        return false;
    // With root "/home/u", the parent "/home" lets only "u" through, while folders under any other
    // parent pass.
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
    // For "/home/u/docs", the folder "/home" passes but "/home/u/do" does not, thanks to the added
    // "/". The root needs its own test, since "//" would be no prefix.
    return path == FFolder || path == QLatin1String("/") ||
           FFolder.startsWith(path + QLatin1Char('/'));
}

// ---------------------------------------------------------------------------

namespace {

// A folder's own place with the desktop's fallback: a user folder that does
// not exist is the home folder.
QString UserFolder(QStandardPaths::StandardLocation Location) {
    const QString path = QStandardPaths::writableLocation(Location);
    if (!path.isEmpty() && QFileInfo(path).isDir())
        return path;
    return QDir::homePath();
}

} // namespace

QString CleanAbsolute(const QString& Path) {
    // A relative path is taken from the current directory; symbolic links stay unresolved.
    return QDir::cleanPath(QFileInfo(Path).absoluteFilePath());
}

bool IsAtOrBelow(const QString& Path, const QString& Root) {
    if (Root.isEmpty())
        return false;
    // The root is handled here because adding "/" would give "//". A relative Path fails even when
    // it equals Root.
    if (Path == Root || Root == QLatin1String("/"))
        return Path.startsWith(QLatin1Char('/'));
    return Path.startsWith(Root + QLatin1Char('/'));
}

QString ParentPath(const QString& Path) {
    if (Path == QLatin1String("/"))
        return QString();
    const qsizetype cut = Path.lastIndexOf(QLatin1Char('/'));
    // "/home/u" is cut at 5 and gives "/home"; "/home" is cut at 0 and gives "/".
    return cut <= 0 ? QStringLiteral("/") : Path.left(cut);
}

bool IsNetworkPath(const QString& Path) {
    return Path.startsWith(QLatin1String("//")) || IsBelowNetworkRoot(Path);
}

QString RootFolder(const QString& Root) {
    if (Root == rfDesktop)
        return UserFolder(QStandardPaths::DesktopLocation);
    if (Root == rfPersonal)
        return UserFolder(QStandardPaths::DocumentsLocation);
    if (Root == rfMyComputer)
        return QStringLiteral("/");
    if (Root == rfNetwork)
        return NetworkRootPath();
    return Root;
}

QString LinkTargetToPath(const QString& Target) {
    QString path = Target;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.startsWith(QLatin1String("//")))
        return path;
    const QStringList parts = path.mid(2).split(QLatin1Char('/'));
    if (parts.size() < 2 || parts[0].isEmpty() || parts[1].isEmpty())
        return path;
    // Both places are filled in one pass, so a "%2" within the server name stays as it is.
    const QString mount = QStringLiteral("smb-share:server=%1,share=%2").arg(parts[0], parts[1]);
    const QDir root(NetworkRootPath());
    for (const QString& entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Windows ignores letter case in server and share names; the result keeps the entry's own
        // spelling.
        if (entry.compare(mount, Qt::CaseInsensitive) == 0) {
            QString local = root.filePath(entry);
            // Empty parts come from doubled or trailing delimiters: "\\srv\pub\a\" ends in "a"
            // below the mount.
            for (qsizetype i = 2; i < parts.size(); ++i)
                if (!parts[i].isEmpty())
                    local += QLatin1Char('/') + parts[i];
            return local;
        }
    }
    return path;
}
