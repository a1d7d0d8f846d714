// The window's "Starten" over 50 PostScript files of 2 to 6 pages (made by
// groff), with the real Ghostscript: the resident engine against one
// Ghostscript per file, in one run, interleaved, the faster of three rounds
// each; prints both times and the ratio (resident / process).
#include "window/HistoryCombo.h"
#include "window/VelmoraMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kFiles = 50;
constexpr int kRounds = 3;

QTemporaryDir& workDir() {
    // Outside TMPDIR, as a user's folders are.
    static QTemporaryDir Dir(QStringLiteral(VELMORA_BIN_DIR "/../bench-window-XXXXXX"));
    return Dir;
}

bool makeCorpus(const QString& Src) {
    QDir().mkpath(Src);
    for (int I = 0; I < kFiles; ++I) {
        QByteArray Roff = ".ll 16c\n";
        for (int P = 0; P < 2 + I % 5; ++P) {
            for (int L = 0; L < 25; ++L)
                Roff += "Datei " + QByteArray::number(I) + ", Seite " + QByteArray::number(P) +
                        ", Zeile " + QByteArray::number(L) + ": Velmora wandelt PostScript um.\n";
            Roff += ".bp\n";
        }
        QProcess Groff;
        Groff.start(QStringLiteral("groff"), {QStringLiteral("-Tps")});
        Groff.write(Roff);
        Groff.closeWriteChannel();
        if (!Groff.waitForFinished(60000))
            return false;
        QFile Out(Src + QStringLiteral("/doc%1.ps").arg(I, 2, 10, QLatin1Char('0')));
        if (!Out.open(QIODevice::WriteOnly) || Out.write(Groff.readAllStandardOutput()) <= 0)
            return false;
    }
    return true;
}

double runOnce(TGsEngineKind Kind, const QString& Src, const QString& Dest) {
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
    Clock.start();
    Window.btnConvertClick();
    while (Window.Running())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double Seconds = double(Clock.nsecsElapsed()) / 1e9;
    if (QDir(Dest).entryList({QStringLiteral("*.pdf")}, QDir::Files).size() != kFiles)
        std::fprintf(stderr, "not every file was converted\n");
    return Seconds;
}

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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!workDir().isValid())
        return 1;
    qputenv("HOME", QFile::encodeName(workDir().path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(workDir().filePath(QStringLiteral("config"))));
    QApplication App(argc, argv);
    benchmark::RegisterBenchmark("WindowRun/50files", WindowRun)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
