// Costs of the Ghostscript call itself:
//  - the overhead of TGsConversion::ConvertFile (temporary PDF, argument
//    building, QProcess, capture, filtering, rename) against spawning /usr/bin/gs
//    with the same arguments directly, over 100 small PostScript files,
//    interleaved file by file so that machine load hits both alike;
//  - the capture rate of a child writing 100 MB, against cat writing the
//    same file to /dev/null.
// Both ratios are printed at the end.
#include "bench/BenchSupport.h"
#include "conversion/GsArguments.h"
#include "conversion/GsConversion.h"
#include "conversion/GsProcess.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Times child processes in two groups of benchmarks and turns the results into three ratios that
// main prints after the run. The overhead benchmark keeps its own clock sums and pushes its ratio
// into a global list, while the three 100 MB benchmarks leave timing to the framework, and a
// reporter picks their times out of the finished runs. Inputs are made once, on first use, in a
// shared temporary directory and then reused. The ratios exist only once the benchmarks have run,
// so main must print them afterwards.
extern char** environ;

namespace {

using namespace velmora::bench;

constexpr int kFiles = 100;
// Both the size of the generated file and the exact count the captures are compared with. It has
// to stay a multiple of the 1,000,000-byte block in bigFile, which writes whole blocks only:
// 100,500,000 would give a file of 101,000,000 bytes and fail the comparisons.
constexpr qint64 kCaptureBytes = 100 * 1000 * 1000;

// Made on first use and removed with everything in it when the program exits normally.
QTemporaryDir& workDir() {
    static QTemporaryDir dir;
    return dir;
}

// The static lambda runs on the first call only, so later calls cost nothing and see the same
// paths.
const std::vector<QString>& psFiles() {
    static const std::vector<QString> files = [] {
        std::vector<QString> list;
        for (int i = 0; i < kFiles; ++i) {
            const QString path = workDir().filePath(QStringLiteral("page%1.ps").arg(i));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(QStringLiteral("%!PS\n/Helvetica findfont 24 scalefont setfont\n"
                                          "72 720 moveto (Small file %1) show showpage\n")
                               .arg(i)
                               .toLatin1());
            list.push_back(path);
        }
        // Both ways derive the PDF's name from the same PostScript file, so each gets a directory
        // of its own and neither overwrites the other's output.
        QDir(workDir().path()).mkpath(QStringLiteral("direct"));
        QDir(workDir().path()).mkpath(QStringLiteral("converted"));
        return list;
    }();
    return files;
}

// Both ways build their job here, so they differ in the destination alone. Fields not set keep the
// defaults of TGsJob.
TGsJob jobFor(const QString& psFile, const QString& destDir) {
    TGsJob job;
    job.GsDir = QStringLiteral("/usr");
    job.PsFile = psFile;
    job.DestDir = destDir;
    job.Profile = QStringLiteral("printer");
    job.KeyLength = QStringLiteral("128");
    return job;
}

// posix_spawn and waitpid, standard input from /dev/null, standard output to
// `outFile` (or inherited when null).
bool spawnAndWait(const QString& program, const QStringList& args, const char* outFile) {
    // Owns the bytes that argv points into, so it must be filled completely before pointers are
    // taken and must outlive the spawn.
    std::vector<QByteArray> storage{QFile::encodeName(program)};
    for (const QString& a : args)
        storage.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outFile)
        posix_spawn_file_actions_addopen(&actions, 1, outFile, O_WRONLY, 0);
    pid_t pid = 0;
    // argv[0] serves as the path too. posix_spawn does not search PATH, so callers pass a full
    // path.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order matters: after a failed spawn pid is still 0, and waitpid(0) would wait for any
    // child of the process group. A child ended by a signal fails WIFEXITED and counts as a
    // failure, like a nonzero exit code.
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

bool directGs(const QString& psFile) {
    const QString dest = workDir().filePath(QStringLiteral("direct"));
    const TGsJob job = jobFor(psFile, dest);
    return spawnAndWait(GsExecutable(job.GsDir), GsArguments(job, OutputPath(psFile, dest), {}),
                        nullptr);
}

// Report and converter are built anew for each file, so their construction is part of the measured
// time.
bool convertFile(const QString& psFile) {
    TNullReport report;
    return TGsConversion(report).ConvertFile(
        jobFor(psFile, workDir().filePath(QStringLiteral("converted"))));
}

// One ratio per repetition; the median is printed.
std::vector<double> g_overheadRatios;

// Takes a copy because it sorts. An empty list, as when a filter leaves the overhead benchmark
// out, gives 0; an even count gives the upper middle value, so 1, 2, 3, 4 yields 3.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void ConvertFileVsDirectGs(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    // Fetched before the loop, so that writing the files is not timed.
    const auto& files = psFiles();
    directGs(files[0]); // warm the page cache and Ghostscript's resources
    convertFile(files[0]);
    double direct = 0, converted = 0;
    for (auto _ : state) {
        for (const QString& file : files) {
            const auto t0 = Clock::now();
            if (!directGs(file))
                state.SkipWithError("direct gs failed");
            // One reading ends the direct call and starts the conversion, so no time falls between
            // the two.
            const auto t1 = Clock::now();
            if (!convertFile(file))
                state.SkipWithError("ConvertFile failed");
            const auto t2 = Clock::now();
            direct += std::chrono::duration<double>(t1 - t0).count();
            converted += std::chrono::duration<double>(t2 - t1).count();
        }
    }
    state.counters["direct_ms_per_file"] = 1000 * direct / (state.iterations() * kFiles);
    state.counters["convert_ms_per_file"] = 1000 * converted / (state.iterations() * kFiles);
    state.counters["ratio"] = converted / direct;
    g_overheadRatios.push_back(converted / direct);
}
// One iteration already covers all the files; more samples for the median come from
// --benchmark_repetitions.
BENCHMARK(ConvertFileVsDirectGs)->Unit(benchmark::kSecond)->Iterations(1);

