#include "conversion/GsChannels.h"

#include "common/NativePath.h"
#include "common/SystemCalls.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

QString openFailed(const QString& Path, const QString& Reason) {
    return QStringLiteral("Fehler beim Öffnen der PostScript-Datei!\r\n") + ShowablePath(Path) +
           QStringLiteral("\r\n") + Reason;
}

const QString NotRegular = QStringLiteral("Es ist keine gewöhnliche Datei.");
const QString ForeignLink =
    QStringLiteral("Es ist ein symbolischer Link, der nicht Ihnen gehört (oder ein solcher liegt "
                   "auf dem Weg); ihm wird nicht gefolgt, die Datei wird nicht umgewandelt.");

constexpr int kMaxLinkHops = 40; // as the kernel allows

// The target of the link that Node (opened with O_PATH | O_NOFOLLOW) is.
QByteArray readLinkOf(int Node, off_t Size) {
    QByteArray Target(qsizetype(Size > 0 ? Size : 255) + 1, '\0');
    const ssize_t Got = ::readlinkat(Node, "", Target.data(), size_t(Target.size()));
    if (Got <= 0 || Got >= Target.size())
        return {};
    Target.truncate(Got);
    return Target;
}

// The regular file Node (opened with O_PATH) is, opened for reading: the
// same inode, whatever its name leads to by now.
int reopen(int Node) {
    const QByteArray Self = "/proc/self/fd/" + QByteArray::number(Node);
    const int Fd = ::open(Self.constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (Fd < 0)
        return -1;
    struct stat Was {
    }, Is{};
    if (::fstat(Node, &Was) != 0 || ::fstat(Fd, &Is) != 0 || Was.st_dev != Is.st_dev ||
        Was.st_ino != Is.st_ino || !S_ISREG(Is.st_mode)) {
        ::close(Fd);
        errno = EINVAL;
        return -1;
    }
    return Fd;
}

} // namespace

QString DescriptorPath(int Fd) {
    return QStringLiteral("/dev/fd/") + QString::number(Fd);
}

TSourceFile::~TSourceFile() {
    if (FFd >= 0)
        ::close(FFd);
}

// Opens the PostScript file Path names, following symbolic links by hand so
// that each one is looked at: a link is followed only when it belongs to the
// running user. Another user who can write into a shared folder could
// otherwise make the run convert any file the running user can read (and
// then read its PDF). Every step holds a descriptor, so nothing on the way
// can be swapped between the look and the open.
bool TSourceFile::Open(const QString& Path, QString& Error) {
    QByteArray Name = EncodePath(Path);
    int Dir = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int Hop = 0;; ++Hop) {
        const auto [Folder, Last] = SplitNativePath(Name);
        int FolderFd = ::openat(Dir, Folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int Node =
            FolderFd < 0 ? -1
                         : ::openat(FolderFd, Last.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        const int Errno = errno;
        CloseFd(Dir);
        struct stat St {};
        if (Node < 0 || ::fstat(Node, &St) != 0) {
            CloseFd(FolderFd);
            Error = openFailed(Path, SystemErrorText(Node < 0 ? Errno : errno));
            return false;
        }
        if (S_ISLNK(St.st_mode)) {
            if (St.st_uid != ::geteuid() || Hop >= kMaxLinkHops) {
                ::close(Node);
                CloseFd(FolderFd);
                Error =
                    openFailed(Path, Hop >= kMaxLinkHops ? SystemErrorText(ELOOP) : ForeignLink);
                return false;
            }
            // Relative to the folder the link is in.
            Name = readLinkOf(Node, St.st_size);
            ::close(Node);
            Dir = FolderFd;
            if (Name.isEmpty()) {
                CloseFd(Dir);
                Error = openFailed(Path, SystemErrorText(EINVAL));
                return false;
            }
            continue;
        }
        CloseFd(FolderFd);
        // Looked at before it is opened: opening a device can have effects
        // of its own (a tape rewinds, a modem hangs up).
        if (!S_ISREG(St.st_mode)) {
            ::close(Node);
            Error = openFailed(Path, NotRegular);
            return false;
        }
        FFd = reopen(Node);
        const int OpenErrno = errno;
        ::close(Node);
        if (FFd < 0) {
            Error = openFailed(Path, SystemErrorText(OpenErrno));
            return false;
        }
        return true;
    }
}
