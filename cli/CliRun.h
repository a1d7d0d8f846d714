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
#include "conversion/RunPool.h"

#include <QString>
#include <QStringList>

#include <functional>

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
using TCliBatchResult = TRunCounts;

// The PDFs the files of a run go to (see TRunTargets).
using TCliTargets = TRunTargets;

// Whether a run can start: the Ghostscript folder (set in GsDir as the run
// uses it) exists and the destination folder is usable. Reports why not on
// Streams.Err and returns the exit status; ceAllConverted when it can.
int CheckCliRun(const TCliConfig& Config, const TCliStreams& Streams, QString& GsDir);

// The threads that convert the files of velmora-cli (see TRunPool), kept
// from one batch to the next, so that a watch keeps its resident workers
// until it ends (with the pool). Config must outlive the pool.
class TCliPool {
public:
    // FilesAhead: as TRunPool takes it.
    TCliPool(const TCliConfig& Config, const QString& GsDir, int FilesAhead);

    // One batch, as ConvertCliFiles describes it.
    TCliBatchResult Convert(const QStringList& Files, const TCliStreams& Streams,
                            TCliTargets* Targets = nullptr);

    // What the pool holds of the texts of this batch's files now.
    qsizetype HeldTextBytes() const { return FPool.HeldTextBytes(); }
    static constexpr std::size_t MaxWaitingResults = TRunPool::MaxWaitingResults;

private:
    const TCliConfig& FConfig;
    TRunPool FPool;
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

// Converts Files into the one PDF Config.Merge (see PdfMerge.h), each file
// told as ConvertCliFiles tells it (a converted file's target is the merged
// PDF), and with Config.JsonReport the "merge" object before the summary.
// Why the merged PDF was not written (or not as it should be) goes to
// Streams.Err, and counts as a failed file.
TCliBatchResult MergeCliFiles(const TCliConfig& Config, const QString& GsDir,
                              const QStringList& Files, const TCliStreams& Streams);

// Writes the final status of a run that converted Result (the German status
// line, or with Config.JsonReport the "summary" object) and returns the exit
// status.
int FinishCliRun(const TCliConfig& Config, const TCliBatchResult& Result,
                 const TCliStreams& Streams);

// Runs the conversion and returns the exit status (TCliExit).
int RunCli(const TCliConfig& Config, const TCliStreams& Streams);
