#include "printer/PdfFolder.h"

#include "common/NativePath.h"
#include "common/SystemCalls.h"
#include "printer/PdfName.h"

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

TPdfFolder::~TPdfFolder() {
    CloseFd(FFd);
}

bool TPdfFolder::Open(const QString& Path, uid_t Owner, QString& Error) {
    FPath = Path;
    const QByteArray Native = EncodePath(Path);
    const QString Shown = ShowablePath(Path);
    if (::mkdir(Native.constData(), 0700) != 0 && errno != EEXIST) {
        Error = QStringLiteral("Der PDF-Ordner %1 kann nicht angelegt werden: %2")
                    .arg(Shown, SystemErrorText(errno));
        return false;
    }
    FFd = ::open(Native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat St {};
    if (FFd < 0 || ::fstat(FFd, &St) != 0) {
        Error = QStringLiteral("Der PDF-Ordner %1 kann nicht geöffnet werden: %2")
                    .arg(Shown, SystemErrorText(errno));
        CloseFd(FFd);
        return false;
    }
    // Checked on the folder that was opened, not on its name: whatever the
    // name leads to by now, the PDFs go into this folder.
    if (St.st_uid != Owner) {
        Error = QStringLiteral("Der PDF-Ordner %1 gehört nicht Ihnen (ein Link zum Ordner eines "
                               "anderen Benutzers?); der Auftrag wird nicht gedruckt.")
                    .arg(Shown);
        CloseFd(FFd);
        return false;
    }
    return true;
}

bool TPdfFolder::Place(int FromFd, const char* FromName, const QString& Base, int JobId,
                       QByteArray& Placed, QString& Error) {
    for (int Attempt = 0; Attempt < MaxAttempts; ++Attempt) {
        const QByteArray Name = PdfFileName(Base, JobId, Attempt);
        // RENAME_NOREPLACE: a file that appears under the name at the last
        // moment stays as it is, and the next name is tried.
        if (::renameat2(FromFd, FromName, FFd, Name.constData(), RENAME_NOREPLACE) == 0) {
            Placed = Name;
            return true;
        }
        if (errno != EEXIST) {
            Error = QStringLiteral("Die PDF-Datei kann nicht in den Ordner %1 gelegt werden: %2")
                        .arg(ShowablePath(FPath), SystemErrorText(errno));
            return false;
        }
    }
    Error = QStringLiteral("Im Ordner %1 gibt es schon PDF-Dateien mit allen %2 Namen, die der "
                           "Auftrag bekommen kann.")
                .arg(ShowablePath(FPath))
                .arg(MaxAttempts);
    return false;
}
