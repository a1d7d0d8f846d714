#include "printer/PdfName.h"

#include <QList>
#include <QStringView>

namespace {

bool isDropped(char32_t C) {
    // C0, DEL and C1 controls; and the line and paragraph separators, which
    // break a name in two on a terminal just as a line feed does.
    return C < 0x20 || (C >= 0x7f && C < 0xa0) || C == 0x2028 || C == 0x2029;
}

bool isLeadingJunk(QChar C) {
    return C == u'.' || C == u'-' || C.isSpace();
}

// The longest start of Text that fits into MaxBytes bytes of UTF-8 without
// cutting a character.
QString cutToBytes(const QString& Text, int MaxBytes) {
    QString Kept;
    int Bytes = 0;
    for (const char32_t C : QStringView(Text).toUcs4()) {
        const int Size = C < 0x80 ? 1 : C < 0x800 ? 2 : C < 0x10000 ? 3 : 4;
        if (Bytes + Size > MaxBytes)
            break;
        Bytes += Size;
        Kept += QString::fromUcs4(&C, 1);
    }
    return Kept;
}

} // namespace

QString PdfBaseName(const QString& Title) {
    QString Name;
    for (const char32_t C : QStringView(Title).toUcs4()) {
        if (isDropped(C))
            continue;
        Name += C == U'/' ? QStringLiteral("_") : QString::fromUcs4(&C, 1);
    }
    Name = Name.trimmed();
    if (Name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        Name.chop(4);
    qsizetype Start = 0;
    while (Start < Name.size() && isLeadingJunk(Name[Start]))
        ++Start;
    Name = cutToBytes(Name.mid(Start), MaxPdfBaseBytes).trimmed();
    return Name.isEmpty() ? QStringLiteral("Druckauftrag") : Name;
}

QByteArray PdfFileName(const QString& Base, int JobId, int Attempt) {
    QByteArray Name = Base.toUtf8();
    if (Attempt > 0)
        Name += '-' + QByteArray::number(JobId);
    if (Attempt > 1)
        Name += '-' + QByteArray::number(Attempt);
    return Name + ".pdf";
}
