// What libqpdf adds to a conversion, over documents of 9 to 25 pages of
// running text made by groff (the length and make-up of a typical manual
// page), in both engines, file by file interleaved so that machine load hits
// every way alike:
//  - the check every PDF passes (CheckPdf alone, on the plain PDFs) against
//    the plain conversion without it (goal: <= 5 %);
//  - a conversion with RC4 40 bit, RC4 128 bit and AES-256 (Ghostscript
//    plain, libqpdf encrypting and checking) against the plain conversion
//    (goal: each at most 1.10 times the plain conversion);
//  - for each cipher, EncryptPdf and the check of its PDF alone, on the same
//    plain PDF, as a share of the plain conversion.
// The whole measurement runs VELMORA_BENCH_RUNS times (default 5) with fresh
// engines over VELMORA_BENCH_FILES files (default 30), each file's best of
// VELMORA_BENCH_ROUNDS rounds (default 3) counting; the ratios are printed
// at the end for each run and as the median of the runs, which a burst of
// load from elsewhere moves least. --benchmark_filter=Conversions/0 measures
// the resident engine alone, Conversions/1 the process engine.
#include "bench/BenchSupport.h"
#include "conversion/GsEngine.h"
#include "conversion/PdfCrypt.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace velmora::bench;

int runs() {
    return envOr("VELMORA_BENCH_RUNS", 5);
}
int fileCount() {
    return envOr("VELMORA_BENCH_FILES", 30);
}
// Each file's best round counts: load from elsewhere only adds.
int rounds() {
    return envOr("VELMORA_BENCH_ROUNDS", 3);
}

// The ciphers measured, by key length.
constexpr std::array<const char*, 3> kKeyLengths{"40", "128", "256"};
constexpr std::array<const char*, 3> kCipherNames{"RC4 40", "RC4 128", "AES-256"};

// Outside TMPDIR: a resident worker writes only with its permits.
QTemporaryDir& workDir() {
    static QTemporaryDir Dir(QStringLiteral(VELMORA_BIN_DIR "/../bench-pdfcrypt-XXXXXX"));
    return Dir;
}

QByteArray document(int I) {
    QByteArray Roff = ".ll 16c\n.TL\nDokument " + QByteArray::number(I) + "\n";
    for (int P = 1; P <= 9 + I % 17; ++P) {
        Roff += ".SH\nAbschnitt " + QByteArray::number(P) + "\n";
        for (int L = 1; L <= 6; ++L)
            Roff += ".PP\nDatei " + QByteArray::number(I) + ", Seite " + QByteArray::number(P) +
                    ", Absatz " + QByteArray::number(L) +
                    ": Velmora wandelt PostScript in PDF um, Datei f\\[u00FC]r Datei, mit "
                    "\\fBfetten\\fP und \\fIkursiven\\fP W\\[u00F6]rtern.\n";
        Roff += ".bp\n";
    }
    return groffPostScript(Roff, QStringLiteral("-ms"));
}

const QStringList& psFiles() {
    static const QStringList Files = writeDocuments(
        workDir().filePath(QStringLiteral("ps")), fileCount(),
        [](int I) { return QStringLiteral("doc%1.ps").arg(I); }, [](int I) { return document(I); });
    return Files;
}

double seconds(std::chrono::steady_clock::duration D) {
    return std::chrono::duration<double>(D).count();
}

// Processor seconds of this program and its children so far: its own, those
// of the children it has waited for, and those of the running ones (a
// resident Ghostscript) from the scheduler's count in nanoseconds. Unlike
// the time on the clock, load from elsewhere hardly moves them.
double cpuSeconds() {
    timespec Own{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Own);
    rusage Ended{};
    ::getrusage(RUSAGE_CHILDREN, &Ended);
    double Total = double(Own.tv_sec) + double(Own.tv_nsec) / 1e9 + double(Ended.ru_utime.tv_sec) +
                   double(Ended.ru_utime.tv_usec) / 1e6 + double(Ended.ru_stime.tv_sec) +
                   double(Ended.ru_stime.tv_usec) / 1e6;
    QDir Tasks(QStringLiteral("/proc/self/task"));
    for (const QString& Task : Tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile Children(Tasks.filePath(Task + QStringLiteral("/children")));
        if (!Children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& Pid : Children.readAll().split(' ')) {
            QFile Stat(QStringLiteral("/proc/%1/schedstat").arg(QString::fromLatin1(Pid)));
            if (Pid.toInt() > 0 && Stat.open(QIODevice::ReadOnly))
                Total += Stat.readAll().split(' ').value(0).toDouble() / 1e9;
        }
    }
    return Total;
}

