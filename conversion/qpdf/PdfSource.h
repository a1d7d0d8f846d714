#pragma once
// How libqpdf gets at a PDF within the memory one file may take (see
// MemoryBudget.h): the PDF read from its descriptor through a window of at
// most a few MiB, the memory its objects would take foreseen before they are
// read, and the decoding of a stream stopped at the budget.
#include "conversion/MemoryBudget.h"

#include <qpdf/InputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Thrown inside the module when a PDF would take more than its budget;
// caught at the module's edge, which says so.
struct TOverBudget : std::runtime_error {
    explicit TOverBudget(TMemoryLimit Limit)
        : std::runtime_error("over the memory budget"), What(Limit) {}
    TMemoryLimit What;
};

// The PDF of a descriptor, read with pread through a window of its bytes.
// libqpdf reads in small pieces and seeks before most of them; a file read
// that way costs a system call per piece, which for a typical PDF took
// longer than parsing it. A PDF up to the window's size is read whole with
// its first read, as fast as reading it into memory beforehand. A larger one
// is held in blocks of 64 KiB, the window's worth of them, the least used
// giving way: the writer reads the objects of such a PDF in the order of
// their pages, which jumps back and forth (one window that moved took ten
// times as long for 100,000 pages). A read of a block or more (a stream's
// data) goes straight into the caller's buffer.
class TFileWindow : public InputSource {
public:
    static constexpr size_t WindowBytes = size_t(4) << 20;
    static constexpr size_t BlockBytes = size_t(64) << 10;

    // Fd stays the caller's; its size is taken now (a PDF does not grow
    // while it is checked). Throws std::runtime_error when it cannot be read.
    explicit TFileWindow(int Fd);

    qpdf_offset_t findAndSkipNextEOL() override;
    std::string const& getName() const override { return FName; }
    qpdf_offset_t tell() override { return FOffset; }
    void seek(qpdf_offset_t Offset, int Whence) override;
    void rewind() override { FOffset = 0; }
    size_t read(char* Buffer, size_t Length) override;
    void unreadCh(char) override {
        if (FOffset > 0)
            --FOffset;
    }

    qpdf_offset_t Size() const { return FSize; }
    // Up to Length bytes of the file from Offset, read past the window.
    std::string BytesAt(qpdf_offset_t Offset, size_t Length) const;

private:
    struct TBlock {
        qpdf_offset_t Start = -1; // holds [Start, Start + Length) of the file
        size_t Length = 0;
        unsigned long Used = 0; // when it was last read from
        std::unique_ptr<char[]> Data;
    };
    // The block that holds the byte at Offset (below FSize), read in.
    const TBlock& blockAt(qpdf_offset_t Offset);
    size_t readAt(char* Into, size_t Length, qpdf_offset_t Offset) const;

    int FFd;
    std::string FName = "PDF";
    qpdf_offset_t FSize = 0;
    qpdf_offset_t FOffset = 0;
    size_t FBlockBytes = 0; // the whole file when it fits the window
    std::vector<TBlock> FBlocks;
    size_t FLast = 0; // the block read from last
    unsigned long FClock = 0;
};

// Takes a stream's decoded bytes, up to Limit of them (kept when Keep);
// beyond that the decoding stops and Decode throws TOverBudget (Stream), so
// that a stream that inflates without end stops there.
class TBoundedCollector : public Pipeline {
public:
    TBoundedCollector(qint64 Limit, bool Keep)
        : Pipeline("bounded", nullptr), FLimit(Limit), FKeep(Keep) {}
    // Decodes Stream into the collector.
    void Decode(QPDFObjectHandle Stream);
    void write(unsigned char const* Data, size_t Length) override;
    void finish() override {}
    const std::string& Bytes() const { return FBytes; }
    qint64 Count() const { return qint64(FCount); }

private:
    qint64 FLimit;
    bool FKeep;
    bool FOver = false;
    size_t FCount = 0;
    std::string FBytes;
};

// What a use of a PDF holds in memory besides its streams.
enum class TPdfUse {
    Check,   // its structure and the first branch of its page tree
    Objects, // every object (the fonts of every page for PDF/A)
    Written, // every object, written again: QPDFWriter holds each stream's
             // data whole while it writes it, twice when it encrypts it
};

// Measures what Use of the opened Pdf (read from Source) would take, from
// its cross-reference table: every object at what one takes in libqpdf (read
// or not, as Use reads them), an object that is large in the file (not a
// stream: the check reads the first page, whose annotations may be one) at
// what its bytes take, an object stream at what its decoded bytes take
// (decoded here, stopped at Budget), and for Written the largest stream at
// what QPDFWriter's copies of it take. Throws TOverBudget (Limit) when that, with Extra bytes of
// the caller's, is more than Budget; Budget 0 measures nothing.
void ForeseeMemory(QPDF& Pdf, const TFileWindow& Source, TPdfUse Use, qint64 Extra, qint64 Budget,
                   TMemoryLimit Limit);
