// The window's "Starten" with the real Ghostscript, in two benchmarks:
// - over 50 PostScript files of 2 to 6 pages (made by groff): the resident
//   engine against one Ghostscript per file;
// - over six CPU-bound files: the window against velmora-cli on the same
//   folder, as a user runs it;
// each in one run, interleaved, the faster of three rounds each; prints both
// times and the ratio.
#include "window/HistoryCombo.h"
#include "window/VelmoraMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Also the number of PDFs runOnce expects unless told otherwise, so the benchmark over six files
// passes its own 6.
constexpr int kFiles = 50;
constexpr int kRounds = 3;

QTemporaryDir& workDir() {
    // Outside TMPDIR, as a user's folders are.
    static QTemporaryDir Dir(QStringLiteral(VELMORA_BIN_DIR "/../bench-window-XXXXXX"));
    return Dir;
}

// Returns false at the first document that groff does not finish within 60 seconds or that cannot
// be written. Empty output from groff fails too, since write then returns 0.
bool makeCorpus(const QString& Src) {
    QDir().mkpath(Src);
    for (int I = 0; I < kFiles; ++I) {
        QByteArray Roff = ".ll 16c\n";
        // The page count cycles with the file number: file 0 gets 2 pages, file 4 gets 2 + 4 = 6,
        // file 5 starts again at 2.
        for (int P = 0; P < 2 + I % 5; ++P) {
            for (int L = 0; L < 25; ++L)
                Roff += "Datei " + QByteArray::number(I) + ", Seite " + QByteArray::number(P) +
                        ", Zeile " + QByteArray::number(L) + ": Velmora wandelt PostScript um.\n";
            Roff += ".bp\n";
        }
        QProcess Groff;
        Groff.start(QStringLiteral("groff"), {QStringLiteral("-Tps")});
        Groff.write(Roff);
        // groff reads to the end of its input; left open, it would wait for more text until the
        // time limit below.
        Groff.closeWriteChannel();
        if (!Groff.waitForFinished(60000))
            return false;
        QFile Out(Src + QStringLiteral("/doc%1.ps").arg(I, 2, 10, QLatin1Char('0')));
        if (!Out.open(QIODevice::WriteOnly) || Out.write(Groff.readAllStandardOutput()) <= 0)
            return false;
    }
    return true;
}

// Returns the seconds one run of the window takes. Src must hold exactly Files matching files,
// because the PDFs found in Dest afterwards are counted against that number.
double runOnce(TGsEngineKind Kind, const QString& Src, const QString& Dest, int Files = kFiles) {
    // PDFs left by an earlier round would otherwise be counted as results of this one.
    QDir(Dest).removeRecursively();
    QDir().mkpath(Dest);
    TfrmVelmora Window(nullptr, workDir().filePath(QStringLiteral("velmora.ini")));
    Window.findChild<QLineEdit*>(QStringLiteral("edtGsDir"))->setText(QStringLiteral("/usr"));
    Window.findChild<THistoryCombo*>(QStringLiteral("edtPsDir"))->setEditText(Src);
    Window.findChild<THistoryCombo*>(QStringLiteral("edtPdfDir"))->setEditText(Dest);
    Window.findChild<THistoryCombo*>(QStringLiteral("edtPsFiles"))
        ->setEditText(QStringLiteral("*.ps"));
    Window.SetEngineKind(Kind);
    Window.show();
    QElapsedTimer Clock;
    // Started only after the window is built and shown, so the time covers the conversion run
    // alone.
    Clock.start();
    Window.btnConvertClick();
    // The run can outlast the click, so this thread keeps handling its events until Running()
    // turns false.
    while (Window.Running())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double Seconds = double(Clock.nsecsElapsed()) / 1e9;
    if (QDir(Dest).entryList({QStringLiteral("*.pdf")}, QDir::Files).size() != Files) {
        // A round that did not convert everything is no time to compare.
        std::fprintf(stderr, "not every file was converted: %s\n",
                     qPrintable(Window.findChild<QLabel*>(QStringLiteral("lblStatus"))->text()));
        // The same value the callers start their minimum with, so a failed round loses under
        // std::min to one that worked.
        return 1e9;
    }
    return Seconds;
}

