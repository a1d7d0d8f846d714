#include "conversion/GsWorker.h"

#include "common/SystemCalls.h"
#include "conversion/DocInfo.h"

#include "conversion/GsChannels.h"
#include "conversion/GsProcess.h"
#include "conversion/GsWorkerLoop.h"
#include "conversion/MemoryBudget.h"
#include "conversion/PdfA.h"
#include "conversion/PrivateFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <utility>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kSliceMs = 10;
constexpr int kRecordSize = 16384; // the loop reads records of this size
constexpr int kPrologueAt = 116;   // where a job record's own prologue starts
constexpr int kMarkerLimit = 2048; // the longest line the marker pipe may bring
constexpr int kStopWaitMs = 1000;  // for a worker told to end by end of input

quint64 randomNumber() {
    quint64 Value = 0;
    if (::getrandom(&Value, sizeof Value, 0) != ssize_t(sizeof Value))
        Value = quint64(::random()) << 32 | quint64(::random());
    return Value;
}

QByteArray randomToken() {
    return QByteArray::number(randomNumber(), 16).rightJustified(16, '0') +
           QByteArray::number(randomNumber(), 16).rightJustified(16, '0');
}

// Name in Folder made afresh with Data.
bool writeNew(int Folder, const char* Name, const QByteArray& Data) {
    ::unlinkat(Folder, Name, 0);
    const int Fd =
        ::openat(Folder, Name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Fd < 0)
        return false;
    const bool Written = ::write(Fd, Data.constData(), size_t(Data.size())) == Data.size();
    return ::close(Fd) == 0 && Written;
}

} // namespace

// The worker's pipes: its control input and marker output, private, and
// its standard output and error, which are drained (standard output is the
// job's output).
struct TGsWorker::TPipes {
    int CtlRead = -1, CtlWrite = -1;
    int MarkRead = -1, MarkWrite = -1;
    int OutRead = -1, OutWrite = -1;
    int ErrRead = -1, ErrWrite = -1;
    bool MarkEnd = false, OutEnd = false, ErrEnd = false;

    static bool make(int& Read, int& Write) {
        int Fds[2];
        if (::pipe2(Fds, O_CLOEXEC) != 0)
            return false;
        Read = Fds[0];
        Write = Fds[1];
        return true;
    }
    bool Create() {
        if (!make(CtlRead, CtlWrite) || !make(MarkRead, MarkWrite) || !make(OutRead, OutWrite) ||
            !make(ErrRead, ErrWrite))
            return false;
        for (int Fd : {MarkRead, OutRead, ErrRead})
            ::fcntl(Fd, F_SETFL, O_NONBLOCK);
        // A document that talks a lot waits for us less with a larger pipe.
        ::fcntl(OutRead, F_SETPIPE_SZ, 1 << 20);
        return true;
    }
    void CloseChildEnds() {
        CloseFd(CtlRead);
        CloseFd(MarkWrite);
        CloseFd(OutWrite);
        CloseFd(ErrWrite);
    }
    ~TPipes() {
        CloseChildEnds();
        CloseFd(CtlWrite);
        CloseFd(MarkRead);
        CloseFd(OutRead);
        CloseFd(ErrRead);
    }

    // Reads what one stream holds now: into Into, or to Sink, or nowhere (at
    // most a few MiB, so that the caller gets to a cancel in time). True
    // when it read everything the pipe held.
    template <typename TSink> static bool ReadSome(int Fd, bool& End, TSink&& Sink) {
        char Buffer[1 << 16];
        for (int Round = 0; !End && Round < 64; ++Round) {
            const ssize_t Got = ::read(Fd, Buffer, sizeof Buffer);
            if (Got > 0) {
                Sink(QByteArrayView(Buffer, Got));
                continue;
            }
            if (Got < 0 && errno == EINTR)
                continue;
            if (Got == 0 || errno != EAGAIN)
                End = true;
            return true;
        }
        return End;
    }
    void Wait(int TimeoutMs) {
        pollfd Fds[3];
        nfds_t Count = 0;
        if (!MarkEnd)
            Fds[Count++] = pollfd{MarkRead, POLLIN, 0};
        if (!OutEnd)
            Fds[Count++] = pollfd{OutRead, POLLIN, 0};
        if (!ErrEnd)
            Fds[Count++] = pollfd{ErrRead, POLLIN, 0};
        if (Count > 0)
            ::poll(Fds, Count, TimeoutMs);
        else
            ::usleep(useconds_t(TimeoutMs) * 1000);
    }
};

