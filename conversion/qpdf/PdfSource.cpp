#include "conversion/qpdf/PdfSource.h"

#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What libqpdf 11.3 holds, measured with velmora-cli's peak memory over
// PDFs of 400,000 small objects (400,000 annotations of one page: 1,335 MiB
// to encrypt, 188 MiB to check; 100,000 pages: 804 and 85 MiB): its
// cross-reference entry and the unread object's place for every object of a
// check, and an object read (a dictionary of a few keys with its values)
// where every object is read, the most measured; an object of many bytes (an
// array of references or numbers) takes about this many bytes per byte of
// its text.
constexpr qint64 kCheckObject = 200;
constexpr qint64 kReadObject = 3584;
constexpr qint64 kPerTextByte = 32;
// QPDFWriter's copies of the stream it writes (measured: 1,876 MiB for an
// image of 930 MB, AES-256).
constexpr qint64 kStreamCopies = 2;
// An object that spans at least this many bytes of the file is looked at:
// a stream keeps its data in the file, any other object is read whole.
constexpr qpdf_offset_t kLargeObject = 64 << 10;
// libqpdf itself, with a PDF of a page open.
constexpr qint64 kBase = 2 << 20;

[[noreturn]] void throwSystemError() {
    throw std::runtime_error(strerror(errno));
}

// Where the objects end: at the cross-reference table that startxref names
// (the end of the file when it names none after Last, the last object).
qpdf_offset_t objectsEnd(const TFileWindow& Source, qpdf_offset_t Last) {
    constexpr size_t Tail = 1024;
    const qpdf_offset_t From = std::max<qpdf_offset_t>(Source.Size() - qpdf_offset_t(Tail), 0);
    const std::string Bytes = Source.BytesAt(From, Tail);
    const size_t Key = Bytes.rfind("startxref");
    if (Key == std::string::npos)
        return Source.Size();
    const qpdf_offset_t XRef = std::strtoll(Bytes.c_str() + Key + 9, nullptr, 10);
    return XRef > Last && XRef < Source.Size() ? XRef : Source.Size();
}

// Whether the object that ends at End is a stream, by its last bytes
// ("endstream endobj" with line ends between): an object is not parsed to
// tell, as parsing a large one is what its size is weighed for.
bool endsAsStream(const TFileWindow& Source, qpdf_offset_t End) {
    constexpr size_t Tail = 64;
    const qpdf_offset_t From = std::max<qpdf_offset_t>(End - qpdf_offset_t(Tail), 0);
    std::string Bytes = Source.BytesAt(From, size_t(End - From));
    const auto trimEnd = [&Bytes] {
        while (!Bytes.empty() && std::strchr(" \t\r\n\f", Bytes.back()) && Bytes.back() != '\0')
            Bytes.pop_back();
    };
    const auto dropWord = [&Bytes](const std::string& Word) {
        if (Bytes.size() < Word.size() ||
            Bytes.compare(Bytes.size() - Word.size(), Word.size(), Word) != 0)
            return false;
        Bytes.resize(Bytes.size() - Word.size());
        return true;
    };
    // An object may be followed by a comment or the cross-reference table
    // before the next one; only its own end counts.
    const size_t Obj = Bytes.rfind("endobj");
    if (Obj == std::string::npos)
        return false;
    Bytes.resize(Obj);
    trimEnd();
    return dropWord("endstream");
}

} // namespace

TFileWindow::TFileWindow(int Fd) : FFd(Fd) {
    struct stat St {};
    if (::fstat(Fd, &St) != 0)
        throwSystemError();
    FSize = St.st_size > 0 ? qpdf_offset_t(St.st_size) : 0;
    const bool Whole = FSize <= qpdf_offset_t(WindowBytes);
    FBlockBytes = Whole ? std::max<size_t>(size_t(FSize), 1) : BlockBytes;
    FBlocks.resize(Whole ? 1 : WindowBytes / BlockBytes);
}

size_t TFileWindow::readAt(char* Into, size_t Length, qpdf_offset_t Offset) const {
    size_t Done = 0;
    while (Done < Length) {
        const ssize_t Got = ::pread(FFd, Into + Done, Length - Done, off_t(Offset) + off_t(Done));
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0)
            throwSystemError();
        if (Got == 0)
            break;
        Done += size_t(Got);
    }
    return Done;
}

std::string TFileWindow::BytesAt(qpdf_offset_t Offset, size_t Length) const {
    std::string Bytes(Length, '\0');
    Bytes.resize(readAt(Bytes.data(), Length, Offset));
    return Bytes;
}

const TFileWindow::TBlock& TFileWindow::blockAt(qpdf_offset_t Offset) {
    const qpdf_offset_t Start = Offset - Offset % qpdf_offset_t(FBlockBytes);
    if (FBlocks[FLast].Start != Start) {
        size_t Oldest = 0;
        FLast = FBlocks.size();
        for (size_t I = 0; I < FBlocks.size() && FLast == FBlocks.size(); ++I) {
            if (FBlocks[I].Start == Start)
                FLast = I;
            else if (FBlocks[I].Used < FBlocks[Oldest].Used)
                Oldest = I;
        }
        if (FLast == FBlocks.size()) {
            TBlock& Block = FBlocks[FLast = Oldest];
            if (!Block.Data)
                Block.Data.reset(new char[FBlockBytes]);
            Block.Start = -1;
            Block.Length = readAt(Block.Data.get(), FBlockBytes, Start);
            Block.Start = Start;
        }
    }
    TBlock& Block = FBlocks[FLast];
    Block.Used = ++FClock;
    if (Offset >= Block.Start + qpdf_offset_t(Block.Length))
        throw std::runtime_error("the PDF became shorter while it was read");
    return Block;
}

