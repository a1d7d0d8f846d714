#include "conversion/GsOutput.h"

#include "common/TextUtils.h"

QString DecodeGsText(const QByteArray& Output) {
    QByteArray Bytes = Output;
    Bytes.removeIf([](char C) { return C == '\0'; });
    QString Text = ConvertFromCodePage(Bytes, GsOutputCodePage);
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return Text;
}

QStringList SplitGsLines(const QString& Text) {
    if (Text.isEmpty())
        return {};
    QStringList Lines = Text.split(QStringLiteral("\r\n"));
    if (Text.endsWith(QStringLiteral("\r\n")))
        Lines.removeLast();
    return Lines;
}

QStringList FilterGsOutput(const QByteArray& Output) {
    QStringList Lines = SplitGsLines(DecodeGsText(Output));
    Lines.removeIf([](const QString& Line) { return Line.startsWith(QStringLiteral("%%")); });
    return Lines;
}
