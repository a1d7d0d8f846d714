// A PostScript file's header comments are outside input: the values read
// from them stay within their bound, hold no control characters or broken
// UTF-16, and the pdfmark made of them is printable ASCII in which every
// value is a hex string, so that no comment can end a string or add a key.
#include "conversion/DocInfo.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

namespace {

void checkValue(const QString& Value) {
    if (Value.size() > DocInfoMaxUnits || !Value.isValidUtf16())
        __builtin_trap();
    for (const QChar C : Value)
        if (C.unicode() < 0x20 || (C.unicode() >= 0x7F && C.unicode() <= 0x9F))
            __builtin_trap();
}

void checkMark(const QByteArray& Mark) {
    static const QRegularExpression Form(
        QStringLiteral("^(\\[( /(Title|Author|Creator) <([0-9a-f]{2})+>)+ /DOCINFO pdfmark\\n)?$"));
    if (!Form.match(QString::fromLatin1(Mark)).hasMatch())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data),
                               std::min<qsizetype>(qsizetype(size), DocInfoHeaderBytes));
    const TDocInfo info = ReadDocInfo(bytes);
    for (const QString* value : {&info.Title, &info.Author, &info.Creator})
        checkValue(*value);
    checkMark(DocInfoPdfmark(info, false));
    checkMark(DocInfoPdfmark(info, true));
    return 0;
}
