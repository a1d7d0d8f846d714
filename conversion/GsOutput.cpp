#include "conversion/GsOutput.h"

#include "common/TextUtils.h"

#include <QLocale>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

const char* findByte(const char* Data, qsizetype Size, char Byte) {
    return static_cast<const char*>(std::memchr(Data, Byte, static_cast<size_t>(Size)));
}

// Growth that never reserves beyond what the buffer may hold at most.
void reserveBounded(QByteArray& Buffer, qsizetype Needed, qsizetype Limit) {
    if (Needed <= Buffer.capacity())
        return;
    Buffer.reserve(std::min(Limit, std::max({Needed, 2 * Buffer.capacity(), qsizetype(4096)})));
}

// Kept lines are stored each ended by LF; only LF ends a line, so the bytes
// split back exactly. Decoded as a whole, after the last chunk came.
QStringList splitKept(const QByteArray& Bytes) {
    if (Bytes.isEmpty())
        return {};
    QString Text = ConvertFromCodePage(Bytes, GsOutputCodePage);
    Text.chop(1);
    return Text.split(u'\n');
}

} // namespace

QString GsOmissionLine(qsizetype OmittedBytes) {
    const QString Amount = QLocale(QLocale::German).toString(qlonglong(OmittedBytes));
    return QStringLiteral("… hier sind %1 %2 der Ausgabe von Ghostscript ausgelassen …")
        .arg(Amount, OmittedBytes == 1 ? QStringLiteral("Byte") : QStringLiteral("Bytes"));
}

TGsOutputFilter::TGsOutputFilter(qsizetype KeepHead, qsizetype KeepTail, bool DropComments)
    : FKeepHead(std::max(KeepHead, qsizetype(0))), FKeepTail(std::max(KeepTail, qsizetype(0))),
      FDropComments(DropComments) {}

void TGsOutputFilter::Feed(QByteArrayView Chunk) {
    const char* Data = Chunk.data();
    qsizetype Size = Chunk.size();
    const bool MayHoldZeros = Size > 0 && findByte(Data, Size, '\0') != nullptr;
    while (Size > 0) {
        const char* LineFeed = findByte(Data, Size, '\n');
        const qsizetype Piece = LineFeed ? LineFeed - Data : Size;
        if (LineFeed && !MayHoldZeros && FLineSize == 0) {
            // The whole line lies in this chunk: judged and kept from here,
            // without carrying it.
            if (Piece < 2 || Data[0] != '%' || Data[1] != '%') {
                const bool EndsCR = Piece > 0 && Data[Piece - 1] == '\r';
                keepLine(Data, Piece - (EndsCR ? 1 : 0), true);
            }
        } else {
            feedPiece(Data, Piece, MayHoldZeros);
            if (LineFeed)
                endLine(FLineEndsCR);
        }
        if (!LineFeed)
            break;
        Data += Piece + 1;
        Size -= Piece + 1;
    }
}

void TGsOutputFilter::Finish() {
    if (FLineSize > 0)
        endLine(false);
}

QStringList TGsOutputFilter::Lines() const {
    QStringList Result = splitKept(FHead);
    if (Omitted() > 0)
        Result << GsOmissionLine(Omitted());
    Result << splitKept(tailBytes());
    return Result;
}

QString TGsOutputFilter::Text() const {
    // Each kept part ends with its last line's line feed, which joins it to
    // the next part; the last one's goes.
    QString Result = ConvertFromCodePage(FHead, GsOutputCodePage);
    if (Omitted() > 0)
        Result += GsOmissionLine(Omitted()) + u'\n';
    Result += ConvertFromCodePage(tailBytes(), GsOutputCodePage);
    Result.chop(1);
    return Result;
}

qsizetype TGsOutputFilter::RetainedBytes() const {
    return FHead.capacity() + FTail.capacity() + FLine.capacity();
}

void TGsOutputFilter::feedPiece(const char* Data, qsizetype Size, bool MayHoldZeros) {
    while (Size > 0) {
        const char* Zero = MayHoldZeros ? findByte(Data, Size, '\0') : nullptr;
        const qsizetype Run = Zero ? Zero - Data : Size;
        if (Run > 0)
            appendRun(Data, Run);
        if (!Zero)
            break;
        Data += Run + 1;
        Size -= Run + 1;
    }
}

