#include "conversion/GsChannels.h"

#include "common/NativePath.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemText(int Error) { return QString::fromLocal8Bit(strerror(Error)); }

QString openFailed(const QString& Path, const QString& Reason) {
    return QStringLiteral("Fehler beim Öffnen der PostScript-Datei!\r\n") + ShowablePath(Path) +
           QStringLiteral("\r\n") + Reason;
}

const QString NotRegular = QStringLiteral("Es ist keine gewöhnliche Datei.");

} // namespace

QString DescriptorPath(int Fd) { return QStringLiteral("/dev/fd/") + QString::number(Fd); }

TSourceFile::~TSourceFile() {
    if (FFd >= 0)
        ::close(FFd);
}

bool TSourceFile::Open(const QString& Path, QString& Error) {
    const QByteArray Native = EncodePath(Path);
    // Looked at before it is opened: opening a device can have effects of
    // its own (a tape rewinds, a modem hangs up).
    struct stat St{};
    if (::stat(Native.constData(), &St) != 0) {
        Error = openFailed(Path, systemText(errno));
        return false;
    }
    if (!S_ISREG(St.st_mode)) {
        Error = openFailed(Path, NotRegular);
        return false;
    }
    FFd = ::open(Native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (FFd < 0) {
        Error = openFailed(Path, systemText(errno));
        return false;
    }
    // The name may have been given to something else in between.
    if (::fstat(FFd, &St) != 0 || !S_ISREG(St.st_mode)) {
        Error = openFailed(Path, NotRegular);
        return false;
    }
    ::fcntl(FFd, F_SETFL, ::fcntl(FFd, F_GETFL) & ~O_NONBLOCK);
    return true;
}
