#include "common/AnsiText.h"

#include <QList>
#include <bit>
#include <cerrno>
#include <iconv.h>

namespace {

// One conversion through iconv. Input that the target cannot hold is replaced
// by `substitute` one input unit at a time, so the length relation stays
// predictable (one character in, one byte out).
std::string convert(const char* to, const char* from, const char* in, size_t inLen, size_t unit,
                    const std::string& substitute) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string out;
    char buffer[256];
    char* src = const_cast<char*>(in);
    while (inLen > 0) {
        char* dst = buffer;
        size_t room = sizeof buffer;
        const size_t rc = iconv(cd, &src, &inLen, &dst, &room);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            // Unconvertible or broken input: substitute and skip one unit.
            out += substitute;
            const size_t skip = inLen < unit ? inLen : unit;
            src += skip;
            inLen -= skip;
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace

std::string ToAnsiCodePage(const QString& text) {
    // UTF-32 makes every character one 4-byte unit, surrogate pairs included.
    const QList<uint> ucs4 = text.toUcs4();
    const char* utf32 = std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";
    return convert("CP1252", utf32, reinterpret_cast<const char*>(ucs4.constData()),
                   static_cast<size_t>(ucs4.size()) * 4, 4, "?");
}

QString FromAnsiCodePage(const std::string& bytes) {
    const std::string utf8 = convert("UTF-8", "CP1252", bytes.data(), bytes.size(), 1, "?");
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