TGsWorker::TGsWorker() = default;

TGsWorker::~TGsWorker() {
    Stop();
}

QByteArray TGsWorker::Program() {
    return QByteArray(GsWorkerLoop());
}

QByteArray TGsWorker::NewUuid() {
    unsigned char B[16];
    for (int I = 0; I < 16; I += 8) {
        const quint64 Value = randomNumber();
        memcpy(B + I, &Value, 8);
    }
    B[6] = (B[6] & 0x0F) | 0x40;
    B[8] = (B[8] & 0x3F) | 0x80;
    const QByteArray Hex = QByteArray(reinterpret_cast<const char*>(B), 16).toHex();
    return Hex.mid(0, 8) + '-' + Hex.mid(8, 4) + '-' + Hex.mid(12, 4) + '-' + Hex.mid(16, 4) + '-' +
           Hex.mid(20, 12);
}

bool TGsWorker::Running() const {
    return FProcess && FProcess->state() != QProcess::NotRunning && !FPipes->MarkEnd;
}

QString TGsWorker::IdleOutput(int FolderFd) {
    return DescriptorPath(FolderFd) + u'/' + QLatin1String(IdleName);
}

bool TGsWorker::Start(const QString& Program, const QStringList& FixedSwitches,
                      const QString& WorkDir, int FolderFd, int StartLimitMs,
                      const QByteArray& JobPrologue, qint64 AddressSpace) {
    Stop();
    if (TGsProcess::CancelRequested())
        return false;
    QElapsedTimer Starting;
    Starting.start();
    FPipes = std::make_unique<TPipes>();
    if (!FPipes->Create())
        return false;
    const QString Dir = DescriptorPath(FolderFd) + u'/';
    QByteArray Loop = TGsWorker::Program();
    Loop.replace("DSCHOOK", DocInfoDscHook());
    Loop.replace("PROLOGUE", PostScriptString(JobPrologue));
    Loop.replace("CTLFD", QByteArray::number(FPipes->CtlRead));
    Loop.replace("MARKFD", QByteArray::number(FPipes->MarkWrite));
    Loop.replace("DIR", Dir.toLatin1());
    FFolder = FolderFd;
    ::mkdirat(FolderFd, ScratchName, 0700);
    if (!writeNew(FolderFd, LoopName, Loop))
        return false;
    // Started without SAFER so that the loop can open its pipes by name; it
    // calls .setsafe before the first job, and from then on the permits
    // below are all a job may open.
    QStringList Args = FixedSwitches;
    Args << QStringLiteral("-dNOSAFER")
         << QStringLiteral("--permit-file-read=") + Dir + QLatin1String(InputName)
         << QStringLiteral("--permit-file-write=") + Dir + QLatin1String(OutputName)
         << QStringLiteral("--permit-file-write=") + Dir + QLatin1String(IdleName)
         << QStringLiteral("-sOutputFile=") + IdleOutput(FolderFd) << Dir + QLatin1String(LoopName);

    FProcess = std::make_unique<QProcess>();
    // Scratch files in a folder of their own below the worker's, which goes
    // with the worker even when it is killed (see TGsProcess).
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    for (const char* Name : {"TMPDIR", "TEMP", "TMP"})
        Env.insert(QLatin1String(Name), Dir + QLatin1String(ScratchName));
    FProcess->setProcessEnvironment(Env);
    FProcess->setProgram(Program);
    FProcess->setArguments(Args);
    FProcess->setWorkingDirectory(WorkDir);
    FProcess->setStandardInputFile(QProcess::nullDevice());
    FProcess->setStandardOutputFile(QProcess::nullDevice());
    FProcess->setStandardErrorFile(QProcess::nullDevice());
    const int Out = FPipes->OutWrite, Err = FPipes->ErrWrite;
    const int Inherit[3] = {FolderFd, FPipes->CtlRead, FPipes->MarkWrite};
    const pid_t Parent = ::getpid();
    // Between fork and exec: only async-signal-safe calls (see TGsProcess).
    FProcess->setChildProcessModifier([Out, Err, Parent, Inherit, AddressSpace] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != Parent)
            ::_exit(127);
        ::dup2(Out, STDOUT_FILENO);
        ::dup2(Err, STDERR_FILENO);
        for (int Fd : Inherit)
            ::fcntl(Fd, F_SETFD, 0);
        LimitAddressSpace(AddressSpace);
    });
    FProcess->start(QIODevice::NotOpen);
    FPipes->CloseChildEnds();
    if (!FProcess->waitForStarted(-1)) {
        Stop();
        return false;
    }
    // The handshake: a sum only an interpreter works out.
    const quint64 A = randomNumber() % 1000000, B = randomNumber() % 1000000;
    QByteArray Answer;
    if (!send("H " + QByteArray::number(A) + ' ' + QByteArray::number(B)) ||
        waitForMarker("VELMORA-READY ", StartLimitMs, nullptr, &Answer) != TEnd::Done ||
        Answer != QByteArray::number(A + B)) {
        Stop();
        return false;
    }
    FJobs = 0;
    FStartBytes = ResidentBytes();
    FStartMs = Starting.elapsed();
    FServing.start();
    return true;
}

