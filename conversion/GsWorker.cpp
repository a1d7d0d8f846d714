#include "conversion/GsWorker.h"

#include "conversion/GsChannels.h"
#include "conversion/GsProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

constexpr int kSliceMs = 10;
constexpr int kMaxInherited = 8;
constexpr int kStopWaitMs = 1000; // for a worker told to end by end of input

// The loop the worker runs. DIR is replaced by "/dev/fd/<n>/". A job that
// breaks the loop itself (an error outside "stopped") ends the worker, so
// that the interpreter never falls back to reading its input as PostScript.
//
// Fonts that Ghostscript loads go into global memory and stay there, which
// is harmless for what it loads itself but not for a font a job defines in
// global memory under a standard name. So the standard fonts are loaded
// before the first job, and any later change of the global font directory
// (or of globaldict) retires the worker.
//
// What a document needs in its own file (PDF/A's output intent, made with
// pdfmarks that go with the file) is in the job prologue, run after each
// change of OutputFile; without one its name is empty.
constexpr char kLoop[] = R"PS(
[ /AvantGarde-Book /AvantGarde-BookOblique /AvantGarde-Demi /AvantGarde-DemiOblique
  /Bookman-Demi /Bookman-DemiItalic /Bookman-Light /Bookman-LightItalic
  /Courier /Courier-Bold /Courier-BoldOblique /Courier-Oblique
  /Helvetica /Helvetica-Bold /Helvetica-BoldOblique /Helvetica-Oblique
  /Helvetica-Narrow /Helvetica-Narrow-Bold /Helvetica-Narrow-BoldOblique /Helvetica-Narrow-Oblique
  /NewCenturySchlbk-Bold /NewCenturySchlbk-BoldItalic /NewCenturySchlbk-Italic
  /NewCenturySchlbk-Roman /Palatino-Bold /Palatino-BoldItalic /Palatino-Italic /Palatino-Roman
  /Symbol /Times-Bold /Times-BoldItalic /Times-Italic /Times-Roman
  /ZapfChancery-MediumItalic /ZapfDingbats ] { { findfont pop } stopped pop } forall
/VelmoraIn (%stdin) (r) file def
/VelmoraErr (%stderr) (w) file def
/VelmoraState 16 dict def
VelmoraState begin
  /Line 128 string def
  /In (DIRin.ps) def
  /Out (DIRout.pdf) def
  /Idle (DIRidle.pdf) def
  /Pre PROLOGUE def
  /Global currentglobal def
  /GlobalLength globaldict length def
  /Fonts GlobalFontDirectory length def
