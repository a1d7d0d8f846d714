#pragma once
// velmora-cli --watch: the program stays running and converts, with the
// options of a normal run, the matching files of the source folder that are
// there at the start, then each file that appears or changes there once it
// is complete (see common/FolderWatcher.h). Files are written and reported
// as by a normal run (ConvertCliFiles), batch by batch as they become
// complete, by one pool of threads (TCliPool) for the whole watch: their
// resident workers wait for the next batch and end with the watch (or by
// the engine's own rules), so that a file that arrives alone is converted
// without waiting for a Ghostscript to start.
//
// Only the source folder itself is watched, so the patterns name files in
// it (the options refuse a folder part). Each version of a file is converted
// once, whether it converted or failed: a failed file is taken up again only
// when it changes. Never taken up: the private folders of conversions, a
// file that would be its own PDF (a PDF in a source folder that is also the
// destination), and whatever lies at a PDF name of this watch after its
// conversion, whichever way it got back into the folder. A PDF that one
// source made is never replaced from another source, also across restarts
// (see CliWatchClaims.h): the newcomer fails as a second source of one PDF
// fails within a run.
//
// SIGINT, SIGTERM and SIGHUP end the watch once the running conversions are
// done, with the final status line over all files; no new file starts. A
// second signal stops those conversions at once, cleanly (the interrupt of a
// normal run: no temporary file stays, an existing PDF is left as it was).
// Files stopped that way count neither as converted nor as failed; they are
// converted at the next start. Exit status: ceAllConverted when no file
// failed (no file at all included), ceSomeFailed when one did, ceUsage when
// the source folder cannot be watched or is removed, moved or replaced. With
// --report json the summary object, which names that status, ends the watch.
#include "cli/CliRun.h"
#include "cli/CliSettings.h"

// Watches until a signal or the end of the source folder; returns the exit
// status (TCliExit).
int RunCliWatch(const TCliConfig& Config, const TCliStreams& Streams);
