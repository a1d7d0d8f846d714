// What libqpdf adds to a conversion, over documents of 9 to 25 pages of
// running text made by groff, in both engines, file by file interleaved so
// that machine load hits every way alike:
//  - the check every PDF passes (CheckPdf alone, on the plain PDFs) against
//    the plain conversion without it (goal: <= 5 %);
//  - a conversion with AES-256 (Ghostscript plain, libqpdf encrypting and
//    checking) against the plain conversion (goal: <= 10 %);
//  - for comparison, RC4 with 128 bits (Ghostscript encrypting) against the
//    plain conversion.
// The whole measurement runs VELMORA_BENCH_RUNS times (default 5) with fresh
// engines; the ratios are printed at the end for each run and as the median
// of the runs, which a burst of load from elsewhere moves least.
#include "conversion/GsEngine.h"
#include "conversion/PdfCrypt.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFiles = 30;
constexpr int kRounds = 3; // each file's best round counts: load from elsewhere only adds

int runs() {
    const int Runs = qEnvironmentVariableIntValue("VELMORA_BENCH_RUNS");
    return Runs > 0 ? Runs : 5;
}

class TNullReport : public TConversionReport {
public:
    void ClearOutput() override {}
    void ShowOutput(const QString& Text) override {
        std::fprintf(stderr, "%s\n", qPrintable(Text));
    }
    void ReportError(const QString& Message) override {
        std::fprintf(stderr, "%s\n", qPrintable(Message));
    }
};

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
    QProcess Groff;
    Groff.start(QStringLiteral("groff"), {QStringLiteral("-ms"), QStringLiteral("-Tps")});
    Groff.write(Roff);
    Groff.closeWriteChannel();
    Groff.waitForFinished(60000);
    return Groff.readAllStandardOutput();
}

const QStringList& psFiles() {
    static const QStringList Files = [] {
        QStringList List;
        QDir().mkpath(workDir().filePath(QStringLiteral("ps")));
        for (int I = 0; I < kFiles; ++I) {
            const QString Path = workDir().filePath(QStringLiteral("ps/doc%1.ps").arg(I));
            QFile F(Path);
            if (F.open(QIODevice::WriteOnly))
                F.write(document(I));
            List << Path;
        }
        return List;
    }();
    return Files;
}

double seconds(std::chrono::steady_clock::duration D) {
    return std::chrono::duration<double>(D).count();
}

struct TSums {
    double Plain = 0, Check = 0, Aes = 0, Rc4 = 0;
    double Encrypt = 0, AesCheck = 0; // EncryptAes256 and the check of its PDF, alone
};
// The best of each file's rounds, summed over the files.
struct TBest {
    std::vector<TSums> Files = std::vector<TSums>(kFiles, TSums{1e9, 1e9, 1e9, 1e9, 1e9, 1e9});
    void add(int I, const TSums& T) {
        TSums& B = Files[size_t(I)];
        B.Plain = std::min(B.Plain, T.Plain);
        B.Check = std::min(B.Check, T.Check);
        B.Aes = std::min(B.Aes, T.Aes);
        B.Rc4 = std::min(B.Rc4, T.Rc4);
        B.Encrypt = std::min(B.Encrypt, T.Encrypt);
        B.AesCheck = std::min(B.AesCheck, T.AesCheck);
    }
    TSums sum() const {
        TSums S;
        for (const TSums& B : Files) {
            S.Plain += B.Plain;
            S.Check += B.Check;
            S.Aes += B.Aes;
            S.Rc4 += B.Rc4;
            S.Encrypt += B.Encrypt;
            S.AesCheck += B.AesCheck;
        }
        return S;
    }
};
std::map<std::string, std::vector<TSums>> g_sums; // by engine, one per run

