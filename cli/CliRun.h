#pragma once
// The run of velmora-cli: the window's conversion run with the options for
// its fields and the standard streams for its status line, output viewer and
// message boxes. With more than one job, the files go to a small pool of
// threads, each converting one file at a time; what each file reports is
// held back and written in the order of the files, so the streams read as
// those of a sequential run.
#include "cli/CliOptions.h"
#include "cli/CliSettings.h"

#include <QString>

#include <functional>

// Where the run writes; the program passes its stdout and stderr, tests
// collect the text.
struct TCliStreams {
    std::function<void(const QString&)> Out; // one line, without its line end
    std::function<void(const QString&)> Err; // one or more lines, without the final line end
};

// A message of the run as one stream text: the window's line breaks (CR LF,
// and the lone CR inside the file error) become what a terminal expects.
QString StreamText(const QString& Message);

// What ConvertCliFiles did.
struct TCliBatchResult {
    int Files = 0;     // files handed to Ghostscript
    int Converted = 0; // of those, converted
    int Stopped = 0;   // of those, stopped by an interrupt before their end was told
};

// Whether a run can start: the Ghostscript folder (set in GsDir as the run
// uses it) exists and the destination folder is usable. Reports why not on
// Streams.Err and returns the exit status; ceAllConverted when it can.
int CheckCliRun(const TCliConfig& Config, const TCliStreams& Streams, QString& GsDir);

// Converts exactly Files (paths as DecodePath gives them; Config's source
// folder and patterns play no part) with Config's options in a pool of
// Config.Jobs threads, each with its own engine, and writes each file's
// "Datei: " line and messages in the order of Files. No final status. An
// interrupt (TGsProcess::CancelRequested) stops after the running files.
TCliBatchResult ConvertCliFiles(const TCliConfig& Config, const QString& GsDir,
                                const QStringList& Files, const TCliStreams& Streams);

// Runs the conversion and returns the exit status (TCliExit).
int RunCli(const TCliConfig& Config, const TCliStreams& Streams);
