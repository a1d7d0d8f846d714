#include "dialogs/ShellDirCommands.h"

#include "common/Catalogue.h"
#include "common/DirUtils.h"
#include "common/WmiUtils.h"
#include "dialogs/MsgDialogs.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString Tr(const char* Text) {
    return DGetText(QStringLiteral("dialogs"), QString::fromUtf8(Text));
}

// Where Path really lies: its folder with the links on the way resolved,
// and its own name kept, so that a link is not mistaken for its target.
QString PlaceOf(const QString& Path) {
    const QString clean = QDir::cleanPath(QFileInfo(Path).absoluteFilePath());
    const QFileInfo info(clean);
    if (clean == QLatin1String("/"))
        return clean;
    QString folder = QFileInfo(info.path()).canonicalFilePath();
    if (folder.isEmpty())
        folder = info.path();
    return QDir::cleanPath(folder + QLatin1Char('/') + info.fileName());
}

bool IsNetworkShareFolder(const QString& Path) {
    const QString root = PlaceOf(NetworkRootPath());
    const QString place = PlaceOf(Path);
    if (place == root)
        return true;
    if (!place.startsWith(root + QLatin1Char('/')))
        return false;
    // The desktop mounts all shares as one file system at the root, one
    // entry per share; other ways of mounting give each share its own mount.
    return QFileInfo(place).path() == root || IsMountPoint(place);
}

TFolderCommandResult Refused(const QString& Path) {
    return {false,
            SafeFormat(Tr("The network root and the shares in it cannot be changed here:\r\n%s!"),
                       {Path}),
            Path};
}

} // namespace

TFolderCommandResult CheckFolderCommand(const QString& Path) {
    if (IsNetworkShareFolder(Path))
        return Refused(Path);
    return {true, QString(), Path};
}

TFolderCommandResult CreateFolder(const QString& Base, const QString& Name) {
    const QString path = AddPathDelimiter(Base) + Name;
    // The new folder's own place counts too: "../x" from a share lands in the root.
    for (const QString& place : {Base, path})
        if (!CheckFolderCommand(place).Ok)
            return Refused(path);
    if (Name.isEmpty() || !QDir().mkpath(path))
        return {false, SafeFormat(Tr("Could not create directory:\r\n%s!"), {path}), path};
    return {true, QString(), path};
}

TFolderCommandResult DeleteFolder(QObject* Owner, const QString& Path, bool ToTrash) {
    const TFolderCommandResult check = CheckFolderCommand(Path);
    if (!check.Ok)
        return check;
    const QString failure = SafeFormat(Tr("Error deleting directory:\r\n%s!"), {Path});
    if (ToTrash) {
        if (RecycleDirectory(Owner, AddPathDelimiter(Path), true, false) != 0)
            return {false, failure, Path};
        return {true, SafeFormat(Tr("%s moved to Recycle Bin!"), {Path}), Path};
    }
    qint32 dirs = 0, files = 0, errors = 0;
    DeleteDirectory(Path, QString(), true, dirs, files, errors);
    if (errors > 0)
        return {false, failure, Path};
    return {
        true,
        SafeFormat(Tr("%u directories with %u files deleted!"), {unsigned(dirs), unsigned(files)}),
        Path};
}
