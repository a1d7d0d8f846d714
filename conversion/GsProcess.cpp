#include "conversion/GsProcess.h"

#include "conversion/MemoryBudget.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <optional>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

std::atomic<bool> CancelFlag{false};
constexpr int kMaxInherited = 8;
static_assert(std::atomic<bool>::is_always_lock_free, "RequestCancel must be async-signal-safe");

// A cancelled child gets the chance to end cleanly, then no more.
void stopChild(QProcess& Process) {
    Process.terminate();
    if (!Process.waitForFinished(TGsProcess::CancelGraceMs)) {
        Process.kill();
        Process.waitForFinished(-1);
    }
}

// QProcess reports "<call>: <system text>"; the system's text is the reason
// shown to the user, without trailing blanks, line breaks or full stops.
QString systemReason(const QProcess& Process) {
    QString Reason = Process.errorString();
    const qsizetype Colon = Reason.indexOf(QStringLiteral(": "));
    if (Colon >= 0)
        Reason = Reason.mid(Colon + 2);
    while (!Reason.isEmpty() && (Reason.back().isSpace() || Reason.back() == u'.'))
        Reason.chop(1);
    return Reason;
}

// One output stream of the child: a pipe of our own rather than QProcess's
// channel, so that a flood of output is read straight into its final buffer
// (QProcess would copy it through its ring buffer and ask the pipe for its
// fill level before every read, which contends with the writing child).
class TOutputPipe {
public:
    TOutputPipe() {
        int Fds[2];
        if (::pipe2(Fds, O_CLOEXEC) != 0)
            return;
        FRead = Fds[0];
        FWrite = Fds[1];
        ::fcntl(FRead, F_SETFL, O_NONBLOCK);
        // Fewer wake-ups when the child writes a lot; the system may refuse.
        ::fcntl(FRead, F_SETPIPE_SZ, 1 << 20);
    }
    ~TOutputPipe() {
        CloseWriteEnd();
        if (FRead >= 0)
            ::close(FRead);
    }
    TOutputPipe(const TOutputPipe&) = delete;
    TOutputPipe& operator=(const TOutputPipe&) = delete;

    bool IsValid() const { return FRead >= 0; }
    int WriteEnd() const { return FWrite; }
    int ReadEnd() const { return FRead; }
    bool AtEnd() const { return FEnd; }
    void CloseWriteEnd() {
        if (FWrite >= 0)
            ::close(FWrite);
        FWrite = -1;
    }

    // Reads what the pipe holds now, up to a budget per call so that the
    // caller gets to handle a cancel and pending events even while the child
    // floods the pipe. Into grows geometrically; a Sink gets each piece
    // instead and nothing is kept.
    void ReadAvailable(QByteArray& Into, const TGsOutputSink& Sink) {
        for (qsizetype Taken = 0; !FEnd && Taken < kBudget;) {
            QByteArray& Buffer = Sink ? FPiece : Into;
            const qsizetype Old = Sink ? 0 : Buffer.size();
            if (Buffer.capacity() - Old < kChunk)
                Buffer.reserve(std::max<qsizetype>(2 * Buffer.capacity(), Old + kChunk));
            Buffer.resize(Old + kChunk);
            const ssize_t Got = ::read(FRead, Buffer.data() + Old, kChunk);
            Buffer.resize(Old + std::max<ssize_t>(Got, 0));
            if (Got > 0) {
                Taken += Got;
                if (Sink)
                    Sink(QByteArrayView(Buffer.constData(), Got));
                continue;
            }
            if (Got == 0 || (errno != EINTR && errno != EAGAIN))
                FEnd = true;
            if (Got < 0 && errno == EAGAIN)
                break;
        }
    }
    // Everything up to the end, for the last words of a child that ended.
    // A descendant that still holds the pipe open is not waited for.
    void ReadRest(QByteArray& Into, const TGsOutputSink& Sink) {
        do
            ReadAvailable(Into, Sink);
        while (!FEnd && hasData());
    }

private:
    bool hasData() const {
        pollfd Fd{FRead, POLLIN, 0};
        return ::poll(&Fd, 1, 0) > 0;
    }

