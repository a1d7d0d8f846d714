/*
 * Answers whether network shares can be browsed from one folder, whose path NetworkRootPath
 * derives anew on each call, so a changed XDG_RUNTIME_DIR takes effect at once.
 */
#include "common/WmiUtils.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

QString NetworkRootPath() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStringLiteral("/run/user/%1").arg(::getuid());
    return QDir::cleanPath(runtime + QStringLiteral("/gvfs"));
}

bool IsBelowNetworkRoot(const QString& Path) {
    if (Path.isEmpty())
        return false;
    const QString root = NetworkRootPath();
    const QString path = QDir::cleanPath(Path);
    // Both sides are cleaned, so a trailing slash or ".." cannot mislead the comparison. The added
    // slash keeps "/run/user/1000/gvfs2" from counting as below "/run/user/1000/gvfs".
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

bool OptionalFeatureEnabled(const QString& Name) {
    const bool browsing =
        Name.compare(QLatin1String("SMB1Protocol-Client"), Qt::CaseInsensitive) == 0 ||
        Name.compare(QLatin1String("SMB1Protocol"), Qt::CaseInsensitive) == 0;
    if (!browsing)
        return false;
    return QFileInfo(NetworkRootPath()).isDir();
}

bool Smb1ClientInstalled() {
    return OptionalFeatureEnabled(QStringLiteral("SMB1Protocol-Client"));
}
