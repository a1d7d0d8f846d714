#include "cli/CliRun.h"

#include "cli/CliInterrupt.h"

#include "cli/CliProgress.h"
#include "cli/CliReport.h"
#include "common/NativePath.h"
#include "common/TextUtils.h"
#include "conversion/ConversionRun.h"
#include "conversion/GsConversion.h"
#include "conversion/GsProcess.h"
#include "conversion/PdfCrypt.h"

#include <QDir>
#include <QSet>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

// One line whatever the name holds: a line break in it is written as \n, a
// byte that is not UTF-8 as \xNN.
QString fileLine(const QString& PsFile) { return QStringLiteral("Datei: ") + ShowablePath(PsFile); }

// Holds back what one file's conversion reports until its turn comes: the
// texts for standard error in their order, and apart the messages and
// Ghostscript's output for its result.
class TBufferedReport : public TConversionReport {
public:
    void ClearOutput() override {}
    // Each text once: the lists share it.
    void ShowOutput(const QString& Text) override {
        const QString Shown = StreamText(Text);
        FTexts << Shown;
        FOutput << Shown;
    }
    void ReportError(const QString& Message) override {
        if (FFirstError.isEmpty())
            FFirstError = Message;
        const QString Shown = StreamText(Message);
        FTexts << Shown;
        FErrors << Shown;
    }
    void PdfWritten(int Pages, qint64 Bytes) override {
        FPages = Pages;
        FBytes = Bytes;
    }
    QStringList FTexts, FErrors, FOutput;
    QString FFirstError; // as reported, for FolderFailureKey
    int FPages = 0;
    qint64 FBytes = 0;
};

// A buffered report whose error messages show the file's name as its
// "Datei: " line does.
struct TShowableBuffer {
    TBufferedReport Buffer;
    TShowableReport Report{Buffer};
};

// What a done file leaves for its report. The reporting thread takes it out
// of the slot to write it, so that a file's texts live only until it is
// reported and a run of any length holds the texts of the files waiting for
// their turn alone.
struct TFileOutcome {
    QStringList Texts; // for standard error, in order (shared with Result's lists)
    QString FirstError;
    TCliFileResult Result;

    // What the texts take, for the bound on the results that wait.
    qsizetype TextBytes() const {
        qsizetype Chars = FirstError.size();
        for (const QString& Text : Texts)
            Chars += Text.size();
        return Chars * qsizetype(sizeof(QChar));
    }
};

struct TFileSlot {
    QString PsFile;
    QString Refusal; // set: the file fails with this message, unconverted
    bool Started = false;
    bool Done = false;
    TFileOutcome Outcome; // from the file's end until its report takes it
    QString Target;       // its PDF, as a cleaned path
};

// The files of the run in the order the window would hand them over: each
// pattern in turn, its matches in the order the folder lists them.
QStringList collectFiles(const TCliConfig& Config) {
    QStringList All, Matches;
    QString Patterns = Config.PatternsText;
    do {
        const QString Pattern = TakeFirstToken(Patterns, u';');
        Matches.clear();
        CollectMatchingFiles(Config.SourceDir, Pattern, Matches);
        All << Matches;
    } while (!Patterns.isEmpty());
    return All;
}

// Passes reports on to the file whose turn it is, so that one engine (and its
// resident Ghostscript) serves every file of a worker thread.
class TForwardReport : public TConversionReport {
public:
    void ClearOutput() override { FTarget->ClearOutput(); }
    void ShowOutput(const QString& Text) override { FTarget->ShowOutput(Text); }
    void ReportError(const QString& Message) override { FTarget->ReportError(Message); }
    void PdfWritten(int Pages, qint64 Bytes) override { FTarget->PdfWritten(Pages, Bytes); }
    TConversionReport* FTarget = nullptr;
};

// The job for the file of Slot.
TGsJob slotJob(const TGsJob& Base, const TFileSlot& Slot) {
    TGsJob Job = Base;
    Job.PsFile = Slot.PsFile;
    return Job;
}

// Converts the file of Slot (not yet marked done).
void convertSlot(TGsEngine& Engine, TForwardReport& Forward, const TGsJob& Base,
                 TFileSlot& Slot) {
    TFileOutcome& Outcome = Slot.Outcome;
    TCliFileResult& R = Outcome.Result;
    if (!Slot.Refusal.isEmpty()) {
        Outcome.Texts = R.Errors = QStringList{Slot.Refusal};
        return;
    }
    const TGsJob Job = slotJob(Base, Slot);
    TShowableBuffer Report;
    Report.Report.SetFile(Job.PsFile, Job.DestDir);
    Forward.FTarget = &Report.Report;
    QElapsedTimer Clock;
    Clock.start();
    R.Converted = Engine.ConvertFile(Job);
    R.Seconds = double(Clock.nsecsElapsed()) / 1e9;
    TBufferedReport& B = Report.Buffer;
    Outcome.Texts = std::move(B.FTexts);
    Outcome.FirstError = B.FFirstError;
    R.Errors = std::move(B.FErrors);
    R.Output = std::move(B.FOutput);
    R.Pages = R.Converted ? B.FPages : 0;
    R.Bytes = R.Converted ? B.FBytes : 0;
}

