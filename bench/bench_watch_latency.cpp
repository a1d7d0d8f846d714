// How long a watched file waits for its PDF: velmora-cli --watch gets a
// trickle of small PostScript files (one page made by groff; 200 files, one
// every 20 ms), and each file's latency runs from the close of the written
// file to the finished PDF in the destination folder (seen by inotify). The
// reference, in the same run: one gs call with the same switches on the same
// file, timed as often. Prints the median and 90th percentile of the
// latencies, the gs call's median and their ratio (goal: median latency <=
// one gs call), for the resident engine and for --engine process.
// VELMORA_BENCH_FILES and VELMORA_BENCH_GAP_MS change the trickle;
// VELMORA_BENCH_CLI names another velmora-cli to measure beside this build's
// (e.g. one built from an earlier version).
#include "bench/BenchSupport.h"
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

using namespace velmora::bench;

using TClock = std::chrono::steady_clock;

// Outside TMPDIR: a resident worker writes only with its permits.
QTemporaryDir& workDir() {
    static QTemporaryDir Dir(QStringLiteral(VELMORA_BIN_DIR "/../bench-watch-XXXXXX"));
    return Dir;
}

const QByteArray& document() {
    static const QByteArray Ps = [] {
        QProcess Groff;
        Groff.start(QStringLiteral("groff"), {QStringLiteral("-Tps")});
        Groff.write(".ll 16c\nVelmora wandelt PostScript in PDF um, eine Seite je Datei.\n");
        Groff.closeWriteChannel();
        Groff.waitForFinished(60000);
        return Groff.readAllStandardOutput();
    }();
    return Ps;
}

double quantile(std::vector<double> Values, double Q) {
    if (Values.empty())
        return 0;
    std::sort(Values.begin(), Values.end());
    return Values[std::min(Values.size() - 1, size_t(Q * double(Values.size())))];
}

double secondsSince(TClock::time_point Start) {
    return std::chrono::duration<double>(TClock::now() - Start).count();
}

