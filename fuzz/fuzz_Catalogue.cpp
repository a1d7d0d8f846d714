// Catalogues are files on disk that anyone may replace, and their
// translations are format texts: neither the reader nor SafeFormat may step
// outside what they are given, whatever a catalogue holds.
#include "common/Catalogue.h"
#include "dialogs/MsgDialogs.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    MoCatalogue catalogue;
    const bool ok = catalogue.parse(bytes);
    if (!ok && catalogue.size() != 0)
        __builtin_trap(); // a refused file leaves nothing behind
    (void)catalogue.find(QByteArray("Cancel"));

    // The same bytes as a translated format text with the program's kinds of
    // arguments: a text and unsigned counts.
    const QString fmt = QString::fromUtf8(bytes.left(4096));
    const QString out = SafeFormat(fmt, {QStringLiteral("/tmp/a.ps"), 3u, 40u});
    if (out.isEmpty() && !fmt.isEmpty() && !fmt.startsWith(QLatin1Char('%')))
        __builtin_trap(); // a non-empty text never vanishes
    return 0;
}
