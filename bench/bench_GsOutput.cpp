// Filtering Ghostscript's console output as it arrives: 100 MB and 1 GB of
// output shaped like a real run (page lines, "%%" comments, font messages,
// error reports with their stacks, code page 850 text, the odd very long
// line) fed in 64 KiB chunks, the size a pipe hands over. The filter must stay
// linear (at most 2 s per GB) and hold only its kept head and tail, however
// much comes. Also one line of 1 GB without a line end. And a whole
// conversion whose Ghostscript (a stand-in script) writes 1 GB of that output
// before it ends: the pipe, the filter and the report together, which is what
// the window and velmora-cli run.
//
// Counters: s_per_GB (wall time of Feed, Finish and Lines per 10^9 bytes),
// retained_MiB (most the filter held at any chunk), rss_delta_MiB (growth of
// the process's peak resident size over the case; 0 when an earlier case
// already reached higher), shown_lines (lines in the viewer's list).
#include "conversion/GsConversion.h"
#include "conversion/GsOutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr qsizetype kChunk = 64 * 1024;
constexpr qsizetype kMB = 1000 * 1000;

qsizetype peakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// About 4 MiB of output; it repeats, so it ends on a whole line and its size
// is no multiple of the chunk size, and chunk boundaries wander through lines.
QByteArray consoleOutput() {
    QByteArray out;
    int page = 1;
    while (out.size() < 4 * 1024 * 1024) {
        const QByteArray n = QByteArray::number(page++);
        out += "Page " + n + "\n";
        out += "%%BoundingBox: 0 0 595 842\n";
        out += "%%HiResBoundingBox: 0.000000 0.000000 595.275574 841.889771\n";
        out += "%%[ Page: " + n + " ]%%\r\n";
        out += "Substituting font Helvetica-Bold for Arial-BoldMT.\n";
        out += "Loading NimbusSans-Bold font from /usr/share/fonts/type1/urw-base35/"
               "NimbusSans-Bold.t1... 4436268 2931315 2469088 1149153 1 done.\n";
        out += " \x8e"
               "nderung f\x81r Seite " +
               n +
               " \x84 gr\x94\xe1"
               "er\r\n";
        if (page % 7 == 0) {
            out += "Error: /undefined in --findfont--\r\n";
            out += "Operand stack:\r\n   --nostringval--   /Arial   --dict:12/12(L)--\r\n";
            out += "Execution stack:\r\n   %interp_exit   .runexec2   --nostringval--\r\n";
            out += "Current allocation mode is local\r\n\r\n";
        }
        if (page % 11 == 0)
            out += "   **** Warning: File has a corrupted %%EOF marker, or garbage after %%EOF.\n";
        if (page % 97 == 0)
            out += "<" + QByteArray(3000, 'a') + ">\n";
        out += "%%EndPage: " + n + "\n";
    }
    return out;
}

struct TFigures {
    double Seconds = 0;
    qsizetype Retained = 0;
    qsizetype RssDeltaKiB = 0;
    qsizetype Shown = 0;
};

// Feeds Total bytes of Pattern, 64 KiB at a time; Doubled is Pattern twice,
// so every window up to the chunk size is contiguous.
TFigures feedStream(const QByteArray& Doubled, qsizetype Pattern, qsizetype Total) {
    TFigures F;
    const qsizetype RssBefore = peakRssKiB();
    const auto Start = std::chrono::steady_clock::now();
    TGsOutputFilter Filter;
    qsizetype At = 0;
    for (qsizetype Done = 0; Done < Total;) {
        const qsizetype Size = std::min(kChunk, Total - Done);
        Filter.Feed(QByteArrayView(Doubled.constData() + At, Size));
        F.Retained = std::max(F.Retained, Filter.RetainedBytes());
        Done += Size;
        At = (At + Size) % Pattern;
    }
    Filter.Finish();
    const QStringList Lines = Filter.Lines();
    benchmark::DoNotOptimize(Filter.Clean());
    F.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    F.RssDeltaKiB = peakRssKiB() - RssBefore;
    F.Shown = Lines.size();
    return F;
}