end
VelmoraIn VelmoraState /Line get readline not { quit } if
token pop exch token pop exch pop add
(VELMORA-READY ) print 20 string cvs print (\n) print flush
/VelmoraJob {
  //VelmoraIn //VelmoraState /Line get readline not { pop quit } if
  dup length string copy //VelmoraState exch /Token exch put
  << /OutputFile //VelmoraState /Out get >> setpagedevice
  //VelmoraState /Pre get dup length 0 gt { run } { pop } ifelse
  count //VelmoraState exch /Depth exch put
  countdictstack //VelmoraState exch /Dicts exch put
  save //VelmoraState exch /Save exch put
  { //VelmoraState /In get run } stopped { (Velmora: Fehler in der PostScript-Datei) = } if
  count //VelmoraState /Depth get ge countdictstack //VelmoraState /Dicts get ge and
  { { count //VelmoraState /Depth get le { exit } if pop } loop
    { countdictstack //VelmoraState /Dicts get le { exit } if end } loop
    //VelmoraState /Save get restore true }
  { false } ifelse
  currentglobal //VelmoraState /Global get eq and
  globaldict length //VelmoraState /GlobalLength get eq and
  GlobalFontDirectory length //VelmoraState /Fonts get eq and
  << /OutputFile //VelmoraState /Idle get >> setpagedevice
  (VELMORA-END ) print //VelmoraState /Token get print
  { ( clean\n) } { ( dirty\n) } ifelse print flush
  //VelmoraErr (VELMORA-END ) writestring //VelmoraErr //VelmoraState /Token get writestring
  //VelmoraErr (\n) writestring //VelmoraErr flushfile
} bind def
{ { VelmoraJob } stopped { quit } if } loop
)PS";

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
    const int Fd = ::openat(Folder, Name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Fd < 0)
        return false;
    const bool Written = ::write(Fd, Data.constData(), size_t(Data.size())) == Data.size();
    return ::close(Fd) == 0 && Written;
}

void closeFd(int& Fd) {
    if (Fd >= 0)
        ::close(Fd);
    Fd = -1;
}

} // namespace

// The worker's three standard streams, as pipes of our own.
struct TGsWorker::TPipes {
    int InRead = -1, InWrite = -1;
    int OutRead = -1, OutWrite = -1;
    int ErrRead = -1, ErrWrite = -1;
    bool OutEnd = false, ErrEnd = false;

    bool Create() {
        int In[2], Out[2], Err[2];
        if (::pipe2(In, O_CLOEXEC) != 0)
            return false;
        InRead = In[0];
        InWrite = In[1];
        if (::pipe2(Out, O_CLOEXEC) != 0)
            return false;
        OutRead = Out[0];
        OutWrite = Out[1];
        if (::pipe2(Err, O_CLOEXEC) != 0)
            return false;
        ErrRead = Err[0];
        ErrWrite = Err[1];
        ::fcntl(OutRead, F_SETFL, O_NONBLOCK);
        ::fcntl(ErrRead, F_SETFL, O_NONBLOCK);
        return true;
    }
    void CloseChildEnds() {
        closeFd(InRead);
        closeFd(OutWrite);
        closeFd(ErrWrite);
    }
    ~TPipes() {
        CloseChildEnds();
        closeFd(InWrite);
        closeFd(OutRead);
        closeFd(ErrRead);
    }

    // Reads what one stream holds now into Into (at most a few MiB, so that
    // the caller gets to a cancel in time).
    static void ReadSome(int Fd, bool& End, QByteArray& Into) {
        char Buffer[1 << 16];
        for (int Round = 0; !End && Round < 64; ++Round) {
            const ssize_t Got = ::read(Fd, Buffer, sizeof Buffer);
            if (Got > 0) {
                Into.append(Buffer, Got);
                continue;
            }
            if (Got == 0 || (errno != EINTR && errno != EAGAIN))
                End = true;
            if (Got < 0 && errno == EAGAIN)
                return;
        }
    }
    void Wait(int TimeoutMs) {
        pollfd Fds[2];
        nfds_t Count = 0;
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

TGsWorker::~TGsWorker() { Stop(); }

QByteArray TGsWorker::Program() { return QByteArray(kLoop); }

bool TGsWorker::Running() const {
    return FProcess && FProcess->state() != QProcess::NotRunning && !FPipes->OutEnd;
}

QString TGsWorker::IdleOutput(int FolderFd) {
    return DescriptorPath(FolderFd) + u'/' + QLatin1String(IdleName);
}

bool TGsWorker::Start(const QString& Program, const QStringList& FixedSwitches,
                      const QString& WorkDir, int FolderFd, const QList<int>& Inherited,
                      int StartLimitMs, const QByteArray& JobPrologue) {
    Stop();
    if (TGsProcess::CancelRequested() || Inherited.size() + 1 > kMaxInherited)
        return false;
    FPipes = std::make_unique<TPipes>();
    if (!FPipes->Create())
        return false;
    // The loop is too long for -c: it goes into the folder and runs from there.
    const QString Dir = DescriptorPath(FolderFd) + u'/';
    QByteArray Loop = TGsWorker::Program();
    const QByteArray Prologue = "(DIR" + QByteArray(PrologueName) + ')';
    Loop.replace("PROLOGUE", JobPrologue.isEmpty() ? QByteArray("()") : Prologue);
    Loop.replace("DIR", Dir.toLatin1());
    if (!writeNew(FolderFd, LoopName, Loop) ||
        (!JobPrologue.isEmpty() && !writeNew(FolderFd, PrologueName, JobPrologue)))
        return false;
    QStringList Args = FixedSwitches;
    Args << QStringLiteral("--permit-file-read=") + Dir << QStringLiteral("--permit-file-write=") + Dir
         << QStringLiteral("-sOutputFile=") + IdleOutput(FolderFd);
    Args << Dir + QLatin1String(LoopName);

    FProcess = std::make_unique<QProcess>();
    // Scratch files in the worker's folder, which goes with the worker even
    // when it is killed (see TGsProcess).
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    for (const char* Name : {"TMPDIR", "TEMP", "TMP"})
        Env.insert(QLatin1String(Name), DescriptorPath(FolderFd));
    FProcess->setProcessEnvironment(Env);
    FProcess->setProgram(Program);
    FProcess->setArguments(Args);
    FProcess->setWorkingDirectory(WorkDir);
    FProcess->setStandardInputFile(QProcess::nullDevice());
    FProcess->setStandardOutputFile(QProcess::nullDevice());
    FProcess->setStandardErrorFile(QProcess::nullDevice());
    const int In = FPipes->InRead, Out = FPipes->OutWrite, Err = FPipes->ErrWrite;
    const pid_t Parent = ::getpid();
    int Inherit[kMaxInherited];
    int InheritCount = 0;
    Inherit[InheritCount++] = FolderFd;
    for (int Fd : Inherited)
        Inherit[InheritCount++] = Fd;
    // Between fork and exec: only async-signal-safe calls (see TGsProcess).
    FProcess->setChildProcessModifier([In, Out, Err, Parent, Inherit, InheritCount] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != Parent)
            ::_exit(127);
        ::dup2(In, STDIN_FILENO);
        ::dup2(Out, STDOUT_FILENO);
        ::dup2(Err, STDERR_FILENO);
        for (int I = 0; I < InheritCount; ++I)
            ::fcntl(Inherit[I], F_SETFD, 0);
    });
    FProcess->start(QIODevice::NotOpen);
    FPipes->CloseChildEnds();
    if (!FProcess->waitForStarted(-1)) {
        Stop();
        return false;
    }
    // The handshake: a sum only an interpreter works out.
    const quint64 A = randomNumber() % 1000000, B = randomNumber() % 1000000;
    const QByteArray Answer = "VELMORA-READY " + QByteArray::number(A + B) + '\n';
    if (!send(QByteArray::number(A) + ' ' + QByteArray::number(B) + '\n') ||
        waitForMarkers(Answer, QByteArray(), StartLimitMs, nullptr, nullptr) != TEnd::Done) {
        Stop();
        return false;
    }
    FJobs = 0;
    return true;
}

bool TGsWorker::send(const QByteArray& Line) {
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
        const ssize_t Put = ::write(FPipes->InWrite, Data, size_t(Left));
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

// Reads both streams until OutMarker has come on standard output and
// ErrMarker (when not empty) on standard error. What standard output held
// before its marker goes to Filter; what follows the marker up to its line
// end to OutRest.
TGsWorker::TEnd TGsWorker::waitForMarkers(const QByteArray& OutMarker,
                                          const QByteArray& ErrMarker, qint64 LimitMs,
                                          TGsOutputFilter* Filter, QByteArray* OutRest) {
    QElapsedTimer Clock;
    Clock.start();
    QByteArray Out, Err;
    bool OutDone = false, ErrDone = ErrMarker.isEmpty();
    const qsizetype Keep = std::max(OutMarker.size(), ErrMarker.size()) + 16;
    while (!(OutDone && ErrDone)) {
        if (TGsProcess::CancelRequested())
            return TEnd::Cancelled;
        if (LimitMs > 0 && Clock.elapsed() > LimitMs)
            return TEnd::TimedOut;
        FPipes->Wait(kSliceMs);
        if (!OutDone) {
            TPipes::ReadSome(FPipes->OutRead, FPipes->OutEnd, Out);
            const qsizetype At = Out.indexOf(OutMarker);
            const qsizetype LineEnd = At < 0 ? -1 : Out.indexOf('\n', At + OutMarker.size() - 1);
            if (At >= 0 && LineEnd >= 0) {
                if (Filter)
                    Filter->Feed(QByteArrayView(Out).first(At));
                if (OutRest)
                    *OutRest = Out.mid(At + OutMarker.size(), LineEnd - At - OutMarker.size());
                OutDone = true;
            } else if (At < 0 && Out.size() > Keep) {
                // Only the last bytes may still be the start of the marker.
                if (Filter)
                    Filter->Feed(QByteArrayView(Out).first(Out.size() - Keep));
                Out.remove(0, Out.size() - Keep);
            }
        }
        if (!ErrDone) {
            TPipes::ReadSome(FPipes->ErrRead, FPipes->ErrEnd, Err);
            if (Err.contains(ErrMarker))
                ErrDone = true;
            else if (Err.size() > Keep)
                Err.remove(0, Err.size() - Keep);
        }
        if ((!OutDone && FPipes->OutEnd) || (!ErrDone && FPipes->ErrEnd))
            return TEnd::Died;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return TEnd::Done;
}

TGsWorker::TJob TGsWorker::Run(qint64 LimitMs) {
    TJob Job;
    if (!Running())
        return Job;
    const QByteArray Token = randomToken();
    TGsOutputFilter Filter;
    QByteArray State;
    if (!send(Token + '\n')) {
        Stop();
        return Job;
    }
    const QByteArray Marker = "VELMORA-END " + Token;
    Job.End = waitForMarkers(Marker + ' ', Marker + '\n', LimitMs, &Filter, &State);
    if (Job.End != TEnd::Done) {
        Stop();
        return Job;
    }
    Filter.Finish();
    ++FJobs;
    Job.Clean = Filter.Clean();
    Job.Lines = Filter.Lines();
    Job.Disturbed = State != "clean";
    return Job;
}

void TGsWorker::Stop() {
    if (FProcess && FProcess->state() != QProcess::NotRunning) {
        // End of input ends the loop; a worker busy with a job gets signals.
        if (FPipes)
            closeFd(FPipes->InWrite);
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
}
