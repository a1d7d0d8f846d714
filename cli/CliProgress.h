#pragma once
// The progress line of velmora-cli on a terminal: files done of all,
// failures, time gone and an estimate of the time left, kept up to date on
// one line of standard error. Every other line the run writes clears it
// first, so that it never sits inside a message.
#include "cli/CliRun.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>

class TCliProgress {
public:
    // Milliseconds since the run began.
    using TClock = std::function<qint64()>;

    // Shown when On and Streams has a terminal and a progress writer; Total
    // files to go. Clock tells the time gone (by default a monotonic clock
    // started here); a test passes one it moves itself.
    TCliProgress(const TCliStreams& Streams, bool On, int Total, TClock Clock = {});
    ~TCliProgress() { Clear(); }
    TCliProgress(const TCliProgress&) = delete;
    TCliProgress& operator=(const TCliProgress&) = delete;

    // The streams for the run's lines: as the given ones, the progress line
    // cleared before each line.
    const TCliStreams& Streams() const { return FStreams; }
    // Draws the line anew, at most every MinRedrawMs.
    void Update(int Done, int Failed);
    // Takes the line away (until the next Update).
    void Clear();

    static constexpr qint64 MinRedrawMs = 100;

private:
    TCliStreams FStreams;
    std::function<void(const QString&)> FWrite; // null: no progress line
    int FTotal;
    bool FShown = false;
    QElapsedTimer FStarted;
    TClock FClock;
    qint64 FLastDrawMs = -MinRedrawMs;
};
