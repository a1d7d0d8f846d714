#include "conversion/EpsFile.h"

#include <QRegularExpression>

#include <errno.h>
#include <unistd.h>

namespace {

bool hasEpsExtension(const QString& Name) {
    const QString Base = Name.mid(Name.lastIndexOf(u'/') + 1);
    for (const char* Extension : {".eps", ".epsf", ".epsi"})
        if (Base.endsWith(QLatin1String(Extension), Qt::CaseInsensitive) &&
            Base.size() > qsizetype(qstrlen(Extension)))
            return true;
    return false;
}

bool hasDosHeader(QByteArrayView Start) {
    return Start.startsWith(QByteArrayView("\xC5\xD0\xD3\xC6", 4));
}

// The first line of an EPS file: "%!PS-Adobe-3.0 EPSF-3.0", then white space
// or the line's end.
bool hasEpsfLine(QByteArrayView Start) {
    static const QRegularExpression Line(
        QStringLiteral("^%!PS-Adobe-[0-9]\\.[0-9] EPSF-[0-9]\\.[0-9](?:[ \\t\\r\\n]|$)"));
    const qsizetype End = Start.indexOf('\n');
    const QByteArrayView First = End < 0 ? Start : Start.first(End);
    return Line.match(QString::fromLatin1(First)).hasMatch();
}

} // namespace

bool IsEps(const QString& Name, QByteArrayView Start) {
    return hasEpsExtension(Name) || hasDosHeader(Start) || hasEpsfLine(Start);
}

bool IsEpsFile(const QString& Name, int Fd) {
    char Start[EpsProbeBytes];
    ssize_t Got = -1;
    do
        Got = ::pread(Fd, Start, sizeof Start, 0);
    while (Got < 0 && errno == EINTR);
    return IsEps(Name, QByteArrayView(Start, Got > 0 ? Got : 0));
}
