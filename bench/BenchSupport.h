#pragma once
// What the benchmark programs share: a report that shows a conversion's
// messages on standard error, and sizes read from the environment.
#include "conversion/GsConversion.h"

#include <QString>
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

} // namespace velmora::bench
