// Where a resident worker starts to pay for itself: a fresh resident engine
// (its worker started, the files converted, the worker stopped) against one
// Ghostscript per file, for runs of 1 to 8 small files (two pages of running
// text made by groff, one thread), in one run, interleaved round by round so
// that load from elsewhere hits both alike. Prints the median time of each
// run length in both engines, their ratio (resident / process) and the
// smallest run for which the resident engine is faster: the break-even that
// TResidentEngine::BreakEvenFiles holds. VELMORA_BENCH_ROUNDS sets the rounds
// (default 9), VELMORA_BENCH_PAGES the pages per file (default 2).
#include "bench/BenchSupport.h"
#include "conversion/GsEngine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

namespace {

using namespace velmora::bench;

constexpr int kMaxFiles = 8;

// Outside TMPDIR: a resident worker writes only with its permits.
QTemporaryDir& workDir() {
    static QTemporaryDir Dir(QStringLiteral(VELMORA_BIN_DIR "/../bench-engine-start-XXXXXX"));
    return Dir;
}

QByteArray document(int I, int Pages) {
    QByteArray Roff = ".ll 16c\n";
    for (int P = 1; P <= Pages; ++P) {
        for (int L = 1; L <= 30; ++L)
            Roff += "Datei " + QByteArray::number(I) + ", Seite " + QByteArray::number(P) +
                    ", Zeile " + QByteArray::number(L) +
                    ": Velmora wandelt PostScript in PDF um.\n";
        if (P < Pages)
            Roff += ".bp\n";
    }
    return groffPostScript(Roff);
}

const QStringList& psFiles() {
    static const QStringList Files = writeDocuments(
        workDir().filePath(QStringLiteral("ps")), kMaxFiles,
        [](int I) { return QStringLiteral("doc%1.ps").arg(I); },
        [](int I) { return document(I, envOr("VELMORA_BENCH_PAGES", 2)); });
    return Files;
}

// Seconds for one run of Files files with a fresh engine of Kind, its end
// (a resident worker stopped) included.
double oneRun(TGsEngineKind Kind, int Files, bool& Failed) {
    const QString Dest = workDir().filePath(QStringLiteral("pdf"));
    QDir().mkpath(Dest);
    TNullReport Report;
    const auto Start = std::chrono::steady_clock::now();
    {
        const std::unique_ptr<TGsEngine> Engine = MakeGsEngine(Kind, Report);
        for (int I = 0; I < Files; ++I) {
            TGsJob Job;
            Job.GsDir = QStringLiteral("/usr");
            Job.PsFile = psFiles()[I];
            Job.DestDir = Dest;
            Job.Profile = QStringLiteral("screen");
            Job.TimeLimitMs = 600000;
            Failed |= !Engine->ConvertFile(Job);
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

double median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    const size_t N = Values.size();
    return N % 2 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2;
}

std::map<int, std::pair<double, double>> g_medians; // files -> (resident, process)

void EngineStart(benchmark::State& State) {
    std::vector<std::vector<double>> Resident(kMaxFiles + 1), Process(kMaxFiles + 1);
    bool Failed = false;
    for (auto _ : State) {
        for (int Files = 1; Files <= kMaxFiles; ++Files) {
            Resident[size_t(Files)].push_back(oneRun(TGsEngineKind::Resident, Files, Failed));
            Process[size_t(Files)].push_back(oneRun(TGsEngineKind::Process, Files, Failed));
        }
    }
    if (Failed)
        State.SkipWithError("a conversion failed");
    for (int Files = 1; Files <= kMaxFiles; ++Files)
        g_medians[Files] = {median(Resident[size_t(Files)]), median(Process[size_t(Files)])};
}
BENCHMARK(EngineStart)
    ->Iterations(envOr("VELMORA_BENCH_ROUNDS", 9))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    psFiles();
    benchmark::RunSpecifiedBenchmarks();
    int BreakEven = 0;
    std::printf("files  resident (s)  process (s)  resident/process\n");
    for (const auto& [Files, Times] : g_medians) {
        std::printf("%5d  %12.3f  %11.3f  %16.2f\n", Files, Times.first, Times.second,
                    Times.first / Times.second);
        if (BreakEven == 0 && Times.first < Times.second)
            BreakEven = Files;
    }
    if (BreakEven > 0)
        std::printf("break-even: a fresh worker is faster from %d files on "
                    "(TResidentEngine::BreakEvenFiles = %d)\n",
                    BreakEven, TResidentEngine::BreakEvenFiles);
    else
        std::printf("break-even: not within %d files\n", kMaxFiles);
    benchmark::Shutdown();
    return 0;
}
