#pragma once
// One print job, from the document a queue hands over to the PDF in the
// user's folder: the job's user, the user's settings with the job's options
// over them, the name from the title, the conversion through the run core,
// and what the job came to. The CUPS backend (BackendMain.cpp) is one front
// end; a printer application can be another, as each job's process is
// switched to its user first (JobUser.h), the one thing that stays with the
// front end.
#include "printer/JobUser.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct TPrintRequest {
    int JobId = 0;
    QString Title;
    QString Options;  // "name=value ..." as the queue hands them over
    int InputFd = -1; // the document (PDF or PostScript), read to its end
};

struct TPrintResult {
    bool Printed = false;
    QString PdfPath; // where the PDF went
    int Pages = 0;
    // What the user must read: the reason a job failed (German), each
    // entry one or more lines.
    QStringList Errors;
};

class TPrintJob {
public:
    // Account: the user the process runs as by now (BecomeJobUser).
    explicit TPrintJob(TJobAccount Account) : FAccount(std::move(Account)) {}

    // Converts Request's document with the user's settings. Every failure is
    // told in the result, and in the log of the PDF folder once that is known.
    TPrintResult Run(const TPrintRequest& Request);

private:
    TJobAccount FAccount;
};
