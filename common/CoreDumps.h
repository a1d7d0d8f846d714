#pragma once
// The program holds the PDF password in memory (typed, read from the
// settings or from a file), so no core dump of it may land on a disk, and
// other processes of the same user may not read its memory through ptrace
// or /proc/<pid>/mem. Ghostscript children get their own, normal settings
// back when they start (exec resets them).

// Sets the core-file limit to 0 and marks the process as not dumpable.
// False when the system refused either.
bool DisableCoreDumps();
