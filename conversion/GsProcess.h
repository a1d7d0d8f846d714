#pragma once
// The Ghostscript child: started without a shell (each switch one argv entry),
// standard input on the null device, both output streams captured (in full,
// or piece by piece into sinks) while it runs, and waited for while the program's event loop keeps
// going. Its TMPDIR, where Ghostscript keeps scratch files that only an end of its own removes, is
// a folder the caller names or a private one of its own.
//
// The child never outlives the program: it gets SIGKILL when the thread that
// started it ends (the kernel's parent-death signal follows the thread that
// forked), so callers start children from a thread that lasts as long as the
// run, as the main thread and the command line's worker threads do.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Takes the child's output piece by piece as it arrives.
using TGsOutputSink = std::function<void(QByteArrayView Piece)>;
// Where each stream goes: an empty sink keeps the stream in the result.
struct TGsOutputSinks {
    TGsOutputSink Out;
    TGsOutputSink Err;
};

struct TGsProcessResult {
    bool Started = false;
    QString StartError;     // the system's reason when the child could not be started
    bool Crashed = false;   // ended by a signal
    bool Cancelled = false; // stopped because a cancel was requested (see TGsProcess)
    bool TimedOut = false;  // stopped because it ran longer than its time limit
    qint64 TimeLimitMs = 0; // the limit it was held to (0: none)
    int ExitCode = 0;       // exit status, or the signal number when Crashed
    QByteArray StdOut;      // everything written, zero bytes included (without a sink)
    QByteArray StdErr;

    // Ended by itself with exit status 0. A cancelled or timed-out child never
    // counts, even when it managed to exit cleanly: what it wrote may be cut short.
    bool NormalEnd() const {
        return Started && !Crashed && !Cancelled && !TimedOut && ExitCode == 0;
    }
};

class TGsProcess {
public:
    // Interval in which pending events are handled while the child runs.
    static constexpr int WaitSliceMs = 10;

    // Runs Program with Args in WorkDir and returns when the child has ended,
    // however often the event loop was asked to quit meanwhile. Timers and
    // input keep being handled every WaitSliceMs.
    // InheritedFds are descriptors of this program (close-on-exec, as every
    // descriptor here is) that the child gets under the same numbers, for
    // Ghostscript's "/dev/fd/N" names.
    // Sinks take the output as it arrives, so that a flood of it never has
    // to be held; a cancel is noticed between pieces.
    // A child still running TimeLimitMs after its start (0: no limit) is
    // stopped as a cancelled one is (SIGTERM, SIGKILL after CancelGraceMs)
    // and the result has TimedOut set; only that child is affected.
    // ScratchDir becomes the child's TMPDIR (a "/dev/fd/N" name among
    // InheritedFds will do). Empty: a private folder below TMPDIR, removed
    // with what the child left in it once it has ended.
    // AddressSpace is the child's RLIMIT_AS in bytes (0: as the program's).
    static TGsProcessResult Run(const QString& Program, const QStringList& Args,
                                const QString& WorkDir, const QList<int>& InheritedFds = {},
                                const TGsOutputSinks& Sinks = {}, qint64 TimeLimitMs = 0,
                                const QString& ScratchDir = QString(), qint64 AddressSpace = 0);

    // Cancellation for front ends that can be interrupted (Ctrl+C on the
    // command line). Once requested, every running child is stopped (SIGTERM,
    // SIGKILL after CancelGraceMs) and its Run returns with Cancelled set; no
    // further child is started until ResetCancel. RequestCancel only stores
    // an atomic flag, so a signal handler may call it; Run may run in several
    // threads at once.
    static constexpr int CancelGraceMs = 2000;
    static void RequestCancel() noexcept;
    static bool CancelRequested() noexcept;
    static void ResetCancel() noexcept;
};

// One line naming how a child ended abnormally, e.g. "Ghostscript endete mit
// dem Exit-Status 1.", "Ghostscript wurde durch das Signal 9 (Killed) beendet."
// or, for a timed-out child, TimeLimitText of its limit.
QString DescribeAbnormalEnd(const TGsProcessResult& Result);

// "Ghostscript hat die Zeitgrenze von 600 Sekunden überschritten und wurde
// beendet." for a limit of 600000 ms; a limit that is no whole number of
// seconds is named with its decimals ("1,5 Sekunden").
QString TimeLimitText(qint64 TimeLimitMs);
