// Ghostscript's console output is whatever the interpreter (or the file it
// ran) prints; the filter that judges a conversion by it must take any bytes.
// Fed the bytes in pieces, the filter must agree with itself fed them at
// once with room for every line: the same lines without limits, and with
// small limits the same verdict, a first and a last run of those lines, and
// no more memory than the limits allow.
#include "conversion/GsOutput.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

QStringList wholeLines(const QByteArray& Bytes) {
    TGsOutputFilter Filter(std::numeric_limits<qsizetype>::max(), 0);
    Filter.Feed(Bytes);
    Filter.Finish();
    return Filter.Lines();
}

// Pieces whose sizes come from the bytes themselves, so the fuzzer steers
// where the cuts fall.
void feedInPieces(TGsOutputFilter& Filter, const QByteArray& Bytes) {
    qsizetype At = 0;
    while (At < Bytes.size()) {
        const qsizetype Size =
            std::min(Bytes.size() - At, qsizetype(static_cast<unsigned char>(Bytes[At]) % 23));
        Filter.Feed(QByteArrayView(Bytes).sliced(At, Size));
        At += Size;
        if (Size == 0) {
            Filter.Feed(QByteArrayView(Bytes).sliced(At, 1));
            ++At;
        }
    }
    Filter.Finish();
}

void checkStreaming(const QByteArray& Bytes, const QStringList& All) {
    TGsOutputFilter Whole(Bytes.size() + 1, 0);
    feedInPieces(Whole, Bytes);
    if (Whole.Lines() != All || Whole.Omitted() != 0 || Whole.Clean() != All.isEmpty())
        __builtin_trap(); // limits that hold everything change nothing

    const qsizetype Head = Bytes.size() % 61, Tail = (Bytes.size() / 61) % 53;
    TGsOutputFilter Filter(Head, Tail);
    feedInPieces(Filter, Bytes);
    if (Filter.Clean() != All.isEmpty() || Filter.Omitted() < 0)
        __builtin_trap(); // the verdict counts lines left out
    if (Filter.RetainedBytes() > Head + Tail + std::max(Head, Tail))
        __builtin_trap();
    const QStringList Lines = Filter.Lines();
    if (Filter.Omitted() == 0) {
        if (Lines != All)
            __builtin_trap();
        return;
    }
    const qsizetype Mark = Lines.indexOf(GsOmissionLine(Filter.Omitted()));
    if (Mark < 0 || Lines.mid(0, Mark) != All.mid(0, Mark) ||
        Lines.mid(Mark + 1) != All.mid(All.size() - (Lines.size() - Mark - 1)))
        __builtin_trap(); // kept lines are a first and a last run, whole
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = wholeLines(bytes);
    qsizetype kept = 0;
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("%%")) || line.contains(QStringLiteral("\r\n")) ||
            line.contains(QChar(0)))
            __builtin_trap(); // comments go, lines never hold a line break or a zero
        kept += line.size();
    }
    if (kept > bytes.size())
        __builtin_trap(); // one character per byte at most
    checkStreaming(bytes, lines);
    return 0;
}
