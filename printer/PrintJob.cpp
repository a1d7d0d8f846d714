#include "printer/PrintJob.h"

#include "common/NativePath.h"
#include "common/SystemCalls.h"
#include "conversion/PrivateFolder.h"
#include "conversion/RunPool.h"
#include "printer/JobLog.h"
#include "printer/JobOptions.h"
#include "printer/PdfFolder.h"
#include "printer/PdfName.h"
#include "printer/PrintSettings.h"

#include <QDateTime>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The document's copy in the job's private folder: the conversion takes a
// file, and a pipe from the last filter is none. The PDF's name there is
// derived from it ("job.pdf"); its real name comes from the title later.
constexpr char kInputName[] = "job.ps";
constexpr char kOutputName[] = "job.pdf";

// Copies all of From into the new file Name of Folder. 0, or the errno value.
int copyInput(int From, int Folder, qint64& Bytes) {
    int To =
        ::openat(Folder, kInputName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (To < 0)
        return errno;
    char Buffer[65536];
    Bytes = 0;
    for (;;) {
        const ssize_t Got = ::read(From, Buffer, sizeof Buffer);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0 || (Got > 0 && !WriteAll(To, Buffer, Got))) {
            const int Errno = errno;
            CloseFd(To);
            return Errno;
        }
        if (Got == 0)
            break;
        Bytes += Got;
    }
    const int Status = ::close(To) == 0 ? 0 : errno;
    return Status;
}

class TOneFile : public TRunObserver {
public:
    void FileDone(std::size_t, TFileResult&& Done) override { Result = std::move(Done); }
    std::optional<TFileResult> Result;
};

// The texts of a failed conversion for the user: its messages, and what
// Ghostscript had to say, with the job's title where they name the copy.
QStringList failureTexts(const TFileResult& Result, const QString& Title) {
    QStringList Texts = Result.Texts.isEmpty() ? Result.Errors : Result.Texts;
    if (Texts.isEmpty())
        Texts << QStringLiteral("Die Umwandlung in PDF ist fehlgeschlagen.");
    const QString Copy = ShowablePath(Result.Source);
    const QString Output = ShowablePath(Result.Target);
    for (QString& Text : Texts)
        Text.replace(Copy, Title)
            .replace(Output, Title)
            .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(u'\r', u'\n');
    return Texts;
}

// The document as a file in the job's private folder WorkFd; false with
// Error set when it cannot be read or holds nothing.
bool copyDocument(int InputFd, int WorkFd, QString& Error) {
    qint64 Bytes = 0;
    if (const int Status = copyInput(InputFd, WorkFd, Bytes); Status != 0) {
        Error =
            QStringLiteral("Der Druckauftrag ist nicht lesbar: %1").arg(SystemErrorText(Status));
        return false;
    }
    // What the queue's filters make of a document they cannot read.
    if (Bytes == 0) {
        Error = QStringLiteral("Der Druckauftrag enthält keine Daten: CUPS konnte das Dokument "
                               "nicht aufbereiten (etwa fehlerhaftes PostScript).");
        return false;
    }
    return true;
}

// Converts the copy in Run.DestDir into "job.pdf" beside it: one file, one
// Ghostscript, checked and protected as every PDF of the run core.
bool convertCopy(const TRunSettings& Run, const QString& Title, int& Pages, QStringList& Why) {
    TOneFile Observer;
    {
        TRunPool Pool(Run, 1);
        Pool.Convert({Run.DestDir + u'/' + QLatin1String(kInputName)}, Observer);
    }
    if (!Observer.Result) {
        Why << QStringLiteral("Die Umwandlung in PDF hat nicht begonnen.");
        return false;
    }
    if (!Observer.Result->Converted()) {
        Why << failureTexts(*Observer.Result, Title);
        return false;
    }
    Pages = Observer.Result->Pages;
    return true;
}

} // namespace

TPrintResult TPrintJob::Run(const TPrintRequest& Request) {
    TPrintResult R;
    const auto fail = [&R](const QString& Why) {
        R.Errors << Why;
        return R;
    };
    TJobChoices Choices;
    QString ChoicesError;
    const bool ChoicesRead =
        JobChoicesFrom(ParseJobOptions(Request.Options), Choices, ChoicesError);
    TPrintSettings Settings;
    QString SettingsError;
    const bool SettingsRead = ReadPrintSettings(PrintSettingsFile(FAccount.Home), FAccount.Home,
                                                Choices, Settings, SettingsError);
    // Settings that cannot be read name no folder; those that name one but
    // refuse the job are told in its log too.
    if (Settings.PdfDir.isEmpty())
        return fail(SettingsError);
    QString Error;
    TPdfFolder Folder;
    if (!Folder.Open(Settings.PdfDir, FAccount.Uid, Error))
        return fail(SettingsRead ? Error : SettingsError);
    const auto logged = [&](const QString& What) {
        TJobLog::Append(Folder.Fd(), TJobLog::Line(QDateTime::currentDateTime(), Request.JobId,
                                                   Request.Title, What));
    };
    const auto failLogged = [&](const QStringList& Why) {
        R.Errors << Why;
        logged(QStringLiteral("nicht gedruckt: ") + Why.join(u' '));
        return R;
    };
    if (!ChoicesRead)
        return failLogged({ChoicesError});
    if (!SettingsRead)
        return failLogged({SettingsError});

    TPrivateFolder::RemoveStale(Folder.Fd());
    TPrivateFolder Work;
    if (const int Status = Work.Create(Folder.Fd()); Status != 0)
        return failLogged({QStringLiteral("Im PDF-Ordner %1 kann nicht gearbeitet werden: %2")
                               .arg(ShowablePath(Folder.Path()), SystemErrorText(Status))});
    if (!copyDocument(Request.InputFd, Work.Fd(), Error))
        return failLogged({Error});
    Settings.Run.DestDir = Folder.Path() + u'/' + DecodePath(Work.Name());
    QStringList Why;
    if (!convertCopy(Settings.Run, Request.Title, R.Pages, Why))
        return failLogged(Why);

    QByteArray Placed;
    if (!Folder.Place(Work.Fd(), kOutputName, PdfBaseName(Request.Title), Request.JobId, Placed,
                      Error))
        return failLogged({Error});
    R.Printed = true;
    R.PdfPath = Folder.Path() + u'/' + DecodePath(Placed);
    logged(QStringLiteral("%1 erstellt (%2 Seiten)")
               .arg(ShowablePath(DecodePath(Placed)))
               .arg(R.Pages));
    return R;
}