// The file a path leads to, by device and inode; by its cleaned absolute
// path when there is none (yet).
QByteArray fileKey(const QString& Path) {
    struct stat St{};
    if (::stat(EncodePath(Path).constData(), &St) == 0)
        return QByteArray::number(quint64(St.st_dev)) + ':' + QByteArray::number(quint64(St.st_ino));
    return '/' + EncodePath(QDir::cleanPath(Path));
}

// A PDF by its folder's file and its name.
QByteArray targetKey(const QString& Target) {
    const qsizetype Cut = Target.lastIndexOf(PathDelimiter);
    return fileKey(Target.left(qMax<qsizetype>(Cut, 1))) + '/' + EncodePath(Target.mid(Cut + 1));
}

// Refuses each file whose PDF an earlier one of another source writes.
void claimTargets(std::vector<TFileSlot>& Slots, const TCliConfig& Config, TCliTargets& Targets) {
    for (TFileSlot& Slot : Slots) {
        TCliFileResult& R = Slot.Outcome.Result;
        R.Source = Slot.PsFile;
        R.Target = OutputPath(Slot.PsFile, Config.DestDir);
        Slot.Target = QDir::cleanPath(R.Target);
        if (!Targets.Claim(Slot.PsFile, R.Target))
            Slot.Refusal = SameTargetText(Slot.PsFile);
    }
}

// Writes the done file's messages and result; a failure for its folder
// that an earlier file of the batch told is not told again.
void reportDone(const TCliConfig& Config, const TFileOutcome& Outcome,
                QStringList& FolderFailures, const TCliStreams& Streams) {
    const TCliFileResult& R = Outcome.Result;
    const QString Key =
        FolderFailureKey(R.Converted, Outcome.FirstError, !R.Output.isEmpty(), R.Target);
    if (Key.isEmpty()) {
        for (const QString& Text : Outcome.Texts)
            Streams.Err(Text);
    } else if (!FolderFailures.contains(Key)) {
        FolderFailures << Key;
        Streams.Err(StreamText(Outcome.FirstError));
    }
    if (Config.JsonReport)
        Streams.Out(FileResultJson(R));
}

} // namespace

QString SameTargetText(const QString& PsFile) {
    return fileLine(PsFile) + QStringLiteral(" hat denselben Namen wie eine frühere Datei dieses "
                                             "Laufs; die PDF-Datei wird nicht überschrieben.");
}

bool TCliTargets::Claim(const QString& PsFile, const QString& Target) {
    const QByteArray Source = fileKey(InputPath(PsFile));
    const QByteArray Key = targetKey(Target);
    const auto It = FSources.constFind(Key);
    if (It != FSources.constEnd())
        return It.value() == Source;
    FSources.insert(Key, Source);
    return true;
}

// What the pool's threads share: the batch being converted, and the end.
struct TCliPool::TState {
    std::mutex Mutex;
    std::condition_variable Changed;
    std::vector<TFileSlot> Slots;
    size_t Next = 0;  // the first file of the batch no thread has taken yet
    int Running = 0;  // files taken and not yet done
    int Finished = 0; // files done, in any order
    int Failed = 0;   // of those, failed
    int Threads = 0;  // the pool's threads
    // The files still to come over all batches, those of this batch not yet
    // taken included; TGsEngine::Unbounded for a watch.
    int Ahead = 0;
    bool Quit = false;
    // The done files whose outcome the reporting thread has not taken yet,
    // and what their texts take. The reporting thread writes without the
    // lock, so a reader that stalls it lets these grow up to the bound.
    size_t Waiting = 0;
    qsizetype WaitingBytes = 0;
    // Counts every file taken or done, so that the reporting thread, which
    // lets go of the lock to write, misses no change meanwhile.
    quint64 Changes = 0;
    // The PDFs being written: a file whose PDF another thread writes (the
    // same source twice in a run) waits for it, so that the two never write
    // one PDF at once.
    QSet<QString> Writing;

