/*
 * Takes a filled TCliConfig through a whole run and yields the exit status. RunCli checks the
 * folders, collects the files, converts or merges them and hands the counts to FinishCliRun for
 * the closing line. Both ways take their settings from runSettings and report through a
 * TCliObserver, whose callbacks write via TCliProgress so that the progress line is cleared before
 * each message.
 */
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
#include "conversion/PdfMerge.h"

#include <utility>

namespace {

// One line whatever the name holds: a line break in it is written as \n, a
// byte that is not UTF-8 as \xNN.
QString fileLine(const QString& PsFile) {
    return QStringLiteral("Datei: ") + ShowablePath(PsFile);
}

QStringList streamTexts(const QStringList& Texts) {
    QStringList Shown;
    Shown.reserve(Texts.size());
    for (const QString& Text : Texts)
        Shown << StreamText(Text);
    return Shown;
}

// The result as --report json tells it.
TCliFileResult cliResult(const TFileResult& R) {
    TCliFileResult C;
    C.Source = R.Source;
    C.Target = R.Target;
    C.Converted = R.Converted();
    C.Pages = R.Pages;
    C.Bytes = R.Bytes;
    C.Seconds = R.Seconds;
    C.Errors = streamTexts(R.Errors);
    C.Output = streamTexts(R.Output);
    return C;
}

// Writes each file's "Datei: " line once it is handed over and its messages
// (or its JSON object) once it is done; a failure for its folder that an
// earlier file of the batch told is not told again.
class TCliObserver : public TRunObserver {
public:
    // Config is kept by reference and must outlive the observer. JSON and quiet runs get no
    // progress line.
    TCliObserver(const TCliConfig& Config, const TCliStreams& Streams, int Total)
        : FConfig(Config), FProgress(Streams, !Config.JsonReport && !Config.Quiet, Total) {}

    void FileStarted(std::size_t, const QString& PsFile) override {
        if (!FConfig.JsonReport && !FConfig.Quiet)
            FProgress.Streams().Out(fileLine(PsFile));
    }
    void FileDone(std::size_t, TFileResult&& R) override {
        const TCliStreams& Streams = FProgress.Streams();
        // A folder failure tells FirstError alone, and nothing if Repeated is set; other ends tell
        // all their Texts. Messages go to Err in JSON mode too, and the object below is written
        // even for a repeated failure, so that no finished file is absent from the report.
        if (R.End != TFileEnd::FolderFailed) {
            for (const QString& Text : std::as_const(R.Texts))
                Streams.Err(StreamText(Text));
        } else if (!R.Repeated) {
            Streams.Err(StreamText(R.FirstError));
        }
        if (FConfig.JsonReport)
            Streams.Out(FileResultJson(cliResult(R)));
    }
    void Progress(int Done, int Failed) override { FProgress.Update(Done, Failed); }
    // Without the :: this would call itself without end instead of the free function.
    bool StopRequested() const override { return ::StopRequested(); }

    // Needed before the caller writes to its own streams, which do not clear the progress line.
    void Finish() { FProgress.Clear(); }

private:
    const TCliConfig& FConfig;
    TCliProgress FProgress;
};

// Shared by pooled and merged runs, so both convert with the same settings. Any engine but Process
// becomes Resident.
TRunSettings runSettings(const TCliConfig& Config, const QString& GsDir) {
    TRunSettings S;
    S.GsDir = GsDir;
    S.DestDir = Config.DestDir;
    S.Profile = PdfProfileFor(Config.ProfileIndex);
    S.KeyLength = Config.KeyLength;
    S.Password = Config.Password;
    S.Permissions = PermissionValue(Config.Restrictions);
    S.NoLimit = Config.NoLimit;
    S.Encrypt = Config.Encrypt;
    S.TimeLimitMs = Config.TimeLimitMs();
    S.PdfOptions = Config.PdfOptions;
    S.MemoryBudget = Config.MemoryBudget();
    S.Jobs = Config.Jobs;
    S.Engine =
        Config.Engine == TCliEngine::Process ? TGsEngineKind::Process : TGsEngineKind::Resident;
    return S;
}

} // namespace

