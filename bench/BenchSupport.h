#pragma once
// What the benchmark programs share: a report that shows a conversion's
// messages on standard error, and sizes read from the environment.
#include "conversion/GsConversion.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <functional>

namespace velmora::bench {

class TNullReport : public TConversionReport {
public:
    void ClearOutput() override {}
    void ShowOutput(const QString& Text) override {
        std::fprintf(stderr, "%s\n", qPrintable(Text));
    }
    void ReportError(const QString& Message) override {
        std::fprintf(stderr, "%s\n", qPrintable(Message));
    }
};

// The environment variable Name as a positive number, else Default.
inline int envOr(const char* Name, int Default) {
    const int Value = qEnvironmentVariableIntValue(Name);
    return Value > 0 ? Value : Default;
}

// The PostScript groff makes of Roff (with Macros, e.g. "-ms", when given).
inline QByteArray groffPostScript(const QByteArray& Roff, const QString& Macros = QString()) {
    QStringList Args{QStringLiteral("-Tps")};
    if (!Macros.isEmpty())
        Args.prepend(Macros);
    QProcess Groff;
    Groff.start(QStringLiteral("groff"), Args);
    Groff.write(Roff);
    Groff.closeWriteChannel();
    Groff.waitForFinished(60000);
    return Groff.readAllStandardOutput();
}

// Writes Count documents into Folder (made when missing), document I as
// Name(I) with the text Document(I), and returns their paths in order.
inline QStringList writeDocuments(const QString& Folder, int Count,
                                  const std::function<QString(int)>& Name,
                                  const std::function<QByteArray(int)>& Document) {
    QStringList List;
    QDir().mkpath(Folder);
    for (int I = 0; I < Count; ++I) {
        const QString Path = Folder + u'/' + Name(I);
        QFile F(Path);
        if (F.open(QIODevice::WriteOnly))
            F.write(Document(I));
        List << Path;
    }
    return List;
}

} // namespace velmora::bench
