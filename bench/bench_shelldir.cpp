// Opening the directory dialog on a folder of 10,000 files, until its tree
// has selected the folder and its file list shows every file, against Qt's
// own (non-native) file dialog opening the same folder in the same run until
// its list holds every file. Each iteration builds a fresh dialog, so neither
// profits from folders read before. The ratio is printed at the end.
#include "dialogs/ShellDirDlg.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace {

constexpr int kFiles = 10000;
QString gFolder;

// Polls `ready` every millisecond while `dialog` runs its modal loop and
// rejects the dialog once it holds; gives up after 20 s.
void CloseWhen(QDialog* dialog, std::function<bool()> ready) {
    auto* timer = new QTimer(dialog);
    timer->setInterval(1);
    auto* started = new QElapsedTimer;
    started->start();
    QObject::connect(timer, &QTimer::timeout, dialog, [=] {
        if (!dialog->isVisible())
            return;
        if (ready() || started->elapsed() > 20000) {
            timer->stop();
            delete started;
            dialog->reject();
        }
    });
    timer->start();
}

void BM_ShellDirDialog(benchmark::State& state) {
    for (auto _ : state) {
        TShellDirDialog dialog;
        dialog.findChild<QCheckBox*>(QStringLiteral("cbxFiles"))->setChecked(true);
        auto* list = dialog.findChild<QTreeView*>(QStringLiteral("ShellListView"));
        CloseWhen(&dialog, [&] {
            return dialog.TreePath() == gFolder &&
                   list->model()->rowCount(list->rootIndex()) == kFiles;
        });
        QString dir = gFolder;
        dialog.Execute(QStringLiteral("Bench"), true, true, true, QString(), dir);
        if (list->model()->rowCount(list->rootIndex()) != kFiles)
            state.SkipWithError("the file list did not fill");
    }
}

void BM_QFileDialog(benchmark::State& state) {
    for (auto _ : state) {
        QFileDialog dialog(nullptr, QStringLiteral("Bench"), gFolder);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        auto* model = dialog.findChild<QFileSystemModel*>();
        if (!model) {
            state.SkipWithError("no file-system model in QFileDialog");
            return;
        }
        CloseWhen(&dialog, [&] { return model->rowCount(model->index(gFolder)) == kFiles; });
        dialog.exec();
        if (model->rowCount(model->index(gFolder)) != kFiles)
            state.SkipWithError("the file dialog did not fill");
    }
}

BENCHMARK(BM_ShellDirDialog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_QFileDialog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Keeps the console output and remembers each benchmark's real time.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    gFolder = QDir::cleanPath(tmp.filePath(QStringLiteral("many")));
    QDir().mkpath(gFolder);
    for (int i = 0; i < kFiles; ++i) {
        QFile f(QStringLiteral("%1/file%2.ps").arg(gFolder).arg(i, 5, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
    }

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.times.find("BM_ShellDirDialog/iterations:10/real_time");
    const auto theirs = reporter.times.find("BM_QFileDialog/iterations:10/real_time");
    if (ours != reporter.times.end() && theirs != reporter.times.end() && theirs->second > 0)
        std::printf("directory dialog / QFileDialog: %.2f (%.1f ms / %.1f ms)\n",
                    ours->second / theirs->second, ours->second, theirs->second);
    benchmark::Shutdown();
    return 0;
}
