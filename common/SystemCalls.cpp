/*
 * Independent helpers that close a descriptor, write a whole buffer and split a path as raw bytes.
 */
#include "common/SystemCalls.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

void CloseFd(int& Fd) {
    if (Fd >= 0)
        ::close(Fd);
    Fd = -1;
}

QString SystemErrorText(int Errno) {
    return QString::fromLocal8Bit(strerror(Errno));
}

bool WriteAll(int Fd, const char* Data, qint64 Size) {
    while (Size > 0) {
        const ssize_t Put = ::write(Fd, Data, size_t(Size));
        if (Put < 0 && errno == EINTR)
            continue;
        // A result of 0 fails too, since repeating a write that makes no progress could loop
        // forever.
        if (Put <= 0)
            return false;
        Data += Put;
        Size -= Put;
    }
    return true;
}

std::pair<QByteArray, QByteArray> SplitNativePath(const QByteArray& Path) {
    const qsizetype Slash = Path.lastIndexOf('/');
    if (Slash < 0)
        return {".", Path};
    // "/a/" gives "/a" and an empty name.
    return {Slash == 0 ? QByteArray("/") : Path.left(Slash), Path.mid(Slash + 1)};
}
