#pragma once
// A run of the window on the run core (TRunPool), off the GUI thread: the
// files of the patterns are listed and converted by the pool's threads, and
// what happens comes back as signals in the GUI thread, so the window stays
// responsive without a nested event loop.
#include "conversion/RunPool.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

// What the window hands to a run at "Starten": read once, never again.
struct TWindowRunRequest {
    QString SourceDir;
    QString Patterns; // separated by ";"
    TRunSettings Settings;
    QString MergeFile; // set: the files go into this one PDF (see PdfMerge.h)
};

class TWindowRun : public QObject {
    Q_OBJECT
public:
    explicit TWindowRun(TWindowRunRequest Request, QObject* Parent = nullptr);
    // Stops a run that still goes on and waits for its end; a stop it asked
    // for is over then.
    ~TWindowRun() override;
    TWindowRun(const TWindowRun&) = delete;
    TWindowRun& operator=(const TWindowRun&) = delete;

    void Start();
    // No further file starts and the running ones are stopped (their old
    // PDFs stay); finished() follows once they have ended.
    void Stop();
    bool Stopping() const { return FStop.load(); }

signals:
    // The files the patterns matched, before the first starts.
    void filesListed(int Total);
    void fileDone(int Index, const TFileResult& Result);
    void progress(int Done, int Failed);
    // The run could not go on (German, for a box): what was told stays told.
    void problem(const QString& Text);
    // The run is over: Stopped when Stop ended it.
    void finished(const TRunCounts& Counts, bool Stopped);

private:
    class TObserver;
    void run();

    TWindowRunRequest FRequest;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FEnded{false}; // the thread has told finished()
    std::unique_ptr<QThread> FThread;
};
