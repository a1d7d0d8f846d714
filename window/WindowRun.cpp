/*
 * Runs the listing and the conversion or merge in a thread of its own and posts each event to the
 * thread the TWindowRun lives in. TObserver is the link: the run core calls it, and it queues the
 * matching signal. FStop carries the stop request the other way.
 */
#include "window/WindowRun.h"

#include "conversion/ConversionRun.h"
#include "conversion/GsProcess.h"
#include "conversion/PdfMerge.h"

#include <QPointer>
#include <QThread>

#include <utility>

// Hands the pool's news to the GUI thread, each as the signal it is.
class TWindowRun::TObserver : public TRunObserver {
public:
    explicit TObserver(TWindowRun& Run) : FRun(&Run), FStop(Run.FStop) {}

    // The result is moved into shared storage because the queued call outlives this function and
    // is copied on its way; the copies then share one result.
    void FileDone(std::size_t Index, TFileResult&& Result) override {
        auto Shared = std::make_shared<TFileResult>(std::move(Result));
        post([Index, Shared](TWindowRun& R) { emit R.fileDone(int(Index), *Shared); });
    }
    void Progress(int Done, int Failed) override {
        // Unchanged figures are not posted again every 100 ms.
        if (Done == FDone && Failed == FFailed)
            return;
        FDone = Done;
        FFailed = Failed;
        post([Done, Failed](TWindowRun& R) { emit R.progress(Done, Failed); });
    }
    bool StopRequested() const override { return FStop.load(); }

    template <class TCall> void post(TCall Call) {
        QPointer<TWindowRun> Run = FRun;
        QMetaObject::invokeMethod(
            FRun,
            [Run, Call] {
                if (Run)
                    Call(*Run);
            },
            Qt::QueuedConnection);
    }

private:
    TWindowRun* FRun;
    const std::atomic<bool>& FStop;
    // -1 matches no real figure, so the first report, even 0 and 0, is posted.
    int FDone = -1, FFailed = -1;
};

TWindowRun::TWindowRun(TWindowRunRequest Request, QObject* Parent)
    : QObject(Parent), FRequest(std::move(Request)) {}

// Waiting is vital: the thread uses FRequest, FStop and the observer's reference to this object
// until run() returns.
TWindowRun::~TWindowRun() {
    if (FThread) {
        // A run that told its end only has its thread to finish.
        if (!FEnded.load())
            Stop();
        FThread->wait();
    }
    // The cancel this run asked for stops nothing more: the next run starts.
    if (FStop.load())
        TGsProcess::ResetCancel();
}

void TWindowRun::Start() {
    FThread.reset(QThread::create([this] { run(); }));
    FThread->start();
}

void TWindowRun::Stop() {
    // exchange lets the first call alone request the cancel. The flag is up before the children
    // are stopped, so run() already sees a stop when they end.
    if (FStop.exchange(true))
        return;
    // The running children are stopped as a cancel stops them.
    TGsProcess::RequestCancel();
}

// finished() is posted last on each path, also after an exception or when no file matched; the
// counts then keep their initial values.
void TWindowRun::run() {
    TObserver Observer(*this);
    TRunCounts Counts;
    try {
        const QStringList Files = BatchFiles(FRequest.SourceDir, FRequest.Patterns);
        Observer.post([Total = int(Files.size())](TWindowRun& R) { emit R.filesListed(Total); });
        if (!Files.isEmpty() && !FStop.load() && !FRequest.MergeFile.isEmpty()) {
            TMergeResult Merged;
            Counts = MergeFiles(FRequest.Settings, Files, FRequest.MergeFile, Observer, Merged);
            if (!Merged.Error.isEmpty() && !FStop.load())
                Observer.post([Text = Merged.Error](TWindowRun& R) { emit R.problem(Text); });
        } else if (!Files.isEmpty() && !FStop.load()) {
            TRunPool Pool(FRequest.Settings, int(Files.size()));
            Counts = Pool.Convert(Files, Observer);
        }
    } catch (const std::exception& E) {
        const QString Text =
            QStringLiteral("Der Lauf wurde abgebrochen: ") + QString::fromLocal8Bit(E.what());
        Observer.post([Text](TWindowRun& R) { emit R.problem(Text); });
    }
    const bool Stopped = FStop.load();
    // Set before finished() is posted: its handler may destroy the run at once, and the destructor
    // would otherwise take the run for a live one and request a cancel.
    FEnded.store(true);
    Observer.post([Counts, Stopped](TWindowRun& R) { emit R.finished(Counts, Stopped); });
}
