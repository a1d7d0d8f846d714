#include "cli/CliWatch.h"

#include "cli/CliInterrupt.h"

#include "cli/CliReport.h"
#include "cli/CliWatchClaims.h"
#include "common/FolderWatcher.h"
#include "common/NativePath.h"
#include "common/TextUtils.h"
#include "conversion/ConversionRun.h"
#include "conversion/GsArguments.h"
#include "conversion/GsEngine.h"
#include "conversion/GsProcess.h"

#include <algorithm>
#include <map>
#include <utility>

#include <sys/stat.h>

namespace {

// How long the watch waits for news before it looks at the interrupt flag.
constexpr int kWaitMs = 200;

// The start of every private folder of a conversion (TPrivateFolder), of
// whichever user or host.
const QString PrivatePrefix = QStringLiteral(".velmora-");

// The watcher's pace: its defaults (a listing every two seconds, a quiet
// second). VELMORA_WATCH_POLL_MS, which only the tests set, shortens it so
// that they need not wait seconds for a listing or a quiet window; the quiet
// window stays half the listing interval and the stalled writer fifteen.
TWatchTimings watchTimings() {
    TWatchTimings Timings;
    bool Ok = false;
    const int PollMs = qEnvironmentVariableIntValue("VELMORA_WATCH_POLL_MS", &Ok);
    if (Ok && PollMs > 0)
        Timings = TWatchTimings{PollMs, PollMs / 2, PollMs * 15};
    return Timings;
}

QString fileName(const QString& Path) {
    return Path.mid(Path.lastIndexOf(PathDelimiter) + 1);
}

bool sameFolder(const QString& A, const QString& B) {
    struct stat Sa {};
    struct stat Sb {};
    return ::stat(EncodePath(A).constData(), &Sa) == 0 &&
           ::stat(EncodePath(B).constData(), &Sb) == 0 && Sa.st_dev == Sb.st_dev &&
           Sa.st_ino == Sb.st_ino;
}

// Which of the files the watcher found complete are converted.
class TWatchSelection {
public:
    explicit TWatchSelection(const TCliConfig& Config)
        : FSourceDir(Config.SourceDir), FDestDir(Config.DestDir),
          FDestIsSource(Config.DestDir.isEmpty() || sameFolder(Config.DestDir, Config.SourceDir)) {
        QString Patterns = Config.PatternsText;
        do
            FPatterns << TakeFirstToken(Patterns, u';');
        while (!Patterns.isEmpty());
    }

    // The paths to convert, in the order found; each file once, however
    // many patterns match it.
    QStringList Select(const std::vector<TReadyFile>& Ready) const {
        QStringList Files;
        for (const TReadyFile& File : Ready) {
            const QString Path = JoinPath(FSourceDir, File.Name);
            if (!File.Name.startsWith(PrivatePrefix) && matches(File.Name) && !isOwnPdf(Path) &&
                !isWritten(File.Version))
                Files << Path;
        }
        return Files;
    }

    // After a batch: what now lies at each file's PDF name is output of the
    // watch, written now or before, and is never taken up as a source.
    void NoteOutputs(const QStringList& Files) {
        for (const QString& File : Files) {
            const QString Pdf = OutputPath(File, FDestDir);
            TFileVersion Version;
            if (FileVersionOf(Pdf, Version))
                FWritten[Pdf] = Version;
        }
    }

private:
    bool matches(const QString& Name) const {
        return std::any_of(FPatterns.begin(), FPatterns.end(),
                           [&](const QString& P) { return MatchesWildcard(Name, P); });
    }
    // A PDF in a source folder that is also the destination: converting it
    // would only replace it by itself.
    bool isOwnPdf(const QString& Path) const {
        return FDestIsSource && fileName(OutputPath(Path, FDestDir)) == fileName(Path);
    }
    bool isWritten(const TFileVersion& Version) const {
        return std::any_of(FWritten.begin(), FWritten.end(),
                           [&](const auto& Item) { return Item.second == Version; });
    }