void report(benchmark::State& State, const TFigures& F, qsizetype Total, const char* Name) {
    const double PerGB = F.Seconds / (double(Total) / 1e9);
    State.counters["s_per_GB"] = PerGB;
    State.counters["retained_MiB"] = double(F.Retained) / (1 << 20);
    State.counters["rss_delta_MiB"] = double(F.RssDeltaKiB) / 1024;
    State.counters["shown_lines"] = double(F.Shown);
    std::printf("%s: %.3f s for %lld MB, %.3f s per GB, filter held at most %.2f MiB, "
                "peak RSS grew %.1f MiB, %lld lines to show\n",
                Name, F.Seconds, static_cast<long long>(Total / kMB), PerGB,
                double(F.Retained) / (1 << 20), double(F.RssDeltaKiB) / 1024,
                static_cast<long long>(F.Shown));
}

void Stream(benchmark::State& State) {
    const qsizetype Total = State.range(0) * kMB;
    const QByteArray Pattern = consoleOutput();
    const QByteArray Doubled = Pattern + Pattern;
    TFigures F;
    for (auto _ : State)
        F = feedStream(Doubled, Pattern.size(), Total);
    State.SetBytesProcessed(State.iterations() * Total);
    report(State, F, Total, Total >= 1000 * kMB ? "stream 1 GB" : "stream 100 MB");
}

void OneLongLine(benchmark::State& State) {
    const qsizetype Total = State.range(0) * kMB;
    const QByteArray Line(2 * kChunk, 'x');
    TFigures F;
    for (auto _ : State)
        F = feedStream(Line, kChunk, Total);
    State.SetBytesProcessed(State.iterations() * Total);
    report(State, F, Total, "one line of 1 GB");
}

// Records what a conversion reports, keeping only its size.
class TSizeReport : public TConversionReport {
public:
    void ClearOutput() override {}
    void ShowOutput(const QString& Text) override { Shown += Text.size(); }
    void ReportError(const QString&) override {}
    qsizetype Shown = 0;
};

void WholeConversion(benchmark::State& State) {
    static int Argc = 1;
    static char Name[] = "bench_GsOutput";
    static char* Argv[] = {Name, nullptr};
    static QCoreApplication App(Argc, Argv);
    const qsizetype Total = State.range(0) * kMB;
    const QByteArray Pattern = consoleOutput();
    QTemporaryDir Dir;
    QDir().mkpath(Dir.filePath(QStringLiteral("gs/bin")));
    QFile PatternFile(Dir.filePath(QStringLiteral("pattern")));
    PatternFile.open(QIODevice::WriteOnly);
    PatternFile.write(Pattern);
    PatternFile.close();
    const qsizetype Copies = Total / Pattern.size();
    QFile Script(Dir.filePath(QStringLiteral("gs/bin/gs")));
    Script.open(QIODevice::WriteOnly);
    Script.write("#!/bin/sh\ni=0\nwhile [ $i -lt " + QByteArray::number(Copies) + " ]; do cat '" +
                 QFile::encodeName(PatternFile.fileName()) + "'; i=$((i+1)); done\n");
    Script.close();
    Script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile Source(Dir.filePath(QStringLiteral("in.ps")));
    Source.open(QIODevice::WriteOnly);
    Source.write("%!PS\n");
    Source.close();
    TFigures F;
    for (auto _ : State) {
        TSizeReport Report;
        const qsizetype RssBefore = peakRssKiB();
        const auto Start = std::chrono::steady_clock::now();
        TGsConversion(Report).ConvertFile(
            TGsJob{Dir.filePath(QStringLiteral("gs")), Source.fileName(), Dir.path(),
                   QStringLiteral("printer"), QStringLiteral("128"), nullptr, -4, false, false});
        F.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
        F.RssDeltaKiB = peakRssKiB() - RssBefore;
        F.Shown = Report.Shown;
    }
    State.SetBytesProcessed(State.iterations() * Copies * Pattern.size());
    report(State, F, Copies * Pattern.size(),
           "whole conversion, 1 GB of output (characters shown)");
}

BENCHMARK(Stream)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OneLongLine)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeConversion)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