// The switches velmora-cli hands to gs for the screen profile without security.
double oneGsCall(const QString& Ps, const QString& Pdf) {
    QProcess Gs;
    Gs.setStandardOutputFile(QProcess::nullDevice());
    Gs.setStandardErrorFile(QProcess::nullDevice());
    const auto Start = TClock::now();
    Gs.start(QStringLiteral("/usr/bin/gs"),
             {QStringLiteral("-q"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
              QStringLiteral("-P-"), QStringLiteral("-I/usr/lib"),
              QStringLiteral("-sDEVICE#pdfwrite"), QStringLiteral("-sPAPERSIZE#a4"),
              QStringLiteral("-dCompatibilityLevel#1.4"), QStringLiteral("-dPDFSETTINGS#/screen"),
              QStringLiteral("-sOutputFile=") + Pdf, Ps});
    Gs.waitForFinished(-1);
    return secondsSince(Start);
}

// Notes when each PDF appears in a folder: renamed into place, or (on a
// file system without rename into place) closed after writing.
class TPdfArrivals {
public:
    explicit TPdfArrivals(const QString& Dir) {
        FFd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ::inotify_add_watch(FFd, QFile::encodeName(Dir).constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
        FThread = std::thread([this] { read(); });
    }
    ~TPdfArrivals() {
        FStop = true;
        FThread.join();
        ::close(FFd);
    }
    // When Name arrived first; false while it has not.
    bool arrived(const std::string& Name, TClock::time_point& At) {
        std::lock_guard Lock(FMutex);
        const auto It = FSeen.find(Name);
        if (It == FSeen.end())
            return false;
        At = It->second;
        return true;
    }

private:
    void read() {
        alignas(inotify_event) char Buffer[1 << 16];
        while (!FStop) {
            pollfd P{FFd, POLLIN, 0};
            if (::poll(&P, 1, 50) <= 0)
                continue;
            const auto Now = TClock::now();
            const ssize_t Got = ::read(FFd, Buffer, sizeof Buffer);
            for (ssize_t At = 0; At < Got;) {
                const auto* E = reinterpret_cast<const inotify_event*>(Buffer + At);
                if (E->len > 0) {
                    std::lock_guard Lock(FMutex);
                    FSeen.emplace(E->name, Now);
                }
                At += ssize_t(sizeof(inotify_event) + E->len);
            }
        }
    }

    int FFd = -1;
    std::atomic<bool> FStop{false};
    std::mutex FMutex;
    std::map<std::string, TClock::time_point> FSeen;
    std::thread FThread;
};

struct TLatencies {
    std::vector<double> Seconds;
    int Missing = 0;
};

// One watch over a trickle; Extra are velmora-cli's options beyond the folders.
TLatencies trickle(const QString& Cli, const QString& Name, const QStringList& Extra) {
    const QString In = workDir().filePath(Name + QStringLiteral("-in"));
    const QString Out = workDir().filePath(Name + QStringLiteral("-out"));
    QDir(In).removeRecursively();
    QDir(Out).removeRecursively();
    QDir().mkpath(In);
    QDir().mkpath(Out);
    TPdfArrivals Arrivals(Out);
    QProcess Watch;
    Watch.setStandardOutputFile(QProcess::nullDevice());
    Watch.setStandardErrorFile(QProcess::nullDevice());
    Watch.start(Cli,
                QStringList{QStringLiteral("--watch"), QStringLiteral("-g"), QStringLiteral("/usr"),
                            QStringLiteral("-s"), In, QStringLiteral("-d"), Out} +
                    Extra);
    Watch.waitForStarted(-1);
    // A first file, not counted: the watch is ready once its PDF is there.
    auto writeFile = [&](const QString& Base) {
        QFile F(In + u'/' + Base + QStringLiteral(".ps"));
        F.open(QIODevice::WriteOnly);
        F.write(document());
        F.close();
        return TClock::now();
    };
    TClock::time_point At;
    writeFile(QStringLiteral("warm"));
    const auto Ready = TClock::now();
    while (!Arrivals.arrived("warm.pdf", At) && secondsSince(Ready) < 60)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const int Files = envOr("VELMORA_BENCH_FILES", 200);
    const auto Gap = std::chrono::milliseconds(envOr("VELMORA_BENCH_GAP_MS", 20));
    std::vector<TClock::time_point> Closed;
    const auto Start = TClock::now();
    for (int I = 0; I < Files; ++I) {
        std::this_thread::sleep_until(Start + I * Gap);
        Closed.push_back(writeFile(QStringLiteral("f%1").arg(I, 4, 10, QLatin1Char('0'))));
    }
    TLatencies Result;
    const auto Last = TClock::now();
    for (int I = 0; I < Files; ++I) {
        const std::string Pdf =
            QStringLiteral("f%1.pdf").arg(I, 4, 10, QLatin1Char('0')).toStdString();
        while (!Arrivals.arrived(Pdf, At) && secondsSince(Last) < 120)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (Arrivals.arrived(Pdf, At))
            Result.Seconds.push_back(std::chrono::duration<double>(At - Closed[size_t(I)]).count());
        else
            ++Result.Missing;
    }
    Watch.terminate();
    Watch.waitForFinished(-1);
    return Result;
}

struct TRow {
    std::string Name;
    TLatencies Latencies;
};
std::vector<TRow> g_rows;
double g_gsMedian = 0;

void WatchLatency(benchmark::State& State) {
    const QString Cli = QStringLiteral(VELMORA_BIN_DIR "/velmora-cli");
    const QString Other = qEnvironmentVariable("VELMORA_BENCH_CLI");
    const QString Ps = workDir().filePath(QStringLiteral("one.ps"));
    {
        QFile F(Ps);
        F.open(QIODevice::WriteOnly);
        F.write(document());
    }
    for (auto _ : State) {
        std::vector<double> Gs;
        for (int I = 0; I < 21; ++I)
            Gs.push_back(oneGsCall(Ps, workDir().filePath(QStringLiteral("one.pdf"))));
        g_gsMedian = quantile(Gs, 0.5);
        g_rows.push_back({"resident", trickle(Cli, QStringLiteral("resident"), {})});
        g_rows.push_back(
            {"process", trickle(Cli, QStringLiteral("process"),
                                {QStringLiteral("--engine"), QStringLiteral("process")})});
        if (!Other.isEmpty())
            g_rows.push_back({"VELMORA_BENCH_CLI", trickle(Other, QStringLiteral("other"), {})});
    }
}
BENCHMARK(WatchLatency)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    document();
    benchmark::RunSpecifiedBenchmarks();
    std::printf("one gs call (median of 21): %.3f s\n", g_gsMedian);
    std::printf("%-18s %8s %8s %8s %s\n", "watch", "median", "p90", "ratio",
                "(ratio: median / gs call, goal <= 1)");
    for (const TRow& Row : g_rows) {
        const double Median = quantile(Row.Latencies.Seconds, 0.5);
        std::printf("%-18s %7.3fs %7.3fs %8.2f%s\n", Row.Name.c_str(), Median,
                    quantile(Row.Latencies.Seconds, 0.9), Median / g_gsMedian,
                    Row.Latencies.Missing ? "  (PDFs missing!)" : "");
    }
    benchmark::Shutdown();
    return 0;
}