    static constexpr qsizetype kChunk = 1 << 20;
    static constexpr qsizetype kBudget = 8 * kChunk;
    QByteArray FPiece; // the buffer a Sink's pieces are read into
    int FRead = -1;
    int FWrite = -1;
    bool FEnd = false;
};

// Waits up to TimeoutMs for output on the pipes that are still open.
void waitForOutput(TOutputPipe& Out, TOutputPipe& Err, int TimeoutMs) {
    pollfd Fds[2];
    nfds_t Count = 0;
    for (TOutputPipe* Pipe : {&Out, &Err})
        if (!Pipe->AtEnd())
            Fds[Count++] = pollfd{Pipe->ReadEnd(), POLLIN, 0};
    if (Count > 0)
        ::poll(Fds, Count, TimeoutMs);
}

} // namespace

TGsProcessResult TGsProcess::Run(const QString& Program, const QStringList& Args,
                                 const QString& WorkDir, const QList<int>& InheritedFds,
                                 const TGsOutputSinks& Sinks, qint64 TimeLimitMs,
                                 const QString& ScratchDir, qint64 AddressSpace) {
    TGsProcessResult Result;
    Result.TimeLimitMs = std::max<qint64>(TimeLimitMs, 0);
    if (CancelRequested()) {
        Result.Cancelled = true;
        Result.StartError = QStringLiteral("abgebrochen");
        return Result;
    }
    TOutputPipe Out;
    TOutputPipe Err;
    if (!Out.IsValid() || !Err.IsValid()) {
        Result.StartError = QString::fromLocal8Bit(strerror(errno));
        return Result;
    }
    // Ghostscript keeps scratch files in TMPDIR and removes them only when it
    // ends by itself: a child stopped at its time limit or by a cancel would
    // leave them there. So they go to a folder that is removed after the
    // child: the caller's, or one made here (declared before the process, so
    // that it goes after it).
    std::optional<QTemporaryDir> OwnScratch;
    QString Scratch = ScratchDir;
    if (Scratch.isEmpty()) {
        OwnScratch.emplace(QDir::tempPath() + QStringLiteral("/velmora-gs-XXXXXX"));
        if (OwnScratch->isValid())
            Scratch = OwnScratch->path();
    }
    QProcess Process;
    if (!Scratch.isEmpty()) {
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        for (const char* Name : {"TMPDIR", "TEMP", "TMP"})
            Env.insert(QLatin1String(Name), Scratch);
        Process.setProcessEnvironment(Env);
    }
    Process.setProgram(Program);
    Process.setArguments(Args);
    Process.setWorkingDirectory(WorkDir);
    Process.setStandardInputFile(QProcess::nullDevice());
    Process.setStandardOutputFile(QProcess::nullDevice());
    Process.setStandardErrorFile(QProcess::nullDevice());
    // Runs in the child between fork and exec: only async-signal-safe calls.
    const int OutFd = Out.WriteEnd();
    const int ErrFd = Err.WriteEnd();
    const pid_t Parent = ::getpid();
    // Plain copies: the modifier must not touch the heap of the parent.
    int Inherit[kMaxInherited];
    const int InheritCount = std::min<int>(int(InheritedFds.size()), kMaxInherited);
    std::copy_n(InheritedFds.begin(), InheritCount, Inherit);
    if (InheritedFds.size() > kMaxInherited) {
        Result.StartError = QString::fromLocal8Bit(strerror(EMFILE));
        return Result;
    }
    Process.setChildProcessModifier([OutFd, ErrFd, Parent, Inherit, InheritCount, AddressSpace] {
        // Killed with the thread that started it; a parent that was already
        // gone before the signal was armed is noticed here.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != Parent)
            ::_exit(127);
        ::dup2(OutFd, STDOUT_FILENO);
        ::dup2(ErrFd, STDERR_FILENO);
        // This is the child's own table: clearing close-on-exec here leaves
        // the parent's descriptors closed to every other child.
        for (int I = 0; I < InheritCount; ++I)
            ::fcntl(Inherit[I], F_SETFD, 0);
        LimitAddressSpace(AddressSpace);
    });
    Process.start(QIODevice::NotOpen);
    Out.CloseWriteEnd();
    Err.CloseWriteEnd();
    if (!Process.waitForStarted(-1)) {
        Result.StartError = systemReason(Process);
        return Result;
    }
    Result.Started = true;
    QElapsedTimer Clock;
    Clock.start();
    // Stops the child once a cancel is requested or its time is up.
    auto stopWhenDue = [&] {
        if (CancelRequested()) {
            stopChild(Process);
        } else if (Result.TimeLimitMs > 0 && Clock.elapsed() >= Result.TimeLimitMs) {
            Result.TimedOut = true;
            stopChild(Process);
        }
    };

    // Poll in short slices and handle pending events in between, rather than
    // running a nested QEventLoop: such a loop returns at once after the
    // application was asked to quit, and the wait must last until the child
    // has ended. The pipes report the child's end without delay (they close
    // with it); a child that closed them early is waited for in slices too.
    while (!(Out.AtEnd() && Err.AtEnd()) && Process.state() != QProcess::NotRunning) {
        waitForOutput(Out, Err, WaitSliceMs);
        Out.ReadAvailable(Result.StdOut, Sinks.Out);
        Err.ReadAvailable(Result.StdErr, Sinks.Err);
        stopWhenDue();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    while (Process.state() != QProcess::NotRunning) {
        if (Process.waitForFinished(WaitSliceMs))
            break;
        stopWhenDue();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // What the child wrote just before it ended (unless it was stopped:
    // then what is left in the pipes is not wanted).
    if (!CancelRequested()) {
        Out.ReadRest(Result.StdOut, Sinks.Out);
        Err.ReadRest(Result.StdErr, Sinks.Err);
    }
    Result.StdOut.squeeze();
    Result.Cancelled = CancelRequested();
    Result.Crashed = Process.exitStatus() == QProcess::CrashExit;
    // On Unix QProcess keeps the signal number as exit code after a crash.
    Result.ExitCode = Process.exitCode();
    return Result;
}

void TGsProcess::RequestCancel() noexcept {
    CancelFlag.store(true);
}
bool TGsProcess::CancelRequested() noexcept {
    return CancelFlag.load();
}
void TGsProcess::ResetCancel() noexcept {
    CancelFlag.store(false);
}

QString DescribeAbnormalEnd(const TGsProcessResult& Result) {
    // Before the signal: the one that stopped it was ours.
    if (Result.TimedOut)
        return TimeLimitText(Result.TimeLimitMs);
    if (Result.Crashed) {
        const char* Name = strsignal(Result.ExitCode);
        return QStringLiteral("Ghostscript wurde durch das Signal %1 (%2) beendet.")
            .arg(Result.ExitCode)
            .arg(Name ? QString::fromLocal8Bit(Name) : QStringLiteral("?"));
    }
    return QStringLiteral("Ghostscript endete mit dem Exit-Status %1.").arg(Result.ExitCode);
}

QString TimeLimitText(qint64 TimeLimitMs) {
    QString Seconds = QString::number(TimeLimitMs / 1000);
    if (const qint64 Rest = TimeLimitMs % 1000; Rest != 0) {
        QString Decimals = QStringLiteral("%1").arg(Rest, 3, 10, QLatin1Char('0'));
        while (Decimals.endsWith(u'0'))
            Decimals.chop(1);
        Seconds += u',' + Decimals;
    }
    return QStringLiteral(
               "Ghostscript hat die Zeitgrenze von %1 %2 überschritten und wurde beendet.")
        .arg(Seconds, TimeLimitMs == 1000 ? QStringLiteral("Sekunde") : QStringLiteral("Sekunden"));
}
