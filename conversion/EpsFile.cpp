/*
 * Decides whether a file counts as EPS and builds the PostScript that shrinks its page to its
 * bounding box. Recognition looks at the name and the first bytes; cropping reads a longer header,
 * takes the box from its DSC comments and turns it into a page size and a shift of the origin.
 * Reads go through pread on a descriptor the caller keeps, so later readers still start where they
 * would have.
 */
#include "conversion/EpsFile.h"

#include "conversion/HeaderLines.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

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

// The first Bytes bytes of the open file Fd, its offset left as it is.
bool readStart(int Fd, QByteArray& Into, int Bytes) {
    Into.resize(Bytes);
    ssize_t Got = -1;
    do
        Got = ::pread(Fd, Into.data(), size_t(Bytes), 0);
    while (Got < 0 && errno == EINTR);
    Into.resize(Got > 0 ? Got : 0);
    return Got >= 0;
}

// The four numbers after a DSC keyword, when they make a box with an area.
std::optional<TEpsBox> boxOf(QByteArrayView Values) {
    // "(atend)" gives a single part and so no box; parts after the fourth are ignored.
    const QList<QByteArray> Parts = Values.toByteArray().simplified().split(' ');
    if (Parts.size() < 4)
        return std::nullopt;
    double N[4];
    for (int I = 0; I < 4; ++I) {
        bool Ok = false;
        N[I] = Parts[I].toDouble(&Ok);
        // toDouble also takes "nan" and "inf"; neither they nor a box of more
        // than a million points make a page.
        if (!Ok || !std::isfinite(N[I]) || std::abs(N[I]) > 1e6)
            return std::nullopt;
    }
    if (N[2] <= N[0] || N[3] <= N[1])
        return std::nullopt;
    return TEpsBox{N[0], N[1], N[2], N[3]};
}

// Twelve significant digits, since the default of six would turn 1234.5678 into 1234.57.
QByteArray number(double Value) {
    return QByteArray::number(Value, 'g', 12);
}

} // namespace

bool IsEps(const QString& Name, QByteArrayView Start) {
    return hasEpsExtension(Name) || hasDosHeader(Start) || hasEpsfLine(Start);
}

bool IsEpsFile(const QString& Name, int Fd) {
    QByteArray Start;
    // A failed read leaves Start empty, so the name alone decides.
    readStart(Fd, Start, EpsProbeBytes);
    return IsEps(Name, Start);
}

bool GsTakesAsEps(QByteArrayView Start) {
    return hasDosHeader(Start) ||
           (Start.startsWith("%!PS-Adobe-") &&
            Start.first(std::min<qsizetype>(Start.size(), 23)).contains("EPSF"));
}

std::optional<TEpsBox> EpsBoundingBox(QByteArrayView Head) {
    std::optional<TEpsBox> Box, HiRes;
    qsizetype At = 0;
    // The first line may lack the "%" without ending the header; later lines may not.
    for (bool First = true; At < Head.size(); First = false) {
        const QByteArrayView Line = NextHeaderLine(Head, At);
        if (Line.isEmpty())
            continue;
        if (Line.startsWith("%%EndComments") || (!First && !Line.startsWith('%')))
            break;
        // An unusable value leaves Box empty, so a later line can still fill it; the first usable
        // one wins.
        if (Line.startsWith("%%BoundingBox:") && !Box)
            Box = boxOf(Line.sliced(14));
        else if (Line.startsWith("%%HiResBoundingBox:") && !HiRes)
            HiRes = boxOf(Line.sliced(19));
    }
    return HiRes ? HiRes : Box;
}

// A box of 10 20 110 220 gives a page of 100 by 200 and "-10 -20 translate". The shift comes
// second because setpagedevice resets the transformation matrix.
QByteArray EpsCropProgram(const TEpsBox& B) {
    return "<< /PageSize [" + number(B.Urx - B.Llx) + ' ' + number(B.Ury - B.Lly) +
           "] >> setpagedevice\n" + number(-B.Llx) + ' ' + number(-B.Lly) + " translate\n";
}

QByteArray EpsCropPrologue(int Fd) {
    QByteArray Head;
    // A file that Ghostscript crops itself gets no program, or its origin would be shifted twice.
    if (!readStart(Fd, Head, EpsHeaderBytes) || GsTakesAsEps(Head))
        return QByteArray();
    const std::optional<TEpsBox> Box = EpsBoundingBox(Head);
    return Box ? EpsCropProgram(*Box) : QByteArray();
}