    // A thread may take the next file: there is one, neither a stop nor an
    // interrupt was asked for, and the results that wait to be written are
    // within the bound. Checked under the lock, so that after a stop request
    // no file starts.
    bool canTake() const {
        return Next < Slots.size() && Waiting < MaxWaitingResults &&
               WaitingBytes < MaxWaitingBytes && !Writing.contains(Slots[Next].Target) &&
               !TGsProcess::CancelRequested() && !StopRequested();
    }
    // Takes the next file; returns its index and the files ahead of the
    // engine that converts it: its fair share of what is left.
    size_t take(int& EngineAhead) {
        const size_t Index = Next++;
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
    void finish(size_t Index) {
        TFileSlot& Slot = Slots[Index];
        Slot.Done = true;
        Writing.remove(Slot.Target);
        --Running;
        ++Finished;
        if (!Slot.Outcome.Result.Converted)
            ++Failed;
        ++Waiting;
        WaitingBytes += Slot.Outcome.TextBytes();
        ++Changes;
    }
    // Hands the outcome of the done file Index over to its report; the slot
    // keeps nothing of it.
    TFileOutcome collect(size_t Index) {
        TFileOutcome Outcome = std::exchange(Slots[Index].Outcome, TFileOutcome{});
        --Waiting;
        WaitingBytes -= Outcome.TextBytes();
        return Outcome;
    }
    // Waits for Ready() (checked under the lock) until an interrupt, or a stop
    // while file Index is not started, and returns it. Every 100 ms and on
    // every change the progress line is drawn, without the lock.
    template <class TReady>
    bool waitFor(size_t Index, TCliProgress& Progress, TReady Ready) {
        std::unique_lock Lock(Mutex);
        for (;;) {
            if (Ready())
                return true;
            // After a stop request no thread takes another file (checked
            // under the same lock), so a file not yet started never will be.
            if (TGsProcess::CancelRequested() || (StopRequested() && !Slots[Index].Started))
                return false;
            const int Done = Finished, Bad = Failed;
            const quint64 Seen = Changes;
            Lock.unlock();
            Progress.Update(Done, Bad);
            Lock.lock();
            Changed.wait_for(Lock, std::chrono::milliseconds(100),
                             [&] { return Changes != Seen; });
        }
    }
};

// One thread of the pool: its engine serves every file it takes, batch after
// batch, until the pool ends.
void TCliPool::serve() {
    const TCliConfig& Config = FConfig;
    TState& State = *FState;
    TForwardReport Forward;
    const std::unique_ptr<TGsEngine> Engine =
        MakeGsEngine(Config.Engine == TCliEngine::Process ? TGsEngineKind::Process
                                                          : TGsEngineKind::Resident,
                     Forward);
    const TGsJob Base{FGsDir, QString(), Config.DestDir, PdfProfileFor(Config.ProfileIndex),
                      Config.KeyLength,
                      Config.Password, PermissionValue(Config.Restrictions), Config.NoLimit,
                      Config.Encrypt, Config.TimeLimitMs(), Config.PdfOptions,
                      Config.MemoryBudget()};
    // A file the engine took while it finished the one before: the thread
    // converts it next, without waiting for the pool.
    std::optional<size_t> Taken;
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
        Next = slotJob(Base, Slot);
        return true;
    });
    for (;;) {
        size_t Index = 0;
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
        convertSlot(*Engine, Forward, Base, State.Slots[Index]);
        {
            std::lock_guard Lock(State.Mutex);
            State.finish(Index);
        }
        State.Changed.notify_all();
    }
}

qsizetype TCliPool::HeldTextBytes() const {
    std::lock_guard Lock(FState->Mutex);
    qsizetype Bytes = 0;
    // A running file's outcome is its thread's until it is done.
    for (const TFileSlot& Slot : FState->Slots)
        if (Slot.Done)
            Bytes += Slot.Outcome.TextBytes();
    return Bytes;
}

TCliPool::TCliPool(const TCliConfig& Config, const QString& GsDir, int FilesAhead)
    : FConfig(Config), FGsDir(GsDir), FState(std::make_unique<TState>()) {
    FState->Ahead = FilesAhead;
}

TCliPool::~TCliPool() {
    {
        std::lock_guard Lock(FState->Mutex);
        FState->Quit = true;
    }
    FState->Changed.notify_all();
    // Each thread ends its engine, and with it its resident worker.
    for (auto& Thread : FThreads)
        Thread->wait();
}

void TCliPool::startThreads(int Count) {
    {
        std::lock_guard Lock(FState->Mutex);
        FState->Threads = std::max(FState->Threads, Count);
    }
    while (int(FThreads.size()) < Count) {
        FThreads.emplace_back(QThread::create([this] { serve(); }));
        FThreads.back()->start();
    }
}

