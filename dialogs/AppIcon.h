#pragma once
// The program's icon, the SVG that is installed beside the desktop entry. Every
// window of the program shows it once InstallAppIcon has run.
#include <QIcon>
#include <QString>
#include <QStringList>

// Where the icon is looked for by a program in ExeDir, in this order: an
// installed tree moved elsewhere as a whole (ExeDir/../share/icons/...), the
// build tree's copy (ExeDir/../packaging), the prefix the program was built for.
QStringList AppIconCandidates(const QString& ExeDir);
// The first candidate that is a file; empty when there is none.
QString AppIconFile(const QString& ExeDir);
// The icon from AppIconFile, else the icon theme's "velmora"; null when
// neither exists.
QIcon AppIcon(const QString& ExeDir);
// Makes AppIcon of the running program the icon of all its windows.
void InstallAppIcon();
