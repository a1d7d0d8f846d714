#include "conversion/RunPool.h"

#include "common/NativePath.h"
#include "common/TextUtils.h"
#include "conversion/ConversionRun.h"
#include "conversion/GsConversion.h"
#include "conversion/GsProcess.h"
#include "conversion/PdfCrypt.h"

#include <QCalendar>
#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds what one file's conversion reports until it is done: the texts in
// their order, and apart the messages and Ghostscript's output.
class TBufferedReport : public TConversionReport {
public:
    void ClearOutput() override {}
    // Each text once: the lists share it.
    void ShowOutput(const QString& Text) override {
        FResult.Texts << Text;
        FResult.Output << Text;
    }
    void ReportError(const QString& Message) override {
        if (FResult.FirstError.isEmpty())
            FResult.FirstError = Message;
        FResult.Texts << Message;
        FResult.Errors << Message;
    }
    void PdfWritten(int Pages, qint64 Bytes) override {
        FResult.Pages = Pages;
        FResult.Bytes = Bytes;
    }
    void TimeLimitReached() override { FTimedOut = true; }

    TFileResult& FResult;
    bool FTimedOut = false;
    explicit TBufferedReport(TFileResult& Result) : FResult(Result) {}
};

// Passes reports on to the file whose turn it is, so that one engine (and its
// resident Ghostscript) serves every file of a thread.
class TForwardReport : public TConversionReport {
public:
    void ClearOutput() override { FTarget->ClearOutput(); }
    void ShowOutput(const QString& Text) override { FTarget->ShowOutput(Text); }
    void ReportError(const QString& Message) override { FTarget->ReportError(Message); }
    void PdfWritten(int Pages, qint64 Bytes) override { FTarget->PdfWritten(Pages, Bytes); }
    void TimeLimitReached() override { FTarget->TimeLimitReached(); }
    TConversionReport* FTarget = nullptr;
};

// What the texts of a result take, for the bound on the results that wait.
qsizetype textBytes(const TFileResult& R) {
    qsizetype Chars = R.FirstError.size();
    for (const QString& Text : R.Texts)
        Chars += Text.size();
    return Chars * qsizetype(sizeof(QChar));
}

struct TFileSlot {
    QString PsFile;
    QString Refusal; // set: the file fails with this message, unconverted
    bool Started = false;
    bool Done = false;
    // From the file's end until its report takes it: a file's texts live only
    // until it is reported, so a run of any length holds the texts of the
    // files waiting for their turn alone.
    TFileResult Result;
    QString Target; // its PDF, as a cleaned path
};

// How the file of Slot ended, once Converted tells whether it did.
TFileEnd endOf(bool Converted, bool TimedOut) {
    if (Converted)
        return TFileEnd::Converted;
    if (TGsProcess::CancelRequested())
        return TFileEnd::Stopped;
    return TimedOut ? TFileEnd::TimedOut : TFileEnd::Failed;
}

// Converts the file of Slot (not yet marked done).
void convertSlot(TGsEngine& Engine, TForwardReport& Forward, const TRunSettings& Settings,
                 TFileSlot& Slot) {
    TFileResult& R = Slot.Result;
    if (!Slot.Refusal.isEmpty()) {
        R.End = TFileEnd::TargetRefused;
        R.FirstError = Slot.Refusal;
        R.Texts = R.Errors = QStringList{Slot.Refusal};
        return;
    }
    const TGsJob Job = Settings.JobFor(Slot.PsFile);
    TBufferedReport Buffer(R);
    TShowableReport Report(Buffer);
    Report.SetFile(Job.PsFile, Job.DestDir);
    Forward.FTarget = &Report;
    QElapsedTimer Clock;
    Clock.start();
    const bool Converted = Engine.ConvertFile(Job);
    R.Seconds = double(Clock.nsecsElapsed()) / 1e9;
    R.End = endOf(Converted, Buffer.FTimedOut);
    if (!Converted)
        R.Pages = 0, R.Bytes = 0;
    Forward.FTarget = nullptr;
}

// The file a path leads to, by device and inode; by its cleaned absolute
// path when there is none (yet).
QByteArray fileKey(const QString& Path) {
    struct stat St {};
    if (::stat(EncodePath(Path).constData(), &St) == 0)
        return QByteArray::number(quint64(St.st_dev)) + ':' +
               QByteArray::number(quint64(St.st_ino));
    return '/' + EncodePath(QDir::cleanPath(Path));
}

