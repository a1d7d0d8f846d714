#pragma once
// Where QPDFWriter's encrypted PDF goes before it takes the plain one's
// place: collected in memory and written over the plain PDF at once (a
// typical PDF), or, for one too large for memory, written to a file without
// a name and then copied over it. Failures throw std::runtime_error with the
// system's reason.
#include <qpdf/Pipeline.hh>

#include <string>

#include <sys/types.h>

// What QPDFWriter writes, collected in one string reserved for about the
// size of the plain PDF, so that it goes into the file with one write and is
// not copied on the way.
class TCollected : public Pipeline {
public:
    explicit TCollected(size_t Expected) : Pipeline("PDF", nullptr) {
        Bytes.reserve(Expected + Expected / 8 + 4096);
    }
    void write(unsigned char const* Data, size_t Length) override {
        Bytes.append(reinterpret_cast<const char*>(Data), Length);
    }
    void finish() override {}
    std::string Bytes;
};

// What QPDFWriter writes, written to Fd from where it is in pieces of a MiB.
class TWrittenOut : public Pipeline {
public:
    explicit TWrittenOut(int Fd) : Pipeline("PDF", nullptr), FFd(Fd) { FBuffer.reserve(kPiece); }
    void write(unsigned char const* Data, size_t Length) override;
    void finish() override { flush(); }

private:
    static constexpr size_t kPiece = 1 << 20;
    void flush();
    int FFd;
    std::string FBuffer;
};

// A file without a name in Folder (-1: TMPDIR), gone once it is closed.
int UnnamedFile(int Folder);

// Makes To hold exactly what From holds (Size bytes from its start).
void CopyWhole(int From, int To, off_t Size);

// Makes Fd hold exactly Bytes: written from its start over what it held,
// the rest cut off.
void WriteWhole(int Fd, const std::string& Bytes);
