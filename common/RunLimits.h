#pragma once
// The limits of a run that the conversion, velmora-cli's options and the
// settings file share: time and memory per file, and Ghostscript jobs at once.
#include <QThread>

#include <algorithm>

// The time limit per file, in seconds, when none is chosen: velmora-cli's
// --timeout and the settings file's Timeout. 0 means no limit there.
inline constexpr int DefaultTimeoutSeconds = 600;

// The memory one file may take, when none is chosen: velmora-cli's
// --memory-per-file and the settings file's MemoryPerFile, in MiB (0: no
// limit); and the largest that either takes (1 TiB).
inline constexpr int DefaultMemoryPerFileMiB = 512;
inline constexpr int MaxMemoryPerFileMiB = 1 << 20;

// Upper bound of the jobs of a run: more Ghostscript children than this only
// costs memory.
inline constexpr int MaxJobs = 256;

// The jobs of a run when none are chosen: one per core the system offers.
inline int DefaultJobs() {
    return std::clamp(QThread::idealThreadCount(), 1, MaxJobs);
}
