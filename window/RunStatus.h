#pragma once
// The window's texts for a run that goes on or has ended, made from its
// figures: the status line and the summary's reasons.
#include "conversion/RunPool.h"

#include <QString>

// "12 von 30 Dateien, 1 fehlgeschlagen, noch etwa 0:20": the failures only
// when there are some, the estimate once a file is done.
QString RunProgressText(int Done, int Total, int Failed, qint64 ElapsedMs);

// The status at the end: the texts of a run without failures as they always
// were ("3 Dateien konvertiert!"), with the failures when there were some
// ("28 Dateien konvertiert, 2 fehlgeschlagen!"), and a stopped run says so.
QString RunEndText(const TRunCounts& Counts, int Failed, bool Stopped);

// Why a file of the summary was not converted: the first line of what
// Ghostscript said ("…" when there is more) and the messages, without the
// line that only repeats the file's name.
QString FailureReason(const TFileResult& Result);