// Seconds of one file (the best of its rounds) or of all files (their sum).
struct TSums {
    double Plain = 0, Check = 0;
    std::array<double, 3> Crypt{};    // conversions by cipher
    double PlainCpu = 0;              // processor seconds of the plain conversion
    std::array<double, 3> CryptCpu{}; // and of those by cipher
    std::array<double, 3> Encrypt{};  // EncryptPdf alone
    std::array<double, 3> Checked{};  // the check of its PDF alone

    static TSums worst() {
        TSums S;
        S.Plain = S.Check = S.PlainCpu = 1e9;
        S.Crypt.fill(1e9);
        S.CryptCpu.fill(1e9);
        S.Encrypt.fill(1e9);
        S.Checked.fill(1e9);
        return S;
    }
    void keepBest(const TSums& T) {
        Plain = std::min(Plain, T.Plain);
        Check = std::min(Check, T.Check);
        PlainCpu = std::min(PlainCpu, T.PlainCpu);
        for (size_t C = 0; C < Crypt.size(); ++C) {
            Crypt[C] = std::min(Crypt[C], T.Crypt[C]);
            CryptCpu[C] = std::min(CryptCpu[C], T.CryptCpu[C]);
            Encrypt[C] = std::min(Encrypt[C], T.Encrypt[C]);
            Checked[C] = std::min(Checked[C], T.Checked[C]);
        }
    }
    void add(const TSums& T) {
        Plain += T.Plain;
        Check += T.Check;
        PlainCpu += T.PlainCpu;
        for (size_t C = 0; C < Crypt.size(); ++C) {
            Crypt[C] += T.Crypt[C];
            CryptCpu[C] += T.CryptCpu[C];
            Encrypt[C] += T.Encrypt[C];
            Checked[C] += T.Checked[C];
        }
    }
};
std::map<std::string, std::vector<TSums>> g_sums; // by engine, one per run

template <typename F> double timed(F&& Step) {
    const auto Start = std::chrono::steady_clock::now();
    Step();
    return seconds(std::chrono::steady_clock::now() - Start);
}