qint64 TGsWorker::ResidentBytes() const {
    if (!FProcess || FProcess->state() == QProcess::NotRunning)
        return 0;
    // "size resident shared ..." in pages; one read of a small file.
    char Path[48], Text[128] = {};
    ::snprintf(Path, sizeof Path, "/proc/%lld/statm",
               static_cast<long long>(FProcess->processId()));
    const int Fd = ::open(Path, O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        return 0;
    const ssize_t Got = ::read(Fd, Text, sizeof Text - 1);
    ::close(Fd);
    long long Size = 0, Resident = 0;
    if (Got <= 0 || ::sscanf(Text, "%lld %lld", &Size, &Resident) != 2)
        return 0;
    return qint64(Resident) * ::sysconf(_SC_PAGESIZE);
}

bool TGsWorker::send(const QByteArray& Text) {
    // One fixed-size record: the loop reads exactly that many bytes.
    QByteArray Line = Text.leftJustified(kRecordSize, ' ', true);
    // A worker that died since its last job must not take the program with
    // it: SIGPIPE is held back for this write, and one it raised is taken away.
    sigset_t Pipe, Old;
    sigemptyset(&Pipe);
    sigaddset(&Pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &Pipe, &Old);
    const char* Data = Line.constData();
    qsizetype Left = Line.size();
    bool Broken = false;
    while (Left > 0) {
        const ssize_t Put = ::write(FPipes->CtlWrite, Data, size_t(Left));
        if (Put < 0 && errno == EINTR)
            continue;
        if (Put <= 0) {
            Broken = Put < 0 && errno == EPIPE;
            break;
        }
        Data += Put;
        Left -= Put;
    }
    if (Broken) {
        const timespec Now{0, 0};
        ::sigtimedwait(&Pipe, nullptr, &Now);
    }
    ::pthread_sigmask(SIG_SETMASK, &Old, nullptr);
    return Left == 0;
}

// Drains the worker's streams until a line that starts with Marker has come
// on the marker pipe; Rest gets the rest of that line. Standard output goes
// to Filter: once the marker is there, all the job wrote before it is in the
// pipe (the loop flushes first), so it is read to its end too.
TGsWorker::TEnd TGsWorker::waitForMarker(const QByteArray& Marker, qint64 LimitMs,
                                         TGsOutputFilter* Filter, QByteArray* Rest,
                                         qint64* ErrBytes) {
    QElapsedTimer Clock;
    Clock.start();
    QByteArray Marks;
    auto ToFilter = [Filter](QByteArrayView Piece) {
        if (Filter)
            Filter->Feed(Piece);
    };
    auto Drop = [ErrBytes](QByteArrayView Piece) {
        if (ErrBytes)
            *ErrBytes += Piece.size();
    };
    for (;;) {
        if (TGsProcess::CancelRequested())
            return TEnd::Cancelled;
        if (LimitMs > 0 && Clock.elapsed() > LimitMs)
            return TEnd::TimedOut;
        FPipes->Wait(kSliceMs);
        TPipes::ReadSome(FPipes->OutRead, FPipes->OutEnd, ToFilter);
        TPipes::ReadSome(FPipes->ErrRead, FPipes->ErrEnd, Drop);
        TPipes::ReadSome(FPipes->MarkRead, FPipes->MarkEnd,
                         [&Marks](QByteArrayView Piece) { Marks.append(Piece); });
        const qsizetype LineEnd = Marks.indexOf('\n');
        if (LineEnd >= 0) {
            if (!Marks.startsWith(Marker) || LineEnd + 1 != Marks.size())
                return TEnd::Died; // not the loop's line: nothing it says counts
            if (Rest)
                *Rest = Marks.mid(Marker.size(), LineEnd - Marker.size());
            while (!TPipes::ReadSome(FPipes->OutRead, FPipes->OutEnd, ToFilter))
                ;
            while (!TPipes::ReadSome(FPipes->ErrRead, FPipes->ErrEnd, Drop))
                ;
            return TEnd::Done;
        }
        if (FPipes->MarkEnd || Marks.size() > kMarkerLimit)
            return TEnd::Died;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

bool TGsWorker::Begin(const QByteArray& JobPrologue) {
    FToken.clear();
    // "J <token> <document id> <instance id> <prologue length, 6 digits> <prologue>",
    // the prologue as one procedure.
    const QByteArray Prologue = JobPrologue.isEmpty() ? QByteArray() : "{ " + JobPrologue + " }";
    if (!Running() || Prologue.size() > kRecordSize - kPrologueAt)
        return false;
    const QByteArray Token = randomToken();
    const QByteArray Length = QByteArray::number(Prologue.size()).rightJustified(6, '0');
    const QByteArray Record =
        "J " + Token + ' ' + NewUuid() + ' ' + NewUuid() + ' ' + Length + ' ' + Prologue;
    if (!send(Record)) {
        Stop();
        return false;
    }
    FToken = Token;
    FBegun.start();
    return true;
}

TGsWorker::TJob TGsWorker::Wait(qint64 LimitMs) {
    TJob Job;
    if (FToken.isEmpty() || !Running())
        return Job;
    const QByteArray Token = std::exchange(FToken, QByteArray());
    // The limit counts from the job's beginning, however long the caller took
    // to come back for it.
    const qint64 Left = LimitMs > 0 ? std::max<qint64>(LimitMs - FBegun.elapsed(), 1) : 0;
    TGsOutputFilter Filter;
    QByteArray State;
    qint64 ErrBytes = 0;
    Job.End = waitForMarker("VELMORA-END " + Token + ' ', Left, &Filter, &State, &ErrBytes);
    if (Job.End != TEnd::Done) {
        Stop();
        return Job;
    }
    Filter.Finish();
    ++FJobs;
    Job.Clean = Filter.Clean();
    Job.Text = Filter.Text();
    const QList<QByteArray> Verdict = State.split(' ');
    Job.Disturbed = Verdict.value(0) != "clean";
    // Ghostscript tells on standard error what ends a file with an error
    // (PDF/A's refusals, a damaged font); one child per file then ends
    // abnormally and shows it, so such a job counts as failed too.
    Job.Failed = Verdict.value(1) != "ok" || ErrBytes > 0;
    return Job;
}

void TGsWorker::Stop() {
    if (FProcess && FProcess->state() != QProcess::NotRunning) {
        // End of input ends the loop; a worker busy with a job gets signals.
        if (FPipes)
            CloseFd(FPipes->CtlWrite);
        if (!FProcess->waitForFinished(TGsProcess::CancelRequested() ? 0 : kStopWaitMs)) {
            FProcess->terminate();
            if (!FProcess->waitForFinished(TGsProcess::CancelGraceMs)) {
                FProcess->kill();
                FProcess->waitForFinished(-1);
            }
        }
    }
    FProcess.reset();
    FPipes.reset();
    FJobs = 0;
    FToken.clear();
    // The scratch folder, with what a killed worker left in it.
    if (FFolder >= 0) {
        TPrivateFolder::RemoveSubfolder(FFolder, ScratchName);
        FFolder = -1;
    }
}
