#pragma once
// What the benchmark programs share: a report that shows a conversion's
// messages on standard error, and sizes read from the environment.
#include "conversion/GsConversion.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>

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

} // namespace velmora::bench