void Conversions(benchmark::State& State) {
    const auto Kind = State.range(0) == 0 ? TGsEngineKind::Resident : TGsEngineKind::Process;
    const std::string Name = Kind == TGsEngineKind::Resident ? "resident" : "process";
    const QStringList& Files = psFiles();
    TNullReport Report;
    // One engine per way, as a run has one for all its files.
    const auto PlainEngine = MakeGsEngine(Kind, Report);
    std::vector<std::unique_ptr<TGsEngine>> CryptEngines;
    for (size_t C = 0; C < kKeyLengths.size(); ++C)
        CryptEngines.push_back(MakeGsEngine(Kind, Report));
    std::vector<TSums> Best(size_t(Files.size()), TSums::worst());
    const QString Dest = workDir().filePath(QString::fromStdString(Name));
    TPdfExpectation Plain;
    int Round = 0;
    for (auto _ : State) {
        for (int I = 0; I < Files.size(); ++I) {
            TSums T;
            TGsJob Job{QStringLiteral("/usr"),
                       Files[I],
                       QString(),
                       QStringLiteral("printer"),
                       QStringLiteral("128"),
                       ShareSecret(TSecret::FromText(QStringLiteral("Geheim 7"))),
                       -1856,
                       true,
                       true};
            // The plain conversion and one per cipher, in an order that turns
            // from file to file and round to round, so that none always comes
            // first after the others.
            for (int Step = 0; Step < 4; ++Step) {
                const int Way = (Step + I + Round) % 4; // 0: plain, else cipher Way - 1
                Job.NoLimit = Way == 0;
                Job.KeyLength = QLatin1String(Way == 0 ? "128" : kKeyLengths[size_t(Way - 1)]);
                Job.DestDir = Dest + (Way == 0 ? QStringLiteral("/plain")
                                               : QStringLiteral("/k") + Job.KeyLength);
                QDir().mkpath(Job.DestDir);
                TGsEngine& Engine = Way == 0 ? *PlainEngine : *CryptEngines[size_t(Way - 1)];
                const double CpuBefore = cpuSeconds();
                const double Took = timed([&] {
                    if (!Engine.ConvertFile(Job))
                        State.SkipWithError("conversion failed");
                });
                const double Cpu = cpuSeconds() - CpuBefore;
                (Way == 0 ? T.Plain : T.Crypt[size_t(Way - 1)]) = Took;
                (Way == 0 ? T.PlainCpu : T.CryptCpu[size_t(Way - 1)]) = Cpu;
            }
            const QString Pdf = OutputPath(Files[I], Dest + QStringLiteral("/plain"));
            const int Fd = ::open(QFile::encodeName(Pdf).constData(), O_RDONLY | O_CLOEXEC);
            QString Error;
            T.Check = timed([&] {
                if (!CheckPdf(Fd, Plain, Error))
                    State.SkipWithError("check failed");
            });
            Job.NoLimit = false;
            for (size_t C = 0; C < kKeyLengths.size(); ++C) {
                // The two steps alone, on the same plain PDF.
                Job.KeyLength = QLatin1String(kKeyLengths[C]);
                TPdfExpectation Expect;
                ExpectationFor(Job, Expect);
                const QByteArray OutName =
                    QFile::encodeName(Dest + QStringLiteral("/alone-%1.pdf").arg(C));
                const int Out =
                    ::open(OutName.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                TPdfKeys Written;
                T.Encrypt[C] = timed([&] {
                    if (!EncryptPdf(Fd, Out, Expect, Written, Error))
                        State.SkipWithError("EncryptPdf failed");
                });
                T.Checked[C] = timed([&] {
                    if (!CheckPdf(Out, Expect, Error, &Written))
                        State.SkipWithError("check of the encrypted PDF failed");
                });
                ::close(Out);
            }
            ::close(Fd);
            Best[size_t(I)].keepBest(T);
        }
        ++Round;
    }
    TSums Sum;
    for (const TSums& B : Best)
        Sum.add(B);
    g_sums[Name].push_back(Sum);
    State.SetItemsProcessed(State.iterations() * Files.size());
}
BENCHMARK(Conversions)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(rounds())
    ->Repetitions(runs())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

double median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    const size_t N = Values.size();
    return N % 2 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2;
}

template <typename F> double medianOf(const std::vector<TSums>& Runs, F&& Value) {
    std::vector<double> Values;
    for (const TSums& S : Runs)
        Values.push_back(Value(S));
    return median(Values);
}

void report(const std::string& Engine, const std::vector<TSums>& Runs) {
    const int Files = fileCount();
    for (const TSums& S : Runs) {
        std::printf("%s engine, %d files of 9 to 25 pages, best of %d rounds each: plain %.3f s "
                    "(of which check %.3f s)",
                    Engine.c_str(), Files, rounds(), S.Plain, S.Check);
        for (size_t C = 0; C < kKeyLengths.size(); ++C)
            std::printf(", %s %.3f s (%.3fx; processor %.3fx)", kCipherNames[C], S.Crypt[C],
                        S.Crypt[C] / S.Plain, S.CryptCpu[C] / S.PlainCpu);
        std::printf("\n");
    }
    std::printf("%s engine, median of %zu runs:\n", Engine.c_str(), Runs.size());
    // The plain conversion includes its own check; without it, it is what a
    // conversion cost before there was one.
    std::printf("  check / plain conversion without it: %.1f %% (goal <= 5 %%)\n",
                medianOf(Runs, [](const TSums& S) { return 100 * S.Check / (S.Plain - S.Check); }));
    for (size_t C = 0; C < kKeyLengths.size(); ++C) {
        std::printf("  %-7s / plain conversion: %.3fx (goal <= 1.10x), processor time %.3fx; "
                    "alone: EncryptPdf %.1f %%, check of its PDF %.1f %% of the plain "
                    "conversion\n",
                    kCipherNames[C],
                    medianOf(Runs, [C](const TSums& S) { return S.Crypt[C] / S.Plain; }),
                    medianOf(Runs, [C](const TSums& S) { return S.CryptCpu[C] / S.PlainCpu; }),
                    medianOf(Runs, [C](const TSums& S) { return 100 * S.Encrypt[C] / S.Plain; }),
                    medianOf(Runs, [C](const TSums& S) { return 100 * S.Checked[C] / S.Plain; }));
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    psFiles();
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& [Engine, Runs] : g_sums)
        report(Engine, Runs);
    benchmark::Shutdown();
    return 0;
}