const QString& bigFile() {
    static const QString path = [] {
        const QString p = workDir().filePath(QStringLiteral("big.bin"));
        QFile file(p);
        if (file.open(QIODevice::WriteOnly)) {
            // 32 bytes times 31,250 is 1,000,000, so 100 blocks make up kCaptureBytes exactly.
            const QByteArray block =
                QByteArray("console output line, 32 bytes..\n").repeated(31250);
            for (qint64 written = 0; written < kCaptureBytes; written += block.size())
                file.write(block); // 1,000,000 bytes a block
        }
        return p;
    }();
    return path;
}

void CaptureChild100MB(benchmark::State& state) {
    const QString file = bigFile();
    for (auto _ : state) {
        const TGsProcessResult result =
            TGsProcess::Run(QStringLiteral("/bin/cat"), {file}, QDir::tempPath());
        if (result.StdOut.size() != kCaptureBytes)
            state.SkipWithError("capture incomplete");
        benchmark::DoNotOptimize(result.StdOut.data());
    }
    state.SetBytesProcessed(state.iterations() * kCaptureBytes);
}
// The work is shared with a child, whose processor time this process's own count leaves out, so
// the rate is taken from the clock on the wall.
BENCHMARK(CaptureChild100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void CatToDevNull100MB(benchmark::State& state) {
    const QString file = bigFile();
    for (auto _ : state) {
        if (!spawnAndWait(QStringLiteral("/bin/cat"), {file}, "/dev/null"))
            state.SkipWithError("cat failed");
    }
    state.SetBytesProcessed(state.iterations() * kCaptureBytes);
}
BENCHMARK(CatToDevNull100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of any capture through a pipe: cat into a pipe whose reader
// throws the bytes away (no memory to fill), for comparison.
void PipeToDiscard100MB(benchmark::State& state) {
    const QByteArray file = QFile::encodeName(bigFile());
    // As large as the pipe size requested below, so one read can empty a full pipe.
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        int fds[2];
        if (::pipe(fds) != 0) {
            state.SkipWithError("pipe failed");
            break;
        }
        ::fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        // The child has no use for the read end; closing it leaves the parent as its only holder.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        char cat[] = "/bin/cat";
        char* argv[] = {cat, const_cast<char*>(file.constData()), nullptr};
        pid_t pid = 0;
        posix_spawn(&pid, cat, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        qint64 total = 0;
        // read returns 0 only when no write end is open any more. The parent has just closed its
        // own, so the loop ends when cat exits.
        for (ssize_t got; (got = ::read(fds[0], buffer.data(), buffer.size())) > 0;)
            total += got;
        ::close(fds[0]);
        int status = 0;
        // Reaped only after the pipe is drained: cat blocks on a full pipe, so waiting first would
        // never return.
        waitpid(pid, &status, 0);
        if (total != kCaptureBytes)
            state.SkipWithError("pipe read incomplete");
    }
    state.SetBytesProcessed(state.iterations() * kCaptureBytes);
}
BENCHMARK(PipeToDiscard100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Prints the usual table, then notes the three times. A later matching run overwrites an
    // earlier one.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With --benchmark_repetitions the median stands for the operation.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            // The bare function name, without suffixes such as "/real_time" that UseRealTime adds
            // to the full name.
            const std::string name = run.run_name.function_name;
            if (name == "CaptureChild100MB")
                m_capture = run.GetAdjustedRealTime();
            if (name == "CatToDevNull100MB")
                m_cat = run.GetAdjustedRealTime();
            if (name == "PipeToDiscard100MB")
                m_pipe = run.GetAdjustedRealTime();
        }
    }
    // Both times are per iteration and in milliseconds, as registered, so the unit cancels out: 60
    // ms against 30 ms gives 2.00. If cat was filtered out, m_cat is still 0 and the result is 0
    // instead of a division by zero.
    double captureRatio() const { return m_cat > 0 ? m_capture / m_cat : 0; }
    double pipeRatio() const { return m_cat > 0 ? m_pipe / m_cat : 0; }

private:
    double m_capture = 0;
    double m_cat = 0;
    double m_pipe = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("ConvertFile / direct gs time ratio (%d small PostScript files, interleaved): "
                "%.3f (goal <= 1.05)\n",
                kFiles, median(g_overheadRatios));
    std::printf("capture of 100 MB / cat to /dev/null time ratio: %.2f (goal <= 2)\n",
                reporter.captureRatio());
    std::printf("bare pipe read and discarded / cat to /dev/null time ratio: %.2f\n",
                reporter.pipeRatio());
    benchmark::Shutdown();
    return 0;
}
