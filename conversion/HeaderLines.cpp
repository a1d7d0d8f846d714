/*
 * Walks a header in place, without copying; a CR LF pair yields an extra empty line, and callers
 * must stop once At exceeds Head.size().
 */
#include "conversion/HeaderLines.h"

qsizetype HeaderStart(QByteArrayView Head) {
    qsizetype At = 0;
    while (At < Head.size() && Head[At] == '\x04')
        ++At;
    return At;
}

QByteArrayView NextHeaderLine(QByteArrayView Head, qsizetype& At) {
    qsizetype End = At;
    while (End < Head.size() && Head[End] != '\n' && Head[End] != '\r')
        ++End;
    const QByteArrayView Line = Head.sliced(At, End - At);
    At = End + 1;
    return Line;
}
