#include "cli/CliRun.h"

#include "common/NativePath.h"
#include "common/TextUtils.h"
#include "conversion/ConversionRun.h"
#include "conversion/GsConversion.h"
#include "conversion/GsProcess.h"

#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// One line whatever the name holds: a line break in it is written as \n, a
// byte that is not UTF-8 as \xNN.
QString fileLine(const QString& PsFile) { return QStringLiteral("Datei: ") + ShowablePath(PsFile); }

// --jobs 1: the window's own run, answering its questions from the options.
class TCliSurroundings : public TRunSurroundings {
public:
    TCliSurroundings(const TCliConfig& Config, const TCliStreams& Streams)
        : FConfig(Config), FStreams(Streams) {}

    QString GsDirText() override { return FConfig.GsDir; }
    QString PatternsText() override { return FConfig.PatternsText; }
    int ProfileIndex() override { return FConfig.ProfileIndex; }
    bool KeyLength40() override { return FConfig.KeyLength == QLatin1String("40"); }
    QString KeyLength() override { return FConfig.KeyLength; }
    TRestrictions Restrictions() override { return FConfig.Restrictions; }
    qint64 TimeLimitMs() override { return FConfig.TimeLimitMs(); }
    TGsEngineKind EngineKind() override {
        return FConfig.Engine == TCliEngine::Process ? TGsEngineKind::Process
                                                     : TGsEngineKind::Resident;
    }
    QString SourceDir() override { return FConfig.SourceDir; }
    QString DestDir() override { return FConfig.DestDir; }
    QString Password() override { return FConfig.Password; }
    bool NoLimit() override { return FConfig.NoLimit; }
    bool Encrypt() override { return FConfig.Encrypt; }
    TPdfOptions PdfOptions() override { return FConfig.PdfOptions; }

    // The per-file status is the "Datei: " line with the full path, written
    // by FileStarted; the final status is written by RunCli from the counts.
    void SetStatus(const QString&) override {}
    void SetActivity(bool) override {}
    void FileStarted(const QString& PsFile) override {
        // A file reached after an interrupt is not converted and not listed.
        if (TGsProcess::CancelRequested())
            return;
        FStreams.Out(fileLine(PsFile));
    }

    void ClearOutput() override {}
    void ShowOutput(const QString& Text) override { report(Text); }
    void ReportError(const QString& Message) override { report(Message); }

private:
    void report(const QString& Text) {
        if (!TGsProcess::CancelRequested())
            FStreams.Err(StreamText(Text));
    }

    const TCliConfig& FConfig;
    const TCliStreams& FStreams;
};

// Holds back what one file's conversion reports until its turn comes.
class TBufferedReport : public TConversionReport {
public:
    void ClearOutput() override {}
    void ShowOutput(const QString& Text) override { FTexts << StreamText(Text); }
    void ReportError(const QString& Message) override { FTexts << StreamText(Message); }
    QStringList FTexts;
};

// A buffered report whose error messages show the file's name as its
// "Datei: " line does.
struct TShowableBuffer {
    TBufferedReport Buffer;
    TShowableReport Report{Buffer};
};

struct TFileSlot {
    QString PsFile;
    bool Started = false;
    bool Done = false;
    bool Converted = false;
    QStringList Texts;
};

struct TPoolState {
    std::mutex Mutex;
    std::condition_variable Changed;
    std::vector<TFileSlot> Slots;
    size_t Next = 0; // the first file no worker has taken yet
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
    TConversionReport* FTarget = nullptr;
};

