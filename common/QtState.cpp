#include "common/QtState.h"

#include <QSettings>
#include <QString>

void KeepQtStateOutOfHome() {
    // Below /dev/null no folder and no file can be made, by any user; a write
    // fails quietly and a read finds nothing. On this system the native
    // format is the INI format, and both go to the same place.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
}
