#include "support/TestSupport.h"

#include "common/NativePath.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::test {

QString dataDir() {
    return QStringLiteral(VELMORA_SOURCE_DIR "/tests/data");
}

QString binDir() {
    return QStringLiteral(VELMORA_BINARY_DIR "/bin");
}

QByteArray pathFingerprint(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return "missing";
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(name.constData(), target, sizeof target);
        return "link:" + QByteArray(target, n < 0 ? 0 : static_cast<qsizetype>(n));
    }
    if (S_ISFIFO(st.st_mode))
        return "fifo";
    if (S_ISDIR(st.st_mode))
        return "dir";
    if (!S_ISREG(st.st_mode))
        return "other";
    QFile f(path);
    return "file:" + (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?"));
}

QByteArray readFileBytes(const QString& path) {
    const int fd = ::open(EncodePath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray data;
    char buffer[1 << 16];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        data.append(buffer, got);
    ::close(fd);
    return data;
}

bool writeFileBytes(const QString& path, const QByteArray& data) {
    const int fd =
        ::open(EncodePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    return ::close(fd) == 0 && written;
}

} // namespace velmora::test