size_t TFileWindow::read(char* Buffer, size_t Length) {
    if (FOffset < 0)
        throw std::logic_error("TFileWindow: offset before the start");
    if (FOffset >= FSize) {
        last_offset = FSize;
        return 0;
    }
    last_offset = FOffset;
    const size_t Wanted = size_t(std::min<qpdf_offset_t>(FSize - FOffset, qpdf_offset_t(Length)));
    if (Wanted >= FBlockBytes && FBlocks.size() > 1) {
        const size_t Done = readAt(Buffer, Wanted, FOffset);
        FOffset += qpdf_offset_t(Done);
        return Done;
    }
    size_t Done = 0;
    while (Done < Wanted) {
        const TBlock& Block = blockAt(FOffset);
        const size_t Part =
            std::min(Wanted - Done, size_t(Block.Start + qpdf_offset_t(Block.Length) - FOffset));
        memcpy(Buffer + Done, Block.Data.get() + (FOffset - Block.Start), Part);
        Done += Part;
        FOffset += qpdf_offset_t(Part);
    }
    return Done;
}

qpdf_offset_t TFileWindow::findAndSkipNextEOL() {
    // As libqpdf's own sources: the offset of the next line end, and the
    // position after the line ends that follow it.
    char C = 0;
    while (read(&C, 1) == 1)
        if (C == '\r' || C == '\n') {
            const qpdf_offset_t End = FOffset - 1;
            while (read(&C, 1) == 1)
                if (C != '\r' && C != '\n') {
                    unreadCh(C);
                    break;
                }
            return End;
        }
    return FOffset;
}

void TFileWindow::seek(qpdf_offset_t Offset, int Whence) {
    switch (Whence) {
    case SEEK_SET:
        FOffset = Offset;
        break;
    case SEEK_END:
        FOffset = FSize + Offset;
        break;
    case SEEK_CUR:
        FOffset += Offset;
        break;
    default:
        throw std::logic_error("TFileWindow: unknown whence");
    }
    if (FOffset < 0)
        throw std::runtime_error("PDF: seek before the start of the file");
}

void TBoundedCollector::write(unsigned char const* Data, size_t Length) {
    // libqpdf takes an exception of a pipeline for a damaged stream: the
    // caller asks Over() afterwards.
    if (FOver || qint64(FCount + Length) > FLimit) {
        FOver = true;
        throw TOverBudget(TMemoryLimit::Stream);
    }
    FCount += Length;
    if (FKeep)
        FBytes.append(reinterpret_cast<const char*>(Data), Length);
}

void TBoundedCollector::Decode(QPDFObjectHandle Stream) {
    Stream.pipeStreamData(this, 0, qpdf_dl_generalized, true);
    if (FOver)
        throw TOverBudget(TMemoryLimit::Stream);
}

void ForeseeMemory(QPDF& Pdf, const TFileWindow& Source, TPdfUse Use, qint64 Extra, qint64 Budget,
                   TMemoryLimit Limit) {
    if (Budget <= 0)
        return;
    qint64 Need = kBase + Extra + std::min<qint64>(Source.Size(), TFileWindow::WindowBytes);
    const auto over = [&] {
        if (Need > Budget)
            throw TOverBudget(Limit);
    };
    const std::map<QPDFObjGen, QPDFXRefEntry> XRef = Pdf.getXRefTable();
    Need += qint64(XRef.size()) * (Use == TPdfUse::Check ? kCheckObject : kReadObject);
    qint64 Largest = 0; // stream, by its span in the file
    over();
    std::vector<std::pair<qpdf_offset_t, QPDFObjGen>> Placed;
    std::set<int> ObjectStreams;
    for (const auto& [Id, Entry] : XRef) {
        if (Entry.getType() == 1)
            Placed.emplace_back(Entry.getOffset(), Id);
        else if (Entry.getType() == 2)
            ObjectStreams.insert(Entry.getObjStreamNumber());
    }
    // An object stream is decoded whole as soon as one of its objects is
    // read, the check's too.
    for (const int Number : ObjectStreams) {
        TBoundedCollector Decoded(Budget - Need, false);
        QPDFObjectHandle Stream = Pdf.getObjectByID(Number, 0);
        if (Stream.isStream())
            Decoded.Decode(Stream);
        Need += Decoded.Count() * kPerTextByte;
        over();
    }
    std::sort(Placed.begin(), Placed.end());
    for (size_t I = 0; I < Placed.size(); ++I) {
        const qpdf_offset_t End =
            I + 1 < Placed.size() ? Placed[I + 1].first : objectsEnd(Source, Placed[I].first);
        const qpdf_offset_t Span = End - Placed[I].first;
        if (Span < kLargeObject)
            continue;
        if (endsAsStream(Source, End)) {
            if (Use == TPdfUse::Written && Span > Largest) {
                Need += (Span - Largest) * kStreamCopies;
                Largest = Span;
            }
        } else {
            Need += qint64(Span) * kPerTextByte;
        }
        over();
    }
}
