#pragma once
// The log of the print jobs in the user's PDF folder: one line per job, what
// became of it, so that a failure that a program's print dialog never showed
// can still be read later. It is kept small: when it grows beyond MaxBytes it
// becomes the ".1" file (replacing the one before) and starts anew.
#include <QDateTime>
#include <QString>

inline constexpr char JobLogName[] = "velmora-drucker.log";
inline constexpr char JobLogOldName[] = "velmora-drucker.log.1";

class TJobLog {
public:
    static constexpr qint64 MaxBytes = 256 * 1024;

    // The line for a job, without its line end: time, job, title and what
    // happened, on one line whatever the texts hold.
    static QString Line(const QDateTime& When, int JobId, const QString& Title,
                        const QString& What);
    // Appends Line to the log in the folder FolderFd (never through a link;
    // mode 0600). False when it could not be written.
    static bool Append(int FolderFd, const QString& Line);
};