// A PDF by its folder's file and its name.
QByteArray targetKey(const QString& Target) {
    const qsizetype Cut = Target.lastIndexOf(PathDelimiter);
    return fileKey(Target.left(qMax<qsizetype>(Cut, 1))) + '/' + EncodePath(Target.mid(Cut + 1));
}

// Refuses each file whose PDF an earlier one of another source writes.
void claimTargets(std::vector<TFileSlot>& Slots, const TRunSettings& Settings,
                  TRunTargets& Targets) {
    for (TFileSlot& Slot : Slots) {
        TFileResult& R = Slot.Result;
        R.Source = Slot.PsFile;
        R.Target = OutputPath(Slot.PsFile, Settings.DestDir);
        Slot.Target = QDir::cleanPath(R.Target);
        if (!Targets.Claim(Slot.PsFile, R.Target))
            Slot.Refusal = SameTargetText(Slot.PsFile);
    }
}

// A file that failed while its PDF's folder takes no new file failed for
// the folder; the next files there fail alike, and each but the first is
// marked Repeated.
class TFolderFailures {
public:
    void Mark(TFileResult& R) {
        if (R.End != TFileEnd::Failed)
            return;
        const QString Key = FolderFailureKey(false, R.FirstError, !R.Output.isEmpty(), R.Target);
        if (Key.isEmpty())
            return;
        const qsizetype Cut = R.Target.lastIndexOf(PathDelimiter);
        R.End = TFileEnd::FolderFailed;
        R.FolderErrno = FolderRefusal(Cut < 0 ? QString() : R.Target.left(qMax<qsizetype>(Cut, 1)));
        R.Repeated = FSeen.contains(Key);
        FSeen.insert(Key);
    }

private:
    QSet<QString> FSeen;
};

} // namespace

TGsJob TRunSettings::JobFor(const QString& PsFile) const {
    return TGsJob{GsDir,       PsFile,  DestDir, Profile,     KeyLength,  Password,
                  Permissions, NoLimit, Encrypt, TimeLimitMs, PdfOptions, MemoryBudget};
}

QString SameTargetText(const QString& PsFile) {
    return QStringLiteral("Datei: ") + ShowablePath(PsFile) +
           QStringLiteral(" hat denselben Namen wie eine frühere Datei dieses Laufs; die "
                          "PDF-Datei wird nicht überschrieben.");
}

bool TRunTargets::Claim(const QString& PsFile, const QString& Target) {
    const QByteArray Source = fileKey(InputPath(PsFile));
    const QByteArray Key = targetKey(Target);
    const auto It = FSources.constFind(Key);
    if (It != FSources.constEnd())
        return It.value() == Source;
    FSources.insert(Key, Source);
    return true;
}

