#pragma once
// The run core of the window, velmora-cli and the watch: a pool of threads,
// each with an engine of its own, that converts the files of a batch with
// settings taken once at the start of the run, and hands back one result per
// file, in the order of the files. What a person reads is made from the
// results by the front end (the window's status, boxes and summary;
// velmora-cli's lines and JSON).
#include "common/Secret.h"
#include "conversion/GsArguments.h"
#include "conversion/GsEngine.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class QThread;

// What a run takes once, at its start.
struct TRunSettings {
    QString GsDir;     // as the run uses it (RunGsDir)
    QString DestDir;   // empty: beside each source file
    QString Profile;   // one of PdfProfiles, or empty
    QString KeyLength; // "40", "128" or "256"
    TSharedSecret Password;
    qint32 Permissions = -4;
    bool NoLimit = true;
    bool Encrypt = false;
    qint64 TimeLimitMs = 0;
    TPdfOptions PdfOptions;
    qint64 MemoryBudget = DefaultMemoryBudget;
    int Jobs = 1;
    TGsEngineKind Engine = TGsEngineKind::Resident;

    // The job for PsFile.
    TGsJob JobFor(const QString& PsFile) const;
};

// How a file of a run ended.
enum class TFileEnd {
    Converted,
    Failed,        // Ghostscript's text or the check's reason in Errors and Output
    FolderFailed,  // its PDF's folder takes no new file (FolderErrno says why)
    TargetRefused, // an earlier file of another source writes the same PDF
    TimedOut,      // stopped at the run's time limit per file
    Stopped,       // stopped by a cancel (TGsProcess::RequestCancel)
};

// What one file of a run came to. The texts are as the conversion reported
// them, with the window's line breaks (CR LF); names that are not UTF-8 are
// shown with their bytes (ShowableMessage).
struct TFileResult {
    QString Source; // as handed over (DecodePath)
    QString Target; // the PDF the conversion writes (OutputPath)
    TFileEnd End = TFileEnd::Failed;
    int Pages = 0;         // of the PDF, as its check counted them; 0 unless converted
    qint64 Bytes = 0;      // size of the PDF; 0 unless converted
    double Seconds = 0;    // wall time of the conversion
    int FolderErrno = 0;   // FolderFailed: why the folder takes no file
    bool Repeated = false; // FolderFailed: an earlier file of the batch failed alike
    QString FirstError;    // the first message
    QStringList Errors;    // every message
    QStringList Output;    // what Ghostscript left to read
    QStringList Texts;     // both, in the order they came

    bool Converted() const { return End == TFileEnd::Converted; }
};

// What a batch came to.
struct TRunCounts {
    int Files = 0;     // files handed to Ghostscript (or refused, see TRunTargets)
    int Converted = 0; // of those, converted
    int Stopped = 0;   // of those, stopped by a cancel before their end was told
};

// Where the pool tells what happens, from the thread that called Convert.
class TRunObserver {
public:
    virtual ~TRunObserver() = default;
    // File Index (of the batch) went to a thread.
    virtual void FileStarted(std::size_t /*Index*/, const QString& /*PsFile*/) {}
    // File Index ended: called in the order of the files.
    virtual void FileDone(std::size_t Index, TFileResult&& Result) = 0;
    // Every 100 ms and on every change while the caller waits: files done
    // (in any order) and of those failed.
    virtual void Progress(int /*Done*/, int /*Failed*/) {}
    // No file starts once this holds (checked often, under the pool's lock:
    // it must be cheap); the files that run go on.
    virtual bool StopRequested() const { return false; }
};

// The PDFs the files of a run go to, so that a file whose PDF an earlier file
// of the run (another source) writes fails instead of overwriting it. The
// same source twice goes to the same PDF twice, as a file that two patterns
// match always has. Sources and PDFs are told apart by the file (device and
// inode of a source, of a PDF's folder), not by how a path spells them.
class TRunTargets {
public:
    virtual ~TRunTargets() = default;
    // False when Target was claimed for another source than PsFile; else
    // claims it for PsFile.
    virtual bool Claim(const QString& PsFile, const QString& Target);

private:
    QHash<QByteArray, QByteArray> FSources; // PDF -> source
};

// The message for a file refused by TRunTargets.
QString SameTargetText(const QString& PsFile);

// The threads that convert the files of a run, each with an engine of its
// own, kept from one batch to the next, so that a watch keeps its resident
// workers until it ends (with the pool). A batch starts as many threads as
// it has files, up to Settings.Jobs; they stay for later batches. The pool
// never runs two files that write one PDF at once.
class TRunPool {
public:
    // FilesAhead: how many files all batches together bring, as far as known
    // (TGsEngine::Unbounded for a watch). A thread's engine starts a resident
    // worker only for a fair share of them that pays for its start
    // (TResidentEngine::BreakEvenFiles), so one or two files get one
    // Ghostscript each.
    TRunPool(TRunSettings Settings, int FilesAhead);
    ~TRunPool();
    TRunPool(const TRunPool&) = delete;
    TRunPool& operator=(const TRunPool&) = delete;

    // Converts exactly Files and tells Observer about each. A file whose PDF
    // Targets gives to another source ends TargetRefused without being
    // converted; without Targets the check covers Files alone. A cancel
    // (TGsProcess::CancelRequested) stops the running files and ends the
    // batch; Observer.StopRequested lets them end first.
    TRunCounts Convert(const QStringList& Files, TRunObserver& Observer,
                       TRunTargets* Targets = nullptr);

    // The observer is called without the pool's lock: one that is held up
    // (a reader that does not read) holds up the report, and the threads go
    // on converting while the results that wait stay below both bounds (a
    // result is a few hundred bytes unless Ghostscript had much to say).
    static constexpr std::size_t MaxWaitingResults = 1000;
    static constexpr qsizetype MaxWaitingBytes = qsizetype(64) << 20;

    // What the pool holds of the texts of this batch's files now (those done
    // and not yet handed over), in bytes.
    qsizetype HeldTextBytes() const;

private:
    struct TState;
    void startThreads(int Count);
    void serve();

    const TRunSettings FSettings;
    std::unique_ptr<TState> FState;
    std::vector<std::unique_ptr<QThread>> FThreads;
};

// Why a folder takes no new entry now (it is gone, no folder, closed to this
// user, read-only): an errno value, 0 when it takes one.
int FolderRefusal(const QString& Folder);

// The time a run still needs, as far as the files done tell: -1 until one
// is done or once all are.
qint64 RemainingMs(int Done, int Total, qint64 ElapsedMs);

// A duration as a clock shows it: "0:07", "12:34", "1:02:03".
QString ClockText(qint64 Ms);
