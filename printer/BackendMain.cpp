// The backend of the Velmora print queue. cupsd runs it for each job as
//   velmora JOB-ID USER TITLE COPIES OPTIONS [FILE]
// with the job's PDF in FILE or on standard input; without arguments it
// tells cupsd which device it offers. It converts the job as its user (see
// JobUser.h) into that user's PDF folder and tells cupsd what became of it:
// "INFO:" and "ERROR:" lines on standard error, which the job's messages
// show, and exit status 5 for a job that failed, which cancels that job
// alone. No failure stops the queue (4) or has the job retried (1), as a
// retry would fail alike and hold up every job behind it.
//
// Copies: the PDF is the document; COPIES is not repeated in it.
#include "common/CoreDumps.h"
#include "common/NativePath.h"
#include "conversion/GsProcess.h"
#include "printer/JobUser.h"
#include "printer/PrintJob.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <exception>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The exit statuses of a CUPS backend that this one uses.
enum : int { cbOk = 0, cbFailed = 1, cbCancelJob = 5 };

// One line of cupsd's per line of Text; titles and Ghostscript's output are
// anyone's text, so other control characters are shown by their code.
void tell(const char* Level, const QString& Text) {
    for (const QString& Line : Text.split(u'\n', Qt::SkipEmptyParts)) {
        const QByteArray Bytes = QByteArray(Level) + ": " + ShowableText(Line).toUtf8() + '\n';
        std::fwrite(Bytes.constData(), 1, size_t(Bytes.size()), stderr);
    }
    std::fflush(stderr);
}

int cancelJob(const QStringList& Why) {
    for (const QString& Text : Why)
        tell("ERROR", Text);
    return cbCancelJob;
}

int cancelJob(const QString& Why) {
    return cancelJob(QStringList{Why});
}

// cupsd stops a cancelled job's backend with SIGTERM: Ghostscript is
// stopped with it, and the conversion takes its temporary files along,
// instead of running on without anyone to wait for it.
void stopOnTerm() {
    struct sigaction Action {};
    Action.sa_handler = [](int) { TGsProcess::RequestCancel(); };
    sigemptyset(&Action.sa_mask);
    ::sigaction(SIGTERM, &Action, nullptr);
}

int jobIdOf(const char* Text) {
    bool Ok = false;
    const int Id = QByteArray(Text).toInt(&Ok);
    return Ok && Id > 0 ? Id : 0;
}

int runJob(int argc, char* argv[]) {
    // The document is opened while the process may still read cupsd's
    // spool: once it is the user's, it could not.
    const int InputFd = argc == 7 ? ::open(argv[6], O_RDONLY | O_NOCTTY | O_CLOEXEC) : STDIN_FILENO;
    if (InputFd < 0)
        return cancelJob(QStringLiteral("Der Druckauftrag ist nicht lesbar."));

    TJobAccount Account;
    QString Error;
    if (!ResolveJobAccount(QByteArray(argv[2]), SystemUidRange(), Account, Error) ||
        !BecomeJobUser(Account, Error))
        return cancelJob(Error);
    // The switch of user made the process dumpable again.
    DisableCoreDumps();

    // Only now, in the user's process and environment, does Qt start.
    int QtArgc = 1;
    QCoreApplication App(QtArgc, argv);
    stopOnTerm();
    TPrintRequest Request;
    Request.JobId = jobIdOf(argv[1]);
    Request.Title = QString::fromUtf8(argv[3]);
    Request.Options = QString::fromUtf8(argv[5]);
    Request.InputFd = InputFd;
    tell("INFO", QStringLiteral("PDF-Datei wird erstellt …"));
    const TPrintResult Result = TPrintJob(std::move(Account)).Run(Request);
    if (!Result.Printed)
        return cancelJob(Result.Errors);
    tell(
        "INFO",
        QStringLiteral("PDF-Datei erstellt: %1 (%2 Seiten)").arg(Result.PdfPath).arg(Result.Pages));
    return cbOk;
}

} // namespace

int main(int argc, char* argv[]) {
    DisableCoreDumps();
    if (argc == 1) {
        std::fputs("direct velmora:/ \"Velmora\" \"Velmora PDF\"\n", stdout);
        return cbOk;
    }
    if (argc != 6 && argc != 7) {
        std::fputs("Usage: velmora JOB-ID USER TITLE COPIES OPTIONS [FILE]\n", stderr);
        return cbFailed;
    }
    try {
        return runJob(argc, argv);
    } catch (const std::exception& E) {
        return cancelJob(
            QStringLiteral("Interner Fehler: %1").arg(QString::fromLocal8Bit(E.what())));
    } catch (...) {
        return cancelJob(QStringLiteral("Interner Fehler."));
    }
}