int FolderRefusal(const QString& Folder) {
    const QByteArray Native = EncodePath(Folder.isEmpty() ? QStringLiteral(".") : Folder);
    struct stat St {};
    if (::stat(Native.constData(), &St) != 0)
        return errno;
    if (!S_ISDIR(St.st_mode))
        return ENOTDIR;
    if (::faccessat(AT_FDCWD, Native.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return errno;
    return 0;
}

qint64 RemainingMs(int Done, int Total, qint64 ElapsedMs) {
    if (Done <= 0 || Done >= Total)
        return -1;
    return qint64(double(ElapsedMs) / Done * (Total - Done));
}

QString ClockText(qint64 Ms) {
    const qint64 Seconds = std::max<qint64>(Ms, 0) / 1000;
    const qint64 H = Seconds / 3600, M = Seconds / 60 % 60, S = Seconds % 60;
    const QString Tail = QStringLiteral("%1").arg(S, 2, 10, QLatin1Char('0'));
    if (H > 0)
        return QStringLiteral("%1:%2:").arg(H).arg(M, 2, 10, QLatin1Char('0')) + Tail;
    return QStringLiteral("%1:").arg(M) + Tail;
}

// What the pool's threads share: the batch being converted, and the end.
struct TRunPool::TState {
    std::mutex Mutex;
    std::condition_variable Changed;
    std::vector<TFileSlot> Slots;
    std::size_t Next = 0; // the first file of the batch no thread has taken yet
    int Running = 0;      // files taken and not yet done
    int Finished = 0;     // files done, in any order
    int Failed = 0;       // of those, failed
    int Threads = 0;      // the pool's threads
    // The files still to come over all batches, those of this batch not yet
    // taken included; TGsEngine::Unbounded for a watch.
    int Ahead = 0;
    bool Quit = false;
    const TRunObserver* Observer = nullptr; // of the batch, for its stop
    // The done files whose result the reporting thread has not taken yet,
    // and what their texts take. The reporting thread tells without the
    // lock, so an observer that stalls it lets these grow up to the bound.
    std::size_t Waiting = 0;
    qsizetype WaitingBytes = 0;
    // Counts every file taken or done, so that the reporting thread, which
    // lets go of the lock to tell, misses no change meanwhile.
    quint64 Changes = 0;
    // The PDFs being written: a file whose PDF another thread writes (the
    // same source twice in a run) waits for it, so that the two never write
    // one PDF at once.
    QSet<QString> Writing;

    bool stopRequested() const {
        return TGsProcess::CancelRequested() || (Observer && Observer->StopRequested());
    }
    // A thread may take the next file: there is one, no stop was asked for,
    // and the results that wait are within the bound. Checked under the
    // lock, so that after a stop request no file starts.
    bool canTake() const {
        return Next < Slots.size() && Waiting < MaxWaitingResults &&
               WaitingBytes < MaxWaitingBytes && !Writing.contains(Slots[Next].Target) &&
               !stopRequested();
    }
    // Takes the next file; returns its index and the files ahead of the
    // engine that converts it: its fair share of what is left.
    std::size_t take(int& EngineAhead) {
        const std::size_t Index = Next++;
        Slots[Index].Started = true;
        Writing.insert(Slots[Index].Target);
        ++Running;
        ++Changes;
        EngineAhead = Ahead == TGsEngine::Unbounded ? Ahead : Ahead / std::max(Threads, 1);
        if (Ahead != TGsEngine::Unbounded && Ahead > 0)
            --Ahead;
        return Index;
    }
    // Marks the taken file Index done.
    void finish(std::size_t Index) {
        TFileSlot& Slot = Slots[Index];
        Slot.Done = true;
        Writing.remove(Slot.Target);
        --Running;
        ++Finished;
        if (!Slot.Result.Converted())
            ++Failed;
        ++Waiting;
        WaitingBytes += textBytes(Slot.Result);
        ++Changes;
    }
    // Hands the result of the done file Index over; the slot keeps nothing
    // of it.
    TFileResult collect(std::size_t Index) {
        TFileResult Result = std::exchange(Slots[Index].Result, TFileResult{});
        --Waiting;
        WaitingBytes -= textBytes(Result);
        return Result;
    }
    // Waits for Ready() (checked under the lock) until a cancel, or a stop
    // while file Index is not started, and returns it. Every 100 ms and on
    // every change the observer hears of the progress, without the lock.
    template <class TReady> bool waitFor(std::size_t Index, TRunObserver& Told, TReady Ready) {
        std::unique_lock Lock(Mutex);
        for (;;) {
            if (Ready())
                return true;
            // After a stop request no thread takes another file (checked
            // under the same lock), so a file not yet started never will be.
            if (TGsProcess::CancelRequested() || (stopRequested() && !Slots[Index].Started))
                return false;
            const int Done = Finished, Bad = Failed;
            const quint64 Seen = Changes;
            Lock.unlock();
            Told.Progress(Done, Bad);
            Lock.lock();
            Changed.wait_for(Lock, std::chrono::milliseconds(100), [&] { return Changes != Seen; });
        }
    }
};

// One thread of the pool: its engine serves every file it takes, batch after
// batch, until the pool ends.
void TRunPool::serve() {
    TState& State = *FState;
    TForwardReport Forward;
    const std::unique_ptr<TGsEngine> Engine = MakeGsEngine(FSettings.Engine, Forward);
    // A file the engine took while it finished the one before: the thread
    // converts it next, without waiting for the pool.
    std::optional<std::size_t> Taken;
    Engine->SetNextJob([&](TGsJob& Next) {
        {
            std::lock_guard Lock(State.Mutex);
            if (State.Quit || !State.canTake())
                return false;
            int Ahead = 0;
            Taken = State.take(Ahead);
            Engine->SetFilesAhead(Ahead);
        }
        State.Changed.notify_all();
        // A refused file is the thread's too, but nothing to convert.
        const TFileSlot& Slot = State.Slots[*Taken];
        if (!Slot.Refusal.isEmpty())
            return false;
        Next = FSettings.JobFor(Slot.PsFile);
        return true;
    });
    for (;;) {
        std::size_t Index = 0;
        if (Taken) {
            Index = *std::exchange(Taken, std::nullopt);
        } else {
            std::unique_lock Lock(State.Mutex);
            State.Changed.wait(Lock, [&] { return State.Quit || State.canTake(); });
            if (State.Quit)
                return;
            int Ahead = 0;
            Index = State.take(Ahead);
            Engine->SetFilesAhead(Ahead);
        }
        State.Changed.notify_all();
        // Only this thread touches a started slot until it is done.
        convertSlot(*Engine, Forward, FSettings, State.Slots[Index]);
        {
            std::lock_guard Lock(State.Mutex);
            State.finish(Index);
        }
        State.Changed.notify_all();
    }
}

qsizetype TRunPool::HeldTextBytes() const {
    std::lock_guard Lock(FState->Mutex);
    qsizetype Bytes = 0;
    // A running file's result is its thread's until it is done.
    for (const TFileSlot& Slot : FState->Slots)
        if (Slot.Done)
            Bytes += textBytes(Slot.Result);
    return Bytes;
}

TRunPool::TRunPool(TRunSettings Settings, int FilesAhead)
    : FSettings(std::move(Settings)), FState(std::make_unique<TState>()) {
    FState->Ahead = FilesAhead;
    // Qt sets up its calendars when a date is first used; that happens here,
    // in one thread, so that the pool's threads never do it at once.
    const QCalendar Calendar;
    Q_UNUSED(Calendar);
}

TRunPool::~TRunPool() {
    {
        std::lock_guard Lock(FState->Mutex);
        FState->Quit = true;
    }
    FState->Changed.notify_all();
    // Each thread ends its engine, and with it its resident worker.
    for (auto& Thread : FThreads)
        Thread->wait();
}

void TRunPool::startThreads(int Count) {
    {
        std::lock_guard Lock(FState->Mutex);
        FState->Threads = std::max(FState->Threads, Count);
    }
    while (int(FThreads.size()) < Count) {
        FThreads.emplace_back(QThread::create([this] { serve(); }));
        FThreads.back()->start();
    }
}

TRunCounts TRunPool::Convert(const QStringList& Files, TRunObserver& Observer,
                             TRunTargets* Targets) {
    TState& State = *FState;
    {
        // No thread holds a file between batches.
        std::lock_guard Lock(State.Mutex);
        State.Slots.clear();
        State.Slots.reserve(std::size_t(Files.size()));
        for (const QString& F : Files)
            State.Slots.push_back(TFileSlot{F, {}, false, false, {}, {}});
        State.Next = 0;
        State.Finished = State.Failed = 0;
        State.Observer = &Observer;
        TRunTargets OwnTargets;
        claimTargets(State.Slots, FSettings, Targets ? *Targets : OwnTargets);
    }
    startThreads(std::min<int>(std::max(FSettings.Jobs, 1), int(Files.size())));
    State.Changed.notify_all();
    // Ready for the first PDF's check, loaded while its Ghostscript runs.
    PreloadPdfLibrary();

    // Told file by file in order: its start once it is handed over, its
    // result once it is done, without the lock.
    TRunCounts Counts;
    TFolderFailures FolderFailures;
    for (std::size_t I = 0; I < std::size_t(Files.size()); ++I) {
        if (!State.waitFor(I, Observer, [&] { return State.Slots[I].Started; }))
            break;
        Observer.FileStarted(I, Files[qsizetype(I)]);
        ++Counts.Files;
        if (!State.waitFor(I, Observer, [&] { return State.Slots[I].Done; }) ||
            TGsProcess::CancelRequested()) {
            ++Counts.Stopped;
            break;
        }
        TFileResult Result;
        int Finished = 0, Failed = 0;
        {
            std::lock_guard Lock(State.Mutex);
            Result = State.collect(I);
            Finished = State.Finished;
            Failed = State.Failed;
        }
        // A thread may wait for room below the bound.
        State.Changed.notify_all();
        FolderFailures.Mark(Result);
        if (Result.Converted())
            ++Counts.Converted;
        Observer.FileDone(I, std::move(Result));
        Observer.Progress(Finished, Failed);
    }
    {
        // The files of the batch that were taken end before the next batch;
        // the others are never taken now (a cancel or a stop).
        std::unique_lock Lock(State.Mutex);
        State.Changed.wait(Lock, [&] { return State.Running == 0; });
        State.Slots.clear();
        State.Next = 0;
        State.Waiting = 0;
        State.WaitingBytes = 0;
        State.Observer = nullptr;
    }
    return Counts;
}
