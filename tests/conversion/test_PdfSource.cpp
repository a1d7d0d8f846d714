// How libqpdf reads a PDF within the budget: the window over the file gives
// the bytes the file holds wherever libqpdf reads, seeks and looks for line
// ends (across the blocks of a file larger than the window too); a decoded
// stream stops at its limit; and what a PDF would take is foreseen from its
// objects before they are read.
#include "conversion/qpdf/PdfSource.h"

#include <gtest/gtest.h>

// Only the current interface of libqpdf's pointers, as the conversion core uses.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <QByteArray>
#include <QTemporaryFile>

#include <random>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A file of Size bytes: random text with line ends ("\r", "\n", "\r\n"
// and runs of them) here and there, as a PDF has them.
QByteArray textOf(qint64 Size, unsigned Seed) {
    std::mt19937 Random(Seed);
    QByteArray Bytes(Size, Qt::Uninitialized);
    for (qint64 I = 0; I < Size; ++I) {
        const unsigned Pick = Random() % 64;
        Bytes[I] = Pick == 0 ? '\r' : Pick == 1 ? '\n' : char('a' + Pick % 26);
    }
    return Bytes;
}

struct TOpenFile {
    QTemporaryFile File;
    int Fd = -1;
    explicit TOpenFile(const QByteArray& Bytes) {
        if (File.open()) {
            File.write(Bytes);
            File.flush();
            Fd = ::open(QFile::encodeName(File.fileName()).constData(), O_RDONLY | O_CLOEXEC);
        }
    }
    ~TOpenFile() {
        if (Fd >= 0)
            ::close(Fd);
    }
};

// What findAndSkipNextEOL gives by libqpdf's rule, on the bytes themselves.
std::pair<qint64, qint64> nextLineEnd(const QByteArray& Bytes, qint64 From) {
    qint64 I = From;
    while (I < Bytes.size() && Bytes[I] != '\r' && Bytes[I] != '\n')
        ++I;
    if (I == Bytes.size())
        return {I, I};
    qint64 After = I + 1;
    while (After < Bytes.size() && (Bytes[After] == '\r' || Bytes[After] == '\n'))
        ++After;
    return {I, After};
}

TEST(PdfSource, TheWindowGivesWhatTheFileHoldsWhereverItIsRead) {
    const qint64 Block = qint64(TFileWindow::BlockBytes);
    const qint64 Window = qint64(TFileWindow::WindowBytes);
    // Read whole; exactly the window; in blocks, with a short last block.
    for (const qint64 Size : {qint64(3000), Window, Window + 3 * Block + 777}) {
        SCOPED_TRACE(Size);
        const QByteArray Bytes = textOf(Size, unsigned(Size));
        TOpenFile Open(Bytes);
        ASSERT_GE(Open.Fd, 0);
        TFileWindow Source(Open.Fd);
        EXPECT_EQ(Source.Size(), Size);
        std::mt19937 Random(7);
        std::string Got;
        for (int Step = 0; Step < 3000; ++Step) {
            // Near block ends as often as anywhere.
            const qint64 Near = qint64(Random() % quint64(Size / Block + 1)) * Block;
            const qint64 At = std::clamp<qint64>(Near + qint64(Random() % 64) - 32 +
                                                     (Step % 3 == 0 ? qint64(Random() % Size) : 0),
                                                 0, Size);
            if (Step % 2 == 0)
                Source.seek(At, SEEK_SET);
            else
                Source.seek(At - Size, SEEK_END);
            ASSERT_EQ(Source.tell(), At);
            if (Step % 5 == 0) {
                const auto [End, After] = nextLineEnd(Bytes, At);
                ASSERT_EQ(Source.findAndSkipNextEOL(), End) << At;
                ASSERT_EQ(Source.tell(), After) << At;
                continue;
            }
            const size_t Lengths[] = {1, 100, size_t(Block) + 5, 3 * size_t(Block)};
            const size_t Length = Lengths[Random() % 4];
            Got.assign(Length, '\0');
            const size_t Read = Source.read(Got.data(), Length);
            const qint64 Expected = std::min<qint64>(qint64(Length), Size - At);
            ASSERT_EQ(qint64(Read), Expected) << At << " " << Length;
            ASSERT_EQ(QByteArray(Got.data(), qsizetype(Read)), Bytes.mid(At, Expected)) << At;
            ASSERT_EQ(Source.getLastOffset(), At);
            if (Read > 0) {
                Source.unreadCh(Got[Read - 1]);
                ASSERT_EQ(Source.tell(), At + qint64(Read) - 1);
            }
        }
    }
}

