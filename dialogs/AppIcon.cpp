/*
 * Finds the program's SVG icon by trying paths relative to the executable before the prefix fixed
 * at build time, and falls back to the icon theme. InstallAppIcon needs an existing application
 * object, whose directory starts the search.
 */
#include "dialogs/AppIcon.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#ifndef VELMORA_INSTALL_ICON
#define VELMORA_INSTALL_ICON "/usr/local/share/icons/hicolor/scalable/apps/velmora.svg"
#endif

namespace {
const QString IconName = QStringLiteral("velmora");
const QString ThemePath = QStringLiteral("share/icons/hicolor/scalable/apps/velmora.svg");
} // namespace

QStringList AppIconCandidates(const QString& ExeDir) {
    QStringList files;
    if (!ExeDir.isEmpty()) {
        // For /opt/v/bin this gives /opt/v/share/icons/hicolor/scalable/apps/velmora.svg;
        // cleanPath resolves the ".." as text.
        files << QDir::cleanPath(ExeDir + QStringLiteral("/../") + ThemePath);
        files << QDir::cleanPath(ExeDir + QStringLiteral("/../packaging/velmora.svg"));
    }
    const QString installed = QStringLiteral(VELMORA_INSTALL_ICON);
    // A program run from its build prefix already has this path as first candidate.
    if (!files.contains(installed))
        files << installed;
    return files;
}

QString AppIconFile(const QString& ExeDir) {
    for (const QString& file : AppIconCandidates(ExeDir))
        if (QFileInfo(file).isFile())
            return file;
    return QString();
}

QIcon AppIcon(const QString& ExeDir) {
    const QString file = AppIconFile(ExeDir);
    if (!file.isEmpty()) {
        QIcon icon(file);
        // Without Qt's SVG support the file gives no picture.
        if (!icon.pixmap(32).isNull())
            return icon;
    }
    return QIcon::fromTheme(IconName);
}

void InstallAppIcon() {
    const QIcon icon = AppIcon(QCoreApplication::applicationDirPath());
    // A null icon must not replace one that is already set.
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
}
