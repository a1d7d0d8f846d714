// What setting a PDF's title, author and creator from the header comments
// costs, by the two routes there are, over groff documents of a typical
// manual page's length with a UTF-8 %%Title and %%For:
//  - Conversion, ResidentConversion: one file converted by the process
//    engine and by a resident worker, for scale (both include the pdfmark
//    route, which is what the program does; the resident one counts the
//    files its worker took and those that went to the process engine);
//  - PdfmarkRoute: what that route adds to a conversion: reading the header
//    and writing the job's prologue with the pdfmark (Ghostscript then runs
//    one pdfmark more);
//  - QpdfRoute: what setting the values in the written PDF would add:
//    libqpdf reading the PDF, setting the three strings and writing it again
//    (in memory, so a lower bound; every unprotected PDF would need this
//    rewrite, where today libqpdf only reads it, and PDF/A would need its
//    XMP metadata rewritten too).
// VELMORA_BENCH_FILES documents (default 10).
#define POINTERHOLDER_TRANSITION 4

#include "bench/BenchSupport.h"
#include "conversion/DocInfo.h"
#include "conversion/GsEngine.h"

#include <benchmark/benchmark.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace velmora::bench;

QByteArray titled(int I) {
    QByteArray Roff = ".TH BERICHT 1\n.SH NAME\nbericht \\- sizes and weights\n.SH DESCRIPTION\n";
    for (int P = 0; P < 40; ++P)
        Roff += "A paragraph of running text on sizes, measures and weights, number " +
                QByteArray::number(P) + ", which runs over several lines of the page.\n.PP\n";
    QByteArray Ps = groffPostScript(Roff, QStringLiteral("-man"));
    const qsizetype Line = Ps.indexOf('\n') + 1;
    Ps.insert(Line, "%%Title: Bericht über Größen " + QByteArray::number(I) + "\n%%For: Jörg\n");
    return Ps;
}

struct TFixture {
    TFixture() {
        Files = writeDocuments(
            Dir.filePath(QStringLiteral("ps")), envOr("VELMORA_BENCH_FILES", 10),
            [](int I) { return QStringLiteral("bericht%1.ps").arg(I); }, titled);
        Dest = Dir.filePath(QStringLiteral("pdf"));
        QDir().mkpath(Dest);
        TNullReport Report;
        TProcessEngine Engine(Report);
        for (const QString& F : Files) {
            Engine.ConvertFile(job(F));
            QFile Pdf(OutputPath(F, Dest));
            Pdf.open(QIODevice::ReadOnly);
            Pdfs.push_back(Pdf.readAll().toStdString());
        }
    }
    TGsJob job(const QString& File) const {
        return TGsJob{QStringLiteral("/usr"),
                      File,
                      Dest,
                      QStringLiteral("screen"),
                      QStringLiteral("128"),
                      nullptr,
                      -4,
                      false,
                      false,
                      120000};
    }
    QTemporaryDir Dir;
    QStringList Files;
    QString Dest;
    std::vector<std::string> Pdfs;
};

TFixture& fixture() {
    static TFixture F;
    return F;
}

void Conversion(benchmark::State& State) {
    TFixture& F = fixture();
    TNullReport Report;
    TProcessEngine Engine(Report);
    qsizetype I = 0;
    for (auto _ : State)
        benchmark::DoNotOptimize(Engine.ConvertFile(F.job(F.Files[I++ % F.Files.size()])));
}

// The same in a resident worker, where a conversion costs far less.
void ResidentConversion(benchmark::State& State) {
    TFixture& F = fixture();
    TNullReport Report;
    TResidentEngine Engine(Report);
    Engine.SetFilesAhead(1 << 20);
    qsizetype I = 0;
    for (auto _ : State)
        benchmark::DoNotOptimize(Engine.ConvertFile(F.job(F.Files[I++ % F.Files.size()])));
    State.counters["resident"] = Engine.ResidentConversions();
    State.counters["fallbacks"] = Engine.Fallbacks();
}

void PdfmarkRoute(benchmark::State& State) {
    TFixture& F = fixture();
    std::vector<int> Fds;
    for (const QString& File : F.Files)
        Fds.push_back(::open(QFile::encodeName(File).constData(), O_RDONLY | O_CLOEXEC));
    const QByteArray Prologue = QFile::encodeName(F.Dir.filePath(QStringLiteral("prologue.ps")));
    std::size_t I = 0;
    for (auto _ : State) {
        const QByteArray Program = DocInfoProgram(ReadDocInfoFile(Fds[I++ % Fds.size()]), false);
        const int Out =
            ::open(Prologue.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        benchmark::DoNotOptimize(::write(Out, Program.constData(), size_t(Program.size())));
        ::close(Out);
    }
    for (int Fd : Fds)
        ::close(Fd);
}

// The header alone, of the route's cost.
void ReadHeader(benchmark::State& State) {
    TFixture& F = fixture();
    const int Fd = ::open(QFile::encodeName(F.Files[0]).constData(), O_RDONLY | O_CLOEXEC);
    for (auto _ : State)
        benchmark::DoNotOptimize(ReadDocInfoFile(Fd));
    ::close(Fd);
}

void QpdfRoute(benchmark::State& State) {
    TFixture& F = fixture();
    std::size_t I = 0;
    for (auto _ : State) {
        const std::string& Bytes = F.Pdfs[I++ % F.Pdfs.size()];
        QPDF Pdf;
        Pdf.processMemoryFile("in.pdf", Bytes.data(), Bytes.size());
        QPDFObjectHandle Info = Pdf.getTrailer().getKey("/Info");
        Info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString("Bericht über Größen"));
        Info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString("Jörg"));
        QPDFWriter Writer(Pdf);
        Writer.setOutputMemory();
        Writer.write();
        benchmark::DoNotOptimize(Writer.getBufferSharedPointer());
    }
}

BENCHMARK(Conversion)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ResidentConversion)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(PdfmarkRoute)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadHeader)->Unit(benchmark::kMicrosecond);
BENCHMARK(QpdfRoute)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
