// The version reader is handed whatever file it is pointed at; it must stay
// inside the file's bytes whatever they hold.
#include "common/VersionInfo.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray image(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&image);
    if (!buffer.open(QIODevice::ReadOnly))
        return 0;
    if (const std::optional<QByteArray> block = ReadElfSection(buffer, VersionBlockSection))
        ParseVersionBlock(*block);
    ParseVersionBlock(image);
    return 0;
}
