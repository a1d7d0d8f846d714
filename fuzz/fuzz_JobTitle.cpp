// Feeds arbitrary bytes, as a print job's title and as its option text, to
// the rules that make the PDF's name and to the parser of the options:
// nothing may crash or hang, and every name is one safe entry of a folder:
// not empty, at most the limit in bytes of whole UTF-8 characters, no "/",
// no control character, no leading "." or "-".
#include "printer/JobOptions.h"
#include "printer/PdfName.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const QString base = PdfBaseName(text);
    const QByteArray name = base.toUtf8();
    if (name.isEmpty() || name.size() > MaxPdfBaseBytes || name.contains('/') ||
        name.startsWith('.') || name.startsWith('-') || QString::fromUtf8(name) != base)
        std::abort();
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            std::abort();

    TJobChoices choices;
    QString error;
    if (!JobChoicesFrom(ParseJobOptions(text), choices, error) && error.isEmpty())
        std::abort();
    return 0;
}