TCliPool::TCliPool(const TCliConfig& Config, const QString& GsDir, int FilesAhead)
    : FConfig(Config), FPool(runSettings(Config, GsDir), FilesAhead) {}

// Each call has its own observer, so the progress counts start again with the batch, while FPool
// is kept between calls.
TCliBatchResult TCliPool::Convert(const QStringList& Files, const TCliStreams& Streams,
                                  TCliTargets* Targets) {
    TCliObserver Observer(FConfig, Streams, int(Files.size()));
    const TRunCounts Counts = FPool.Convert(Files, Observer, Targets);
    Observer.Finish();
    return Counts;
}

TCliBatchResult MergeCliFiles(const TCliConfig& Config, const QString& GsDir,
                              const QStringList& Files, const TCliStreams& Streams) {
    TCliObserver Observer(Config, Streams, int(Files.size()));
    TMergeResult Merged;
    TCliBatchResult Counts = MergeFiles(runSettings(Config, GsDir), Files,
                                        Config.Merge.value_or(QString()), Observer, Merged);
    Observer.Finish();
    if (!Merged.Error.isEmpty()) {
        // With 3 of 3 converted the count drops to 2, which FinishCliRun turns into ceSomeFailed.
        // If a file has failed already, the count is below Files and stays as it is.
        Streams.Err(StreamText(Merged.Error));
        // A merged PDF that is not what it should be is no success.
        if (Merged.Written && Counts.Converted == Counts.Files)
            --Counts.Converted;
    }
    // Written before the summary; a run without files gets no merge object.
    if (Config.JsonReport && Counts.Files > 0) {
        TCliMergeResult R;
        R.Target = Merged.Target;
        R.Written = Merged.Written;
        R.Pages = Merged.Pages;
        R.Bytes = Merged.Bytes;
        R.Sources = Merged.Sources;
        R.Error = StreamText(Merged.Error);
        Streams.Out(MergeResultJson(R));
    }
    return Counts;
}

TCliBatchResult ConvertCliFiles(const TCliConfig& Config, const QString& GsDir,
                                const QStringList& Files, const TCliStreams& Streams,
                                TCliTargets* Targets) {
    TCliPool Pool(Config, GsDir, int(Files.size()));
    return Pool.Convert(Files, Streams, Targets);
}

int FinishCliRun(const TCliConfig& Config, const TCliBatchResult& Result,
                 const TCliStreams& Streams) {
    // No files must be tested first, since 0 converted of 0 would otherwise count as success. 2 of
    // 3 gives ceSomeFailed.
    const int Exit = Result.Files == 0                  ? ceNoFiles
                     : Result.Converted == Result.Files ? ceAllConverted
                                                        : ceSomeFailed;
    if (Config.JsonReport)
        Streams.Out(
            SummaryJson(Result.Files, Result.Converted, Result.Files - Result.Converted, Exit));
    else
        Streams.Out(FinalStatusText(Result.Files, Result.Converted));
    return Exit;
}

// Sets GsDir for the caller, even when a check fails. ceAllConverted here means that the run may
// go ahead. Ghostscript is looked at first, so with both folders wrong the status is ceGsMissing.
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

// Drops the line breaks at the end and turns the others into \n: "a\r\nb\r\n\n" becomes "a\nb". A
// lone \r is removed, as it would send a terminal's cursor back over the text.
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
        // A given list is used as it stands; SourceDir and the patterns are then not looked at.
        const QStringList Files =
            Config.Files ? *Config.Files : BatchFiles(Config.SourceDir, Config.PatternsText);
        const TCliBatchResult Result = Config.Merge
                                           ? MergeCliFiles(Config, GsDir, Files, Streams)
                                           : ConvertCliFiles(Config, GsDir, Files, Streams);
        // Asked before FinishCliRun, so a cancelled run returns ceInterrupted without a closing
        // line or summary.
        if (TGsProcess::CancelRequested())
            return ceInterrupted;
        return FinishCliRun(Config, Result, Streams);
    } catch (const std::exception& E) {
        // A standard exception from any step above ends as one message and a failure status
        // instead of leaving RunCli.
        Streams.Err(QStringLiteral("velmora-cli: ") + QString::fromLocal8Bit(E.what()));
        return ceSomeFailed;
    }
}