// Six files that keep Ghostscript computing for some seconds each.
bool makeCpuCorpus(const QString& Src) {
    QDir().mkpath(Src);
    for (int I = 0; I < 6; ++I) {
        QFile Out(Src + QStringLiteral("/cpu%1.ps").arg(I));
        // The loop counts from 0 to 150000000 and drops each number, which costs interpreter time
        // but hardly any input or output. The short page after it gives the run a PDF to write.
        if (!Out.open(QIODevice::WriteOnly) ||
            Out.write("%!PS\n0 1 150000000 { pop } for\n/Helvetica findfont 12 scalefont setfont "
                      "72 720 moveto (CPU) show showpage\n") <= 0)
            return false;
    }
    return true;
}

// The clock covers the program from its start to its exit, whereas runOnce leaves out the building
// of its window.
double cliOnce(const QString& Src, const QString& Dest) {
    QDir(Dest).removeRecursively();
    QDir().mkpath(Dest);
    QProcess Cli;
    QElapsedTimer Clock;
    Clock.start();
    Cli.start(QStringLiteral(VELMORA_BIN_DIR "/velmora-cli"),
              {QStringLiteral("-q"), QStringLiteral("-s"), Src, QStringLiteral("-d"), Dest,
               QStringLiteral("-p"), QStringLiteral("screen")});
    Cli.waitForFinished(-1);
    const double Seconds = double(Clock.nsecsElapsed()) / 1e9;
    if (Cli.exitCode() != 0)
        std::fprintf(stderr, "velmora-cli failed: %s\n", Cli.readAllStandardError().constData());
    return Seconds;
}

// Both sides take turns within a round, so a slow spell of the machine tends to hit both, and each
// keeps its fastest round: 6.3, 6.0 and 6.1 s give 6.0.
void WindowAgainstCli(benchmark::State& State) {
    const QString Src = workDir().filePath(QStringLiteral("cpu"));
    if (!makeCpuCorpus(Src)) {
        State.SkipWithError("cannot write the files");
        return;
    }
    double Window = 1e9, Cli = 1e9;
    for (auto _ : State) {
        for (int R = 0; R < kRounds; ++R) {
            Cli = std::min(Cli, cliOnce(Src, workDir().filePath(QStringLiteral("cpu-cli"))));
            Window = std::min(Window, runOnce(TGsEngineKind::Resident, Src,
                                              workDir().filePath(QStringLiteral("cpu-window")), 6));
        }
        // Reports the window's best round as the benchmark's time instead of the whole loop, which
        // also contains the velmora-cli runs.
        State.SetIterationTime(Window);
    }
    State.counters["cli_s"] = Cli;
    State.counters["window_s"] = Window;
    State.counters["ratio"] = Window / Cli;
    std::printf("six CPU-bound files: velmora-cli %.2f s, window %.2f s, ratio %.3f\n", Cli, Window,
                Window / Cli);
}

// Works like WindowAgainstCli, but both sides go through the window and differ only in the engine
// kind and the destination folder.
void WindowRun(benchmark::State& State) {
    const QString Src = workDir().filePath(QStringLiteral("src"));
    if (!makeCorpus(Src)) {
        State.SkipWithError("groff failed");
        return;
    }
    double Resident = 1e9, Process = 1e9;
    for (auto _ : State) {
        for (int R = 0; R < kRounds; ++R) {
            Process = std::min(Process, runOnce(TGsEngineKind::Process, Src,
                                                workDir().filePath(QStringLiteral("process"))));
            Resident = std::min(Resident, runOnce(TGsEngineKind::Resident, Src,
                                                  workDir().filePath(QStringLiteral("resident"))));
        }
        State.SetIterationTime(Resident);
    }
    State.counters["process_s"] = Process;
    State.counters["resident_s"] = Resident;
    State.counters["ratio"] = Resident / Process;
    std::printf("window run over %d files: one Ghostscript per file %.2f s, resident %.2f s, "
                "ratio %.3f\n",
                kFiles, Process, Resident, Resident / Process);
}

} // namespace

int main(int argc, char** argv) {
    // Has to be set before QApplication is constructed, which chooses its platform plugin then;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!workDir().isValid())
        return 1;
    // Set before Qt starts, so that settings looked up through these two variables come from the
    // work folder and not from the user's own.
    qputenv("HOME", QFile::encodeName(workDir().path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(workDir().filePath(QStringLiteral("config"))));
    QApplication App(argc, argv);
    benchmark::RegisterBenchmark("WindowRun/50files", WindowRun)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("WindowAgainstCli/6cpu", WindowAgainstCli)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    // QApplication has already taken its own switches out of argv, and Initialize takes those of
    // the benchmark library. Whatever is left is unknown and ends the program.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
