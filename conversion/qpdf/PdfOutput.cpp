/*
 * Moves PDF bytes into files by descriptor, going on after interrupted calls and short writes and
 * turning system errors into exceptions. Streamed output gathers in a buffer and leaves at the
 * descriptor's own position, so the tail reaches the file only with finish(), which has to come
 * before CopyWhole reads it. The whole-file functions use explicit offsets from 0 and need no seek
 * before them.
 */
#include "conversion/qpdf/PdfOutput.h"

#include <QByteArray>
#include <QtGlobal>

#include <stdexcept>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

void TWrittenOut::write(unsigned char const* Data, size_t Length) {
    FBuffer.append(reinterpret_cast<const char*>(Data), Length);
    // The limit is tested after the append: a call with 3 MiB goes out as one flush of at least 3
    // MiB.
    if (FBuffer.size() >= kPiece)
        flush();
}

void TWrittenOut::flush() {
    for (size_t Done = 0; Done < FBuffer.size();) {
        const ssize_t Put = ::write(FFd, FBuffer.data() + Done, FBuffer.size() - Done);
        if (Put < 0 && errno == EINTR)
            continue;
        if (Put <= 0)
            throw std::runtime_error(strerror(Put < 0 ? errno : EIO));
        Done += size_t(Put);
    }
    FBuffer.clear();
}

int UnnamedFile(int Folder) {
    const QByteArray Temp = qgetenv("TMPDIR");
    // A TMPDIR that is unset or relative gives way to /tmp.
    const int Dir = Folder >= 0 ? Folder
                                : ::open(Temp.startsWith('/') ? Temp.constData() : "/tmp",
                                         O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int Fd = ::openat(Dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    for (int Try = 0; Fd < 0 && Try < 16; ++Try) {
        // A file system without O_TMPFILE: a name of its own, removed at once.
        const std::string Name = "velmora-enc-" + std::to_string(::getpid()) + '-' +
                                 std::to_string(Try) + '-' + std::to_string(::random());
        Fd = ::openat(Dir, Name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (Fd >= 0)
            ::unlinkat(Dir, Name.c_str(), 0);
    }
    // Kept here because close() may change errno.
    const int Reason = errno;
    if (Dir != Folder)
        ::close(Dir);
    if (Fd < 0)
        throw std::runtime_error(strerror(Reason));
    return Fd;
}

void CopyWhole(int From, int To, off_t Size) {
    off_t In = 0, Out = 0;
    while (In < Size) {
        const ssize_t Put = ::copy_file_range(From, &In, To, &Out, size_t(Size - In), 0);
        // The call has moved In and Out on itself, perhaps by less than asked.
        if (Put > 0)
            continue;
        if (Put < 0 && errno == EINTR)
            continue;
        // Zero means From ended before Size, reported as EIO.
        if (Put == 0 ||
            (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP))
            throw std::runtime_error(strerror(Put < 0 ? errno : EIO));
        // Plain copying where the file systems cannot copy themselves.
        char Buffer[1 << 16];
        // Goes on from In and Out, so what is already copied stays.
        while (In < Size) {
            const ssize_t Got = ::pread(From, Buffer, sizeof Buffer, In);
            if (Got < 0 && errno == EINTR)
                continue;
            if (Got <= 0 || ::pwrite(To, Buffer, size_t(Got), Out) != Got)
                throw std::runtime_error(strerror(Got < 0 ? errno : EIO));
            In += Got;
            Out += Got;
        }
    }
    // Cut last, as To may have been longer than Size.
    if (::ftruncate(To, Size) != 0)
        throw std::runtime_error(strerror(errno));
}

void WriteWhole(int Fd, const std::string& Bytes) {
    for (size_t Done = 0; Done < Bytes.size();) {
        // After a short write of 10 bytes, the next starts at byte 10 of both.
        const ssize_t Put = ::pwrite(Fd, Bytes.data() + Done, Bytes.size() - Done, off_t(Done));
        if (Put < 0 && errno == EINTR)
            continue;
        if (Put <= 0)
            throw std::runtime_error(strerror(Put < 0 ? errno : EIO));
        Done += size_t(Put);
    }
    if (::ftruncate(Fd, off_t(Bytes.size())) != 0)
        throw std::runtime_error(strerror(errno));
}
