#pragma once
// Ctrl+C (SIGINT), SIGTERM and SIGHUP do not end velmora-cli on the spot:
// they ask the running Ghostscript children to stop, so that each
// conversion removes its temporary files and no half-written PDF takes the
// place of an existing one, and the program then ends with status 130.

// A closed standard output (SIGPIPE) does not end it either.

// Installs the handlers. Returns false when the system refuses them.
bool InstallInterruptHandlers();

// For a watch that runs as a service: the first of those signals lets the
// running conversions end as they would and starts no other file
// (StopRequested); only a second one stops the running children as above.
void FinishRunningOnFirstSignal();

// Whether a first signal asked to end after the running files.
bool StopRequested();
