#pragma once
// The run of velmora-cli: the window's conversion of each file with the
// options for its fields and the standard streams for its status line,
// output viewer and message boxes. The files (the window's matches of the
// patterns, or a given list) go to a small pool of threads, one with
// --jobs 1, each converting one file at a time; what each file reports is
// held back and written in the order of the files, so the streams read as
// those of a sequential run.
#include "cli/CliOptions.h"
#include "cli/CliSettings.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QThread;

// Where the run writes; the program passes its stdout and stderr, tests
// collect the text.
struct TCliStreams {
    std::function<void(const QString&)> Out; // one line, without its line end
    std::function<void(const QString&)> Err; // one or more lines, without the final line end
    // The progress line (see CliProgress.h): its text, written to standard
    // error as it is, without a line end; it redraws or clears the line.
    // Used only when Terminal is set.
    std::function<void(const QString&)> Progress = nullptr;
    bool Terminal = false; // standard error is a terminal
    // The terminal's width in characters now (0: unknown), so that the
    // progress line never wraps, which "\r" could not redraw.
    std::function<int()> Columns = nullptr;
};

// A message of the run as one stream text: the window's line breaks (CR LF,
// and the lone CR inside the file error) become what a terminal expects.
QString StreamText(const QString& Message);

// What ConvertCliFiles did.
struct TCliBatchResult {
    int Files = 0;     // files handed to Ghostscript (or refused, see TCliTargets)
    int Converted = 0; // of those, converted
    int Stopped = 0;   // of those, stopped by an interrupt before their end was told
};

// The PDFs the files of a run go to, so that a file whose PDF an earlier file
// of the run (another source) writes fails instead of overwriting it. The
// same source twice goes to the same PDF twice, as a file that two patterns
// match always has. Sources and PDFs are told apart by the file (device and
// inode of a source, of a PDF's folder), not by how a path spells them.
class TCliTargets {
public:
    virtual ~TCliTargets() = default;
    // False when Target was claimed for another source than PsFile; else
    // claims it for PsFile.
    virtual bool Claim(const QString& PsFile, const QString& Target);

private:
    QHash<QByteArray, QByteArray> FSources; // PDF -> source
};

// The message for a file refused by TCliTargets.
QString SameTargetText(const QString& PsFile);

// Whether a run can start: the Ghostscript folder (set in GsDir as the run
// uses it) exists and the destination folder is usable. Reports why not on
// Streams.Err and returns the exit status; ceAllConverted when it can.
int CheckCliRun(const TCliConfig& Config, const TCliStreams& Streams, QString& GsDir);

// The threads that convert the files of velmora-cli, each with an engine of
// its own, kept from one batch to the next, so that a watch keeps its
// resident workers until it ends (with the pool). A batch starts as many
// threads as it has files, up to Config.Jobs; they stay for later batches.
// Config and GsDir must outlive the pool.
class TCliPool {
public:
    // FilesAhead: how many files all batches together bring, as far as known
    // (TGsEngine::Unbounded for a watch). A thread's engine starts a resident
    // worker only for a fair share of them that pays for its start
    // (TResidentEngine::BreakEvenFiles), so one or two files get one
    // Ghostscript each.
    TCliPool(const TCliConfig& Config, const QString& GsDir, int FilesAhead);
    ~TCliPool();
    TCliPool(const TCliPool&) = delete;
    TCliPool& operator=(const TCliPool&) = delete;

    // One batch, as ConvertCliFiles describes it.
    TCliBatchResult Convert(const QStringList& Files, const TCliStreams& Streams,
                            TCliTargets* Targets = nullptr);

    // The streams are written without the pool's lock: a reader that does
    // not read (a full pipe, a stopped pager) holds up the report, and the
    // threads go on converting while the results that wait to be written
    // stay below both bounds (a result is a few hundred bytes unless
    // Ghostscript had much to say).
    static constexpr size_t MaxWaitingResults = 1000;
    static constexpr qsizetype MaxWaitingBytes = qsizetype(64) << 20;

    // What the pool holds of the texts of this batch's files now (those done
    // and not yet written), in bytes; a file's texts go once it is reported.
    qsizetype HeldTextBytes() const;

private:
    struct TState;
    void startThreads(int Count);
    void serve();

    const TCliConfig& FConfig;
    QString FGsDir;
    std::unique_ptr<TState> FState;
    std::vector<std::unique_ptr<QThread>> FThreads;
};

// Converts exactly Files (paths as DecodePath gives them; Config's source
// folder and patterns play no part) with Config's options in a pool of up to
// Config.Jobs threads, each with its own engine, and writes each file's
// "Datei: " line (none with Config.Quiet) and messages in the order of Files,
// or with Config.JsonReport its "file" object once it is done. A file whose
// PDF Targets gives to another source fails without being converted;
// without Targets the check covers Files alone, with it every call that
// shares it. A failure for the destination folder that the next files share
// is told once per call. On a terminal (Streams.Terminal), unless JSON or
// quiet, a progress line is kept on Streams.Progress and cleared before the
// call returns. No final status. An interrupt (TGsProcess::CancelRequested)
// stops after the running files.
TCliBatchResult ConvertCliFiles(const TCliConfig& Config, const QString& GsDir,
                                const QStringList& Files, const TCliStreams& Streams,
                                TCliTargets* Targets = nullptr);

// Writes the final status of a run that converted Result (the German status
// line, or with Config.JsonReport the "summary" object) and returns the exit
// status.
int FinishCliRun(const TCliConfig& Config, const TCliBatchResult& Result,
                 const TCliStreams& Streams);

// Runs the conversion and returns the exit status (TCliExit).
int RunCli(const TCliConfig& Config, const TCliStreams& Streams);
