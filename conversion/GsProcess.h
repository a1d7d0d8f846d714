#pragma once
// The Ghostscript child: started without a shell (each switch one argv entry),
// standard input on the null device, both output streams captured (in full,
// or piece by piece into sinks) while it runs, and waited for while the program's event loop keeps going.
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
    QString StartError;   // the system's reason when the child could not be started
    bool Crashed = false; // ended by a signal
    bool Cancelled = false; // stopped because a cancel was requested (see TGsProcess)
    int ExitCode = 0;     // exit status, or the signal number when Crashed
    QByteArray StdOut;    // everything written, zero bytes included (without a sink)
    QByteArray StdErr;

    // Ended by itself with exit status 0. A cancelled child never counts, even
    // when it managed to exit cleanly: what it wrote may be cut short.
    bool NormalEnd() const { return Started && !Crashed && !Cancelled && ExitCode == 0; }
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
    static TGsProcessResult Run(const QString& Program, const QStringList& Args,
                                const QString& WorkDir, const QList<int>& InheritedFds = {},
                                const TGsOutputSinks& Sinks = {});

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
// dem Exit-Status 1." or "Ghostscript wurde durch das Signal 9 (Killed) beendet.".
QString DescribeAbnormalEnd(const TGsProcessResult& Result);