    QString FSourceDir;
    QString FDestDir;
    bool FDestIsSource;
    QStringList FPatterns;
    std::map<QString, TFileVersion> FWritten; // by PDF path: its version after the conversion
};

struct TWatchTotals {
    int Files = 0;
    int Converted = 0;
    int Failed = 0;

    void Add(const TCliBatchResult& Batch) {
        Files += Batch.Files;
        Converted += Batch.Converted;
        Failed += Batch.Files - Batch.Converted - Batch.Stopped;
    }
};

QString folderText(const TCliConfig& Config) {
    return ShowablePath(Config.SourceDir);
}

int watch(const TCliConfig& Config, const QString& GsDir, const TCliStreams& Streams) {
    TFolderWatcher Watcher(Config.SourceDir, watchTimings());
    QString Error;
    if (!Watcher.Start(Error)) {
        Streams.Err(QStringLiteral("velmora-cli: cannot watch the source folder '%1': %2")
                        .arg(folderText(Config), Error));
        return ceUsage;
    }
    if (!Watcher.InotifyFailure().isEmpty())
        Streams.Err(QStringLiteral("velmora-cli: warning: inotify cannot watch '%1' (%2); the "
                                   "folder is listed every %3 seconds instead")
                        .arg(folderText(Config), Watcher.InotifyFailure())
                        .arg(Watcher.Timings().PollMs / 1000.0));

    TWatchSelection Selection(Config);
    TWatchTotals Totals;
    QString StateWarning;
    TWatchClaims Claims(Config.SourceDir, Config.DestDir, StateWarning);
    if (!StateWarning.isEmpty())
        Streams.Err(QStringLiteral("velmora-cli: warning: the watch's state file '%1' is damaged; "
                                   "the PDFs that exist now are taken as their sources'")
                        .arg(ShowablePath(StateWarning)));
    bool Started = false, SaveFailed = false;
    {
        // One pool for the whole watch: its threads and their resident
        // workers wait for the next batch instead of starting anew for each.
        TCliPool Pool(Config, GsDir, TGsEngine::Unbounded);
        while (!TGsProcess::CancelRequested() && !StopRequested() && !Watcher.Gone()) {
            const QStringList Files = Selection.Select(Watcher.Wait(kWaitMs));
            if (Files.isEmpty())
                continue;
            // A PDF that one source made is never replaced from another,
            // within a batch, over the watch and across its restarts.
            if (!std::exchange(Started, true))
                Claims.AdoptExisting(Files);
            Totals.Add(Pool.Convert(Files, Streams, &Claims));
            // Before the watcher reads of the new PDFs.
            Selection.NoteOutputs(Files);
            QString SaveError;
            if (!Claims.Save(SaveError) && !std::exchange(SaveFailed, true))
                Streams.Err(QStringLiteral("velmora-cli: warning: the watch's state cannot be "
                                           "written (%1); a restart will not know which source "
                                           "made which PDF")
                                .arg(ShowablePath(SaveError)));
        }
    }
    const bool Gone = Watcher.Gone() && !TGsProcess::CancelRequested() && !StopRequested();
    if (Gone)
        Streams.Err(QStringLiteral("velmora-cli: the source folder '%1' was removed, moved or "
                                   "replaced; the watch ends")
                        .arg(folderText(Config)));
    const int Exit = Gone ? ceUsage : Totals.Failed > 0 ? ceSomeFailed : ceAllConverted;
    if (Config.JsonReport)
        Streams.Out(SummaryJson(Totals.Files, Totals.Converted, Totals.Failed, Exit));
    else
        Streams.Out(FinalStatusText(Totals.Files, Totals.Converted));
    return Exit;
}

} // namespace

int RunCliWatch(const TCliConfig& Config, const TCliStreams& Streams) {
    try {
        QString GsDir;
        if (const int Status = CheckCliRun(Config, Streams, GsDir); Status != ceAllConverted)
            return Status;
        return watch(Config, GsDir, Streams);
    } catch (const std::exception& E) {
        Streams.Err(QStringLiteral("velmora-cli: ") + QString::fromLocal8Bit(E.what()));
        return ceSomeFailed;
    }
}
