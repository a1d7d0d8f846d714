#include "settings/IniFileUtils.h"

#include "settings/IniFile.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool SyncPath(const QString& path, int flags) {
    // Without blocking: a FIFO put in place of the file must not hang the program.
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

bool WriteIniString(const QString& iniName, const QString& section, const QString& key,
                    const QString& value) {
    TIniFile ini(iniName);
    return ini.WriteString(section, key, value) && ini.UpdateFile();
}

bool WriteIniInteger(const QString& iniName, const QString& section, const QString& key,
                     int value) {
    TIniFile ini(iniName);
    return ini.WriteInteger(section, key, value) && ini.UpdateFile();
}

bool WriteIniBool(const QString& iniName, const QString& section, const QString& key, bool value) {
    TIniFile ini(iniName);
    return ini.WriteBool(section, key, value) && ini.UpdateFile();
}

bool EraseIniSection(const QString& iniName, const QString& section) {
    TIniFile ini(iniName);
    return ini.EraseSection(section) && ini.UpdateFile();
}

bool FlushIniFile(const QString& iniName) {
    if (iniName.isEmpty())
        return false;
    const QFileInfo info(iniName);
    if (!info.exists())
        return true;
    // The rename that replaced the file is durable only once its folder is synced.
    return SyncPath(iniName, O_RDONLY) && SyncPath(info.absolutePath(), O_RDONLY | O_DIRECTORY);
}
