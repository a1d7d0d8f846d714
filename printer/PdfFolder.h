#pragma once
// The folder a user's printed PDFs go to, and the two files the backend
// puts there: each job's PDF under a name that no existing file has, and the
// log of the jobs (JobLog.h).
#include <QByteArray>
#include <QString>

#include <sys/types.h>

class TPdfFolder {
public:
    TPdfFolder() = default;
    ~TPdfFolder();
    TPdfFolder(const TPdfFolder&) = delete;
    TPdfFolder& operator=(const TPdfFolder&) = delete;

    // Opens Path, made with mode 0700 when it is missing (its parent must
    // exist). A link to a folder is followed, but the folder must belong to
    // Owner: a link to another user's folder, or to one of the system's, is
    // refused. False with Error set (German) when it cannot be used.
    bool Open(const QString& Path, uid_t Owner, QString& Error);
    int Fd() const { return FFd; }
    const QString& Path() const { return FPath; }

    // Moves the file FromName of the folder FromFd (on the same file
    // system) into this folder as the first of PdfFileName(Base, JobId, ...)
    // that does not exist, never replacing a file; Placed is the name it got.
    bool Place(int FromFd, const char* FromName, const QString& Base, int JobId, QByteArray& Placed,
               QString& Error);

    // Attempts of Place before it gives up.
    static constexpr int MaxAttempts = 100;

private:
    int FFd = -1;
    QString FPath;
};
