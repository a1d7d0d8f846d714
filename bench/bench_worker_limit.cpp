// What the number of jobs a resident worker takes before a fresh one
// replaces it costs and saves: one engine (as with --jobs 1) converts many
// small files (two pages of running text made by groff; VELMORA_BENCH_FILES,
// default 1000) with each limit in turn, 25, 50, 100, 200, 500, 1000 and none,
// VELMORA_BENCH_ROUNDS times (default 2, the order reversed every other
// round). Prints for each limit the median time, its ratio to the limit of
// 100 (the engine's limit before it was measured) and to the chosen
// TResidentEngine::MaxJobsPerWorker, the workers started, and the largest
// resident memory a worker reached (sampled after every file), which is
// what a longer life costs: what a job leaves behind in the interpreter
// stays until the worker goes. The bound on what a worker kept
// (TResidentEngine::MaxKeptBytes) is off, so that the limit alone counts.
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

constexpr int kLimits[] = {25, 50, 100, 200, 500, 1000, 0}; // 0: none
constexpr int kDocuments = 20;                              // distinct documents, cycled

// Outside TMPDIR: a resident worker writes only with its permits.
QTemporaryDir& workDir() {
    static QTemporaryDir Dir(QStringLiteral(VELMORA_BIN_DIR "/../bench-worker-limit-XXXXXX"));
    return Dir;
}

QByteArray document(int I) {
    QByteArray Roff = ".ll 16c\n";
    for (int P = 1; P <= 2; ++P) {
        for (int L = 1; L <= 30; ++L)
            Roff += "Datei " + QByteArray::number(I) + ", Seite " + QByteArray::number(P) +
                    ", Zeile " + QByteArray::number(L) +
                    ": Velmora wandelt PostScript in PDF um.\n";
        if (P == 1)
            Roff += ".bp\n";
    }
    return groffPostScript(Roff);
}

const QStringList& psFiles() {
    // Each of the kDocuments documents is made once and written again and again.
    static QByteArray Documents[kDocuments];
    static const QStringList Files = writeDocuments(
        workDir().filePath(QStringLiteral("ps")), envOr("VELMORA_BENCH_FILES", 1000),
        [](int I) { return QStringLiteral("f%1.ps").arg(I, 5, 10, QLatin1Char('0')); },
        [](int I) {
            QByteArray& Doc = Documents[I % kDocuments];
            if (Doc.isEmpty())
                Doc = document(I % kDocuments);
            return Doc;
        });
    return Files;
}

// The resident memory of this program's children (the worker), in KiB.
qint64 childrenRssKiB() {
    qint64 Total = 0;
    QDir Tasks(QStringLiteral("/proc/self/task"));
    for (const QString& Task : Tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile Children(Tasks.filePath(Task + QStringLiteral("/children")));
        if (!Children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& Pid : Children.readAll().split(' ')) {
            QFile Status(QStringLiteral("/proc/%1/status").arg(QString::fromLatin1(Pid.trimmed())));
            if (Pid.trimmed().isEmpty() || !Status.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& Line : Status.readAll().split('\n'))
                if (Line.startsWith("VmRSS:"))
                    Total += Line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return Total;
}

constexpr int kStretch = 500; // files per line of a worker's life without a limit

struct TRun {
    double Seconds = 0;
    int Workers = 0;
    qint64 PeakKiB = 0;
    bool Failed = false;
    // For each stretch of kStretch files: seconds per file, and the
    // worker's memory at its end.
    std::vector<std::pair<double, qint64>> Life;
};

TRun oneRun(int Limit) {
    const QString Dest = workDir().filePath(QStringLiteral("pdf"));
    QDir().mkpath(Dest);
    TNullReport Report;
    TRun Run;
    const auto Start = std::chrono::steady_clock::now();
    {
        TResidentEngine Engine(Report);
        Engine.SetMaxJobsPerWorker(Limit);
        Engine.SetMaxKeptBytes(0);
        auto StretchStart = std::chrono::steady_clock::now();
        double Sampled = 0;
        for (const QString& Ps : psFiles()) {
            TGsJob Job;
            Job.GsDir = QStringLiteral("/usr");
            Job.PsFile = Ps;
            Job.DestDir = Dest;
            Job.Profile = QStringLiteral("screen");
            Job.TimeLimitMs = 600000;
            Run.Failed |= !Engine.ConvertFile(Job);
            // Outside the clock: the sampling is not the engine's work.
            const auto Sampling = std::chrono::steady_clock::now();
            const qint64 Rss = childrenRssKiB();
            Run.PeakKiB = std::max(Run.PeakKiB, Rss);
            const auto Now = std::chrono::steady_clock::now();
            Sampled += std::chrono::duration<double>(Now - Sampling).count();
            if (Engine.ResidentConversions() % kStretch == 0 && Engine.ResidentConversions() > 0 &&
                int(Run.Life.size()) < Engine.ResidentConversions() / kStretch) {
                const double Stretch =
                    std::chrono::duration<double>(Now - StretchStart).count() - Sampled;
                Run.Life.emplace_back(Stretch / kStretch, Rss);
                Run.Seconds -= Sampled;
                Sampled = 0;
                StretchStart = Now;
            }
        }
        Run.Seconds -= Sampled;
        Run.Workers = Engine.WorkersStarted();
    }
    Run.Seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    return Run;
}

double median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    const size_t N = Values.size();
    return N % 2 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2;
}

std::map<int, std::vector<TRun>> g_runs; // by limit

void WorkerLimit(benchmark::State& State) {
    int Round = 0;
    for (auto _ : State) {
        std::vector<int> Order(std::begin(kLimits), std::end(kLimits));
        if (Round++ % 2)
            std::reverse(Order.begin(), Order.end());
        for (int Limit : Order) {
            const TRun Run = oneRun(Limit);
            if (Run.Failed)
                State.SkipWithError("a conversion failed");
            g_runs[Limit].push_back(Run);
        }
    }
}
BENCHMARK(WorkerLimit)
    ->Iterations(envOr("VELMORA_BENCH_ROUNDS", 2))
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

double medianSeconds(int Limit) {
    std::vector<double> Seconds;
    for (const TRun& Run : g_runs[Limit])
        Seconds.push_back(Run.Seconds);
    return median(Seconds);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    psFiles();
    benchmark::RunSpecifiedBenchmarks();
    const double Before = medianSeconds(100);
    const double Chosen = medianSeconds(TResidentEngine::MaxJobsPerWorker);
    std::printf("%lld small files, one engine, median of %zu rounds; chosen limit %d\n",
                qlonglong(psFiles().size()), g_runs[100].size(), TResidentEngine::MaxJobsPerWorker);
    std::printf("limit  seconds  /limit 100  /chosen  workers  worker peak RSS\n");
    for (int Limit : kLimits) {
        const TRun& Last = g_runs[Limit].back();
        const double Seconds = medianSeconds(Limit);
        std::printf("%5s  %7.2f  %10.3f  %7.3f  %7d  %9.1f MiB\n",
                    Limit ? QByteArray::number(Limit).constData() : "none", Seconds,
                    Seconds / Before, Seconds / Chosen, Last.Workers, double(Last.PeakKiB) / 1024);
    }
    std::printf("a worker's life without a limit (last round):\n");
    int From = 1;
    for (const auto& [PerFile, Rss] : g_runs[0].back().Life) {
        std::printf("  jobs %5d-%-5d  %6.1f ms per file  RSS %6.1f MiB\n", From,
                    From + kStretch - 1, PerFile * 1000, double(Rss) / 1024);
        From += kStretch;
    }
    benchmark::Shutdown();
    return 0;
}
