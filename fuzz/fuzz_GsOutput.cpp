// Ghostscript's console output is whatever the interpreter (or the file it
// ran) prints; the filter that judges a conversion by it must take any bytes,
// and the password file encoder any text.
#include "conversion/GsArguments.h"
#include "conversion/GsOutput.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = FilterGsOutput(bytes);
    qsizetype kept = 0;
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("%%")) || line.contains(QStringLiteral("\r\n")) ||
            line.contains(QChar(0)))
            __builtin_trap(); // comments go, lines never hold a line break or a zero
        kept += line.size();
    }
    if (kept > bytes.size())
        __builtin_trap(); // one character per byte at most

    const QString text = QString::fromUtf8(bytes.left(4096));
    const TArgumentFile file = EncodeArgumentFile({QStringLiteral("-sOwnerPassword=") + text});
    if (file.Error.isEmpty() == file.Content.isEmpty())
        __builtin_trap(); // either a file or a reason, never both or neither
    if (!file.Content.isEmpty() && !file.Content.endsWith('\n'))
        __builtin_trap();
    return 0;
}