void convertSlots(const TCliConfig& Config, const QString& GsDir, TPoolState& State) {
    TForwardReport Forward;
    const std::unique_ptr<TGsEngine> Engine =
        MakeGsEngine(Config.Engine == TCliEngine::Process ? TGsEngineKind::Process
                                                          : TGsEngineKind::Resident,
                     Forward);
    const TGsJob Base{GsDir, QString(), Config.DestDir, PdfProfileFor(Config.ProfileIndex),
                      Config.KeyLength,
                      QString(), PermissionValue(Config.Restrictions), Config.NoLimit,
                      Config.Encrypt, Config.TimeLimitMs(), Config.PdfOptions};
    for (;;) {
        size_t Index = 0;
        {
            std::lock_guard Lock(State.Mutex);
            if (State.Next >= State.Slots.size() || TGsProcess::CancelRequested())
                return;
            Index = State.Next++;
            State.Slots[Index].Started = true;
        }
        State.Changed.notify_all();
        TGsJob Job = Base;
        Job.PsFile = State.Slots[Index].PsFile;
        Job.Password = Config.Password; // shares the one copy that is wiped at the end
        TShowableBuffer Report;
        Report.Report.SetFile(Job.PsFile, Job.DestDir);
        Forward.FTarget = &Report.Report;
        const bool Converted = Engine->ConvertFile(Job);
        {
            std::lock_guard Lock(State.Mutex);
            TFileSlot& Slot = State.Slots[Index];
            Slot.Converted = Converted;
            Slot.Texts = std::move(Report.Buffer.FTexts);
            Slot.Done = true;
        }
        State.Changed.notify_all();
    }
}

} // namespace

TCliBatchResult ConvertCliFiles(const TCliConfig& Config, const QString& GsDir,
                                const QStringList& Files, const TCliStreams& Streams) {
    TPoolState State;
    for (const QString& F : Files)
        State.Slots.push_back(TFileSlot{F, false, false, false, {}});

    std::vector<std::unique_ptr<QThread>> Workers;
    const int Count = std::min<int>(Config.Jobs, int(Files.size()));
    for (int I = 0; I < Count; ++I) {
        Workers.emplace_back(QThread::create([&] { convertSlots(Config, GsDir, State); }));
        Workers.back()->start();
    }

    // Report file by file in order: its line once it is handed over, its
    // messages once it is done. A wake-up every 100 ms notices an interrupt.
    TCliBatchResult Result;
    for (size_t I = 0; I < State.Slots.size(); ++I) {
        std::unique_lock Lock(State.Mutex);
        TFileSlot& Slot = State.Slots[I];
        auto Wait = [&](auto Ready) {
            while (!Ready() && !TGsProcess::CancelRequested())
                State.Changed.wait_for(Lock, std::chrono::milliseconds(100));
            return Ready();
        };
        if (!Wait([&] { return Slot.Started; }))
            break;
        Streams.Out(fileLine(Slot.PsFile));
        ++Result.Files;
        if (!Wait([&] { return Slot.Done; }) || TGsProcess::CancelRequested())
            break;
        for (const QString& Text : std::as_const(Slot.Texts))
            Streams.Err(Text);
        if (Slot.Converted)
            ++Result.Converted;
    }
    for (auto& Worker : Workers)
        Worker->wait();
    return Result;
}

namespace {

int exitStatus(int Files, int Converted) {
    if (Files == 0)
        return ceNoFiles;
    return Converted == Files ? ceAllConverted : ceSomeFailed;
}

void finalStatus(int Files, int Converted, const TCliStreams& Streams) {
    Streams.Out(FinalStatusText(Files, Converted));
}

} // namespace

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
        if (Config.Jobs <= 1) {
            TCliSurroundings Surroundings(Config, Streams);
            const TRunResult Result = TConversionRun(Surroundings).Execute();
            if (TGsProcess::CancelRequested())
                return ceInterrupted;
            if (!Result.Ran) // the run has reported why
                return Result.DestMissing ? ceUsage : ceGsMissing;
            finalStatus(Result.Files, Result.Converted, Streams);
            return exitStatus(Result.Files, Result.Converted);
        }

        QString GsDir;
        if (const int Status = CheckCliRun(Config, Streams, GsDir); Status != ceAllConverted)
            return Status;
        const TCliBatchResult Result =
            ConvertCliFiles(Config, GsDir, collectFiles(Config), Streams);
        if (TGsProcess::CancelRequested())
            return ceInterrupted;
        finalStatus(Result.Files, Result.Converted, Streams);
        return exitStatus(Result.Files, Result.Converted);
    } catch (const std::exception& E) {
        Streams.Err(QStringLiteral("velmora-cli: ") + QString::fromLocal8Bit(E.what()));
        return ceSomeFailed;
    }
}