TCliBatchResult TCliPool::Convert(const QStringList& Files, const TCliStreams& Outer,
                                  TCliTargets* Targets) {
    TState& State = *FState;
    {
        // No thread holds a file between batches.
        std::lock_guard Lock(State.Mutex);
        State.Slots.clear();
        State.Slots.reserve(size_t(Files.size()));
        for (const QString& F : Files)
            State.Slots.push_back(TFileSlot{F, {}, false, false, {}, {}});
        State.Next = 0;
        State.Finished = State.Failed = 0;
        TCliTargets OwnTargets;
        claimTargets(State.Slots, FConfig, Targets ? *Targets : OwnTargets);
    }
    startThreads(std::min<int>(FConfig.Jobs, int(Files.size())));
    State.Changed.notify_all();
    // Ready for the first PDF's check, loaded while its Ghostscript runs.
    PreloadPdfLibrary();

    TCliProgress Progress(Outer, !FConfig.JsonReport && !FConfig.Quiet, int(Files.size()));
    const TCliStreams& Streams = Progress.Streams();
    // Report file by file in order: its line once it is handed over, its
    // messages once it is done. The streams are written without the lock, so
    // that a reader that does not read holds up the report alone.
    TCliBatchResult Result;
    QStringList FolderFailures;
    for (size_t I = 0; I < size_t(Files.size()); ++I) {
        if (!State.waitFor(I, Progress, [&] { return State.Slots[I].Started; }))
            break;
        if (!FConfig.JsonReport && !FConfig.Quiet)
            Streams.Out(fileLine(Files[qsizetype(I)]));
        ++Result.Files;
        if (!State.waitFor(I, Progress, [&] { return State.Slots[I].Done; }) ||
            TGsProcess::CancelRequested()) {
            ++Result.Stopped;
            break;
        }
        TFileOutcome Outcome;
        int Finished = 0, Failed = 0;
        {
            std::lock_guard Lock(State.Mutex);
            Outcome = State.collect(I);
            Finished = State.Finished;
            Failed = State.Failed;
        }
        // A thread may wait for room below the bound.
        State.Changed.notify_all();
        reportDone(FConfig, Outcome, FolderFailures, Streams);
        if (Outcome.Result.Converted)
            ++Result.Converted;
        Progress.Update(Finished, Failed);
    }
    {
        // The files of the batch that were taken end before the next batch;
        // the others are never taken now (an interrupt or a stop).
        std::unique_lock Lock(State.Mutex);
        State.Changed.wait(Lock, [&] { return State.Running == 0; });
        State.Slots.clear();
        State.Next = 0;
        State.Waiting = 0;
        State.WaitingBytes = 0;
    }
    Progress.Clear();
    return Result;
}

TCliBatchResult ConvertCliFiles(const TCliConfig& Config, const QString& GsDir,
                                const QStringList& Files, const TCliStreams& Streams,
                                TCliTargets* Targets) {
    TCliPool Pool(Config, GsDir, int(Files.size()));
    return Pool.Convert(Files, Streams, Targets);
}

int FinishCliRun(const TCliConfig& Config, const TCliBatchResult& Result,
                 const TCliStreams& Streams) {
    const int Exit = Result.Files == 0                    ? ceNoFiles
                     : Result.Converted == Result.Files ? ceAllConverted
                                                        : ceSomeFailed;
    if (Config.JsonReport)
        Streams.Out(SummaryJson(Result.Files, Result.Converted, Result.Files - Result.Converted,
                                Exit));
    else
        Streams.Out(FinalStatusText(Result.Files, Result.Converted));
    return Exit;
}

int CheckCliRun(const TCliConfig& Config, const TCliStreams& Streams, QString& GsDir) {
    GsDir = RunGsDir(Config.GsDir);
    if (!FolderExists(GsDir)) {
        Streams.Err(GsNotFoundText());
        return ceGsMissing;
    }
    if (const QString DestError = DestDirError(Config.DestDir); !DestError.isEmpty()) {
        Streams.Err(DestError);
        return ceUsage;
    }
    return ceAllConverted;
}

QString StreamText(const QString& Message) {
    QString Text = Message;
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Text.remove(u'\r');
    while (Text.endsWith(u'\n'))
        Text.chop(1);
    return Text;
}

int RunCli(const TCliConfig& Config, const TCliStreams& Streams) {
    try {
        QString GsDir;
        if (const int Status = CheckCliRun(Config, Streams, GsDir); Status != ceAllConverted)
            return Status;
        const TCliBatchResult Result =
            ConvertCliFiles(Config, GsDir, Config.Files ? *Config.Files : collectFiles(Config),
                            Streams);
        if (TGsProcess::CancelRequested())
            return ceInterrupted;
        return FinishCliRun(Config, Result, Streams);
    } catch (const std::exception& E) {
        Streams.Err(QStringLiteral("velmora-cli: ") + QString::fromLocal8Bit(E.what()));
        return ceSomeFailed;
    }
}
