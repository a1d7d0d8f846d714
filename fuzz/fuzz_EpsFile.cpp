// The start of a PostScript file is outside input: telling EPS from other
// files and reading the header's bounding box must stay inside the bytes and
// give only boxes with an area, whose page program is plain ASCII.
#include "conversion/EpsFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)IsEps(QStringLiteral("datei.ps"),
                bytes.first(std::min<qsizetype>(bytes.size(), EpsProbeBytes)));
    (void)GsTakesAsEps(bytes);
    if (const std::optional<TEpsBox> box = EpsBoundingBox(bytes)) {
        if (!(box->Urx > box->Llx && box->Ury > box->Lly))
            __builtin_trap();
        for (const char c : EpsCropProgram(*box))
            if (c != '\n' && (c < 0x20 || c > 0x7E))
                __builtin_trap();
    }
    return 0;
}