void Conversions(benchmark::State& State) {
    const auto Kind = State.range(0) == 0 ? TGsEngineKind::Resident : TGsEngineKind::Process;
    const std::string Name = Kind == TGsEngineKind::Resident ? "resident" : "process";
    const QStringList& Files = psFiles();
    TNullReport Report;
    // One engine per way, so that each resident worker keeps its switches.
    const auto PlainEngine = MakeGsEngine(Kind, Report);
    const auto AesEngine = MakeGsEngine(Kind, Report);
    const auto Rc4Engine = MakeGsEngine(Kind, Report);
    TBest Best;
    TPdfExpectation Plain;
    for (auto _ : State) {
        for (int I = 0; I < Files.size(); ++I) {
            TSums Sums;
            const QString Dest = workDir().filePath(QString::fromStdString(Name));
            QDir().mkpath(Dest + QStringLiteral("/plain"));
            QDir().mkpath(Dest + QStringLiteral("/aes"));
            QDir().mkpath(Dest + QStringLiteral("/rc4"));
            TGsJob Job{QStringLiteral("/usr"),
                       Files[I],
                       Dest + QStringLiteral("/plain"),
                       QStringLiteral("printer"),
                       QStringLiteral("128"),
                       QStringLiteral("Geheim 7"),
                       -1856,
                       true,
                       false};
            auto Start = std::chrono::steady_clock::now();
            if (!PlainEngine->ConvertFile(Job))
                State.SkipWithError("plain conversion failed");
            Sums.Plain += seconds(std::chrono::steady_clock::now() - Start);

            const QString Pdf = OutputPath(Files[I], Job.DestDir);
            const int Fd = ::open(QFile::encodeName(Pdf).constData(), O_RDONLY | O_CLOEXEC);
            QString Error;
            Start = std::chrono::steady_clock::now();
            if (!CheckPdf(Fd, Plain, Error))
                State.SkipWithError("check failed");
            Sums.Check += seconds(std::chrono::steady_clock::now() - Start);

            // The two steps of AES-256 alone, on the same PDF.
            TGsJob AesJob = Job;
            AesJob.NoLimit = false;
            AesJob.Encrypt = true;
            AesJob.KeyLength = QStringLiteral("256");
            TPdfExpectation Aes;
            ExpectationFor(AesJob, Aes);
            const QByteArray OutName = QFile::encodeName(Dest + QStringLiteral("/aes-alone.pdf"));
            const int Out =
                ::open(OutName.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            TAesWritten Written;
            Start = std::chrono::steady_clock::now();
            if (!EncryptAes256(Fd, Out, Aes, Written, Error))
                State.SkipWithError("EncryptAes256 failed");
            Sums.Encrypt += seconds(std::chrono::steady_clock::now() - Start);
            Start = std::chrono::steady_clock::now();
            if (!CheckPdf(Out, Aes, Error, &Written))
                State.SkipWithError("check of the AES-256 PDF failed");
            Sums.AesCheck += seconds(std::chrono::steady_clock::now() - Start);
            ::close(Out);
            ::close(Fd);

            Job.NoLimit = false;
            Job.Encrypt = true;
            Job.KeyLength = QStringLiteral("256");
            Job.DestDir = Dest + QStringLiteral("/aes");
            Start = std::chrono::steady_clock::now();
            if (!AesEngine->ConvertFile(Job))
                State.SkipWithError("AES-256 conversion failed");
            Sums.Aes += seconds(std::chrono::steady_clock::now() - Start);

            Job.KeyLength = QStringLiteral("128");
            Job.DestDir = Dest + QStringLiteral("/rc4");
            Start = std::chrono::steady_clock::now();
            if (!Rc4Engine->ConvertFile(Job))
                State.SkipWithError("RC4 conversion failed");
            Sums.Rc4 += seconds(std::chrono::steady_clock::now() - Start);
            Best.add(I, Sums);
        }
    }
    g_sums[Name].push_back(Best.sum());
    State.SetItemsProcessed(State.iterations() * Files.size());
}
BENCHMARK(Conversions)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kRounds)
    ->Repetitions(runs())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The plain conversion includes its own check; without it, it is what a
// conversion cost before there was one.
struct TRatios {
    double Check, Aes, AesUnchecked, Rc4, Encrypt, AesCheck;
    explicit TRatios(const TSums& S) {
        const double Unchecked = S.Plain - S.Check;
        Check = 100 * S.Check / Unchecked;
        Aes = 100 * (S.Aes / S.Plain - 1);
        AesUnchecked = 100 * (S.Aes / Unchecked - 1);
        Rc4 = 100 * (S.Rc4 / S.Plain - 1);
        Encrypt = 100 * S.Encrypt / S.Plain;
        AesCheck = 100 * S.AesCheck / S.Plain;
    }
};

double median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    const size_t N = Values.size();
    return N % 2 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2;
}

double medianOf(const std::vector<TRatios>& All, double TRatios::*Field) {
    std::vector<double> Values;
    for (const TRatios& R : All)
        Values.push_back(R.*Field);
    return median(Values);
}

void report(const std::string& Engine, const std::vector<TSums>& Runs) {
    std::vector<TRatios> All;
    for (const TSums& S : Runs) {
        All.emplace_back(S);
        const TRatios& R = All.back();
        std::printf("%s engine, %d files of 9 to 25 pages, best of %d rounds each: plain %.3f s "
                    "(of which check %.3f s), AES-256 %.3f s, RC4 128 %.3f s; check %.1f %%, "
                    "AES-256 %+.1f %%, RC4 128 %+.1f %%\n",
                    Engine.c_str(), kFiles, kRounds, S.Plain, S.Check, S.Aes, S.Rc4, R.Check, R.Aes,
                    R.Rc4);
    }
    std::printf("%s engine, median of %zu runs:\n", Engine.c_str(), All.size());
    std::printf("  check / plain conversion without it: %.1f %% (goal <= 5 %%)\n",
                medianOf(All, &TRatios::Check));
    std::printf("  AES-256 / plain conversion: %+.1f %% (goal <= 10 %%); against the plain "
                "conversion without check: %+.1f %%\n",
                medianOf(All, &TRatios::Aes), medianOf(All, &TRatios::AesUnchecked));
    std::printf("  RC4 128 (Ghostscript) / plain conversion: %+.1f %%\n",
                medianOf(All, &TRatios::Rc4));
    std::printf(
        "  alone: EncryptAes256 %.1f %% of the plain conversion, check of its PDF %.1f %%\n",
        medianOf(All, &TRatios::Encrypt), medianOf(All, &TRatios::AesCheck));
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