// A PDF of one page whose catalogue holds a stream of Inflated spaces,
// deflated, Objects small dictionaries of its own, and an indirect object of
// about Large bytes in the file: an array of zeros, or a stream of them
// kept raw.
QByteArray pdfWith(qint64 Inflated, int Objects, qint64 Large = 0, bool LargeStream = false) {
    QPDF Pdf;
    Pdf.emptyPDF();
    QPDFObjectHandle Page = Pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 100 100] >>"));
    Pdf.getRoot().replaceKey(
        "/Pages", Pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Pages /Count 1 >>")));
    Pdf.getRoot().getKey("/Pages").replaceKey("/Kids", QPDFObjectHandle::newArray({Page}));
    Page.replaceKey("/Parent", Pdf.getRoot().getKey("/Pages"));
    const QByteArray Deflated = qCompress(QByteArray(Inflated, ' '), 9).mid(4);
    QPDFObjectHandle Stream = QPDFObjectHandle::newStream(&Pdf);
    Stream.replaceStreamData(std::string(Deflated.constData(), size_t(Deflated.size())),
                             QPDFObjectHandle::newName("/FlateDecode"),
                             QPDFObjectHandle::newNull());
    Pdf.getRoot().replaceKey("/Metadata", Stream);
    QPDFObjectHandle Many = QPDFObjectHandle::newArray();
    for (int I = 0; I < Objects; ++I)
        Many.appendItem(Pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Annot /Rect [0 0 1 1] /Contents (x) >>")));
    Pdf.getRoot().replaceKey("/Viele", Many);
    if (Large > 0 && LargeStream) {
        Pdf.getRoot().replaceKey(
            "/Gross", QPDFObjectHandle::newStream(&Pdf, std::string(size_t(Large), '0')));
    } else if (Large > 0) {
        QPDFObjectHandle Zeros = QPDFObjectHandle::newArray();
        for (qint64 I = 0; I < Large / 2; ++I)
            Zeros.appendItem(QPDFObjectHandle::newInteger(0));
        Pdf.getRoot().replaceKey("/Gross", Pdf.makeIndirectObject(Zeros));
    }
    QPDFWriter Writer(Pdf);
    Writer.setOutputMemory();
    Writer.setCompressStreams(false);
    Writer.setDecodeLevel(qpdf_dl_none);
    Writer.setObjectStreamMode(qpdf_o_disable);
    Writer.write();
    const std::shared_ptr<Buffer> Out = Writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(Out->getBuffer()), qsizetype(Out->getSize()));
}

TEST(PdfSource, ADecodedStreamStopsAtItsLimit) {
    TOpenFile Open(pdfWith(1 << 20, 0));
    ASSERT_GE(Open.Fd, 0);
    QPDF Pdf;
    Pdf.processInputSource(std::make_shared<TFileWindow>(Open.Fd));
    QPDFObjectHandle Metadata = Pdf.getRoot().getKey("/Metadata");
    TBoundedCollector Exact(1 << 20, true);
    Exact.Decode(Metadata);
    EXPECT_EQ(Exact.Bytes(), std::string(1 << 20, ' '));
    TBoundedCollector Short((1 << 20) - 1, false);
    try {
        Short.Decode(Metadata);
        ADD_FAILURE() << "decoded past its limit";
    } catch (const TOverBudget& E) {
        EXPECT_EQ(E.What, TMemoryLimit::Stream);
    }
    EXPECT_LE(Short.Count(), (1 << 20) - 1);
}

TEST(PdfSource, WhatAPdfWouldTakeIsForeseenFromItsObjects) {
    // 20,000 small objects: a few MiB to check, tens of MiB to write again.
    TOpenFile Open(pdfWith(64, 20000));
    ASSERT_GE(Open.Fd, 0);
    struct Case {
        TPdfUse Use;
        qint64 Budget;
        bool Over;
    };
    const Case Cases[] = {
        {TPdfUse::Check, 64 << 20, false},    {TPdfUse::Check, 4 << 20, true},
        {TPdfUse::Objects, 128 << 20, false}, {TPdfUse::Objects, 32 << 20, true},
        {TPdfUse::Written, 32 << 20, true},   {TPdfUse::Check, 0, false}, // 0: no limit
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(int(C.Use));
        SCOPED_TRACE(C.Budget);
        QPDF Pdf;
        const auto Source = std::make_shared<TFileWindow>(Open.Fd);
        Pdf.processInputSource(Source);
        bool Over = false;
        try {
            ForeseeMemory(Pdf, *Source, C.Use, 0, C.Budget, TMemoryLimit::Check);
        } catch (const TOverBudget& E) {
            Over = true;
            EXPECT_EQ(E.What, TMemoryLimit::Check);
        }
        EXPECT_EQ(Over, C.Over);
    }
}

TEST(PdfSource, ALargeObjectWeighsByItsBytesUnlessItIsAStream) {
    // 1 MB of text in an array takes libqpdf tens of MiB once read; a stream
    // of 1 MB stays in the file, and only writing it holds it.
    struct Case {
        bool Stream;
        TPdfUse Use;
        bool Over;
    };
    const Case Cases[] = {
        {false, TPdfUse::Check, true},
        {true, TPdfUse::Check, false},
        {true, TPdfUse::Written, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Stream ? "stream" : "array");
        TOpenFile Open(pdfWith(64, 0, 1 << 20, C.Stream));
        ASSERT_GE(Open.Fd, 0);
        QPDF Pdf;
        const auto Source = std::make_shared<TFileWindow>(Open.Fd);
        Pdf.processInputSource(Source);
        bool Over = false;
        try {
            ForeseeMemory(Pdf, *Source, C.Use, 0, 16 << 20, TMemoryLimit::Check);
        } catch (const TOverBudget&) {
            Over = true;
        }
        EXPECT_EQ(Over, C.Over);
    }
}

} // namespace