// A run of bytes of the current line, free of zeros and line feeds.
void TGsOutputFilter::appendRun(const char* Data, qsizetype Size) {
    for (qsizetype I = 0; FLineSize + I < 2 && I < Size; ++I)
        FLineStart[FLineSize + I] = Data[I];
    FLineSize += Size;
    FLineEndsCR = Data[Size - 1] == '\r';
    if (FLineKind == TLineKind::Undecided && FLineSize >= 2)
        FLineKind = FDropComments && FLineStart[0] == '%' && FLineStart[1] == '%'
                        ? TLineKind::Comment
                        : TLineKind::Shown;
    if (FLineKind == TLineKind::Comment) {
        FLine.resize(0);
        return;
    }
    if (FLineTooLong)
        return;
    // A CR at the end may still turn out to be part of the line end.
    const qsizetype Room = lineRoom();
    if (FLineSize - (FLineEndsCR ? 1 : 0) + 1 > Room) {
        FLineTooLong = true;
        FLine = QByteArray();
        return;
    }
    reserveBounded(FLine, FLineSize, Room);
    FLine.append(Data, Size);
}

void TGsOutputFilter::endLine(bool StripCR) {
    if (FLineKind != TLineKind::Comment) {
        // Fewer than two bytes (still undecided) is no comment either.
        keepLine(FLine.constData(), FLineSize - (StripCR ? 1 : 0), !FLineTooLong);
    }
    resetLine();
}

// Size is the line's length without its line end. A line too long to keep
// comes not stored: only counted.
void TGsOutputFilter::keepLine(const char* Data, qsizetype Size, bool Stored) {
    ++FShownLines;
    FShownBytes += Size + 1;
    if (FHeadOpen) {
        if (Stored && Size + 1 <= FKeepHead - FHead.size()) {
            reserveBounded(FHead, FHead.size() + Size + 1, FKeepHead);
            FHead.append(Data, Size);
            FHead.append('\n');
            return;
        }
        // The head ends at the first line that does not fit, so it stays
        // the unbroken beginning of the output.
        FHeadOpen = false;
    }
    if (!Stored || Size + 1 > FKeepTail) {
        FTailStart = 0;
        FTailUsed = 0;
        return;
    }
    tailPush(QByteArrayView(Data, Size));
}

// What the current line may grow to and still be kept somewhere.
qsizetype TGsOutputFilter::lineRoom() const {
    return FHeadOpen ? std::max(FKeepHead - FHead.size(), FKeepTail) : FKeepTail;
}

void TGsOutputFilter::tailPush(QByteArrayView Content) {
    const qsizetype Needed = Content.size() + 1;
    while (FTailUsed + Needed > FKeepTail)
        tailDropOldest();
    if (FTailUsed + Needed > FTail.size())
        tailGrow(FTailUsed + Needed);
    const qsizetype Capacity = FTail.size();
    qsizetype At = (FTailStart + FTailUsed) % Capacity;
    const qsizetype First = std::min(Content.size(), Capacity - At);
    char* Ring = FTail.data();
    std::memcpy(Ring + At, Content.data(), static_cast<size_t>(First));
    std::memcpy(Ring, Content.data() + First, static_cast<size_t>(Content.size() - First));
    At = (At + Content.size()) % Capacity;
    Ring[At] = '\n';
    FTailUsed += Needed;
}

void TGsOutputFilter::tailDropOldest() {
    const qsizetype Capacity = FTail.size();
    const char* Ring = FTail.constData();
    const qsizetype First = std::min(FTailUsed, Capacity - FTailStart);
    qsizetype Length;
    if (const char* End = findByte(Ring + FTailStart, First, '\n'))
        Length = End - (Ring + FTailStart) + 1;
    else
        Length = First + (findByte(Ring, FTailUsed - First, '\n') - Ring) + 1;
    FTailStart = (FTailStart + Length) % Capacity;
    FTailUsed -= Length;
    if (FTailUsed == 0)
        FTailStart = 0;
}

// The ring grows as lines come until it reaches KeepTail, unrolled on the way.
void TGsOutputFilter::tailGrow(qsizetype Needed) {
    QByteArray Grown(std::min(FKeepTail, std::max({Needed, 2 * FTail.size(), qsizetype(4096)})),
                     Qt::Uninitialized);
    const QByteArray Old = tailBytes();
    std::memcpy(Grown.data(), Old.constData(), static_cast<size_t>(Old.size()));
    FTail = std::move(Grown);
    FTailStart = 0;
}

QByteArray TGsOutputFilter::tailBytes() const {
    QByteArray Bytes(FTailUsed, Qt::Uninitialized);
    if (FTailUsed == 0)
        return Bytes;
    const qsizetype First = std::min(FTailUsed, FTail.size() - FTailStart);
    std::memcpy(Bytes.data(), FTail.constData() + FTailStart, static_cast<size_t>(First));
    std::memcpy(Bytes.data() + First, FTail.constData(), static_cast<size_t>(FTailUsed - First));
    return Bytes;
}

void TGsOutputFilter::resetLine() {
    // Once the head is full the carry need not hold more than the tail takes.
    if (!FHeadOpen && FLine.capacity() > FKeepTail)
        FLine = QByteArray();
    else
        FLine.resize(0);
    FLineSize = 0;
    FLineKind = TLineKind::Undecided;
    FLineTooLong = false;
    FLineEndsCR = false;
}
