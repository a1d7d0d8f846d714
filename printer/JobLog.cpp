#include "printer/JobLog.h"

#include "common/NativePath.h"
#include "common/SystemCalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A line break of a title or a message would start a line of its own; other
// control characters are shown by their code (ShowableText), so that no
// escape sequence reaches a terminal that shows the log.
QString oneLine(const QString& Text) {
    QString Line = Text;
    for (QChar& C : Line)
        if (C == u'\r' || C == u'\n' || C == u'\t')
            C = u' ';
    return ShowableText(Line).simplified();
}

int openLog(int FolderFd) {
    return ::openat(FolderFd, JobLogName,
                    O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
}

} // namespace

QString TJobLog::Line(const QDateTime& When, int JobId, const QString& Title, const QString& What) {
    return QStringLiteral("%1 Auftrag %2 \u201e%3\u201c: %4")
        .arg(When.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .arg(JobId)
        .arg(oneLine(Title), oneLine(What));
}

bool TJobLog::Append(int FolderFd, const QString& Line) {
    int Fd = openLog(FolderFd);
    struct stat St {};
    if (Fd >= 0 && (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode))) {
        CloseFd(Fd);
        return false;
    }
    if (Fd >= 0 && St.st_size >= MaxBytes) {
        CloseFd(Fd);
        if (::renameat(FolderFd, JobLogName, FolderFd, JobLogOldName) != 0)
            return false;
        Fd = openLog(FolderFd);
    }
    if (Fd < 0)
        return false;
    const QByteArray Bytes = Line.toUtf8() + '\n';
    const bool Written = WriteAll(Fd, Bytes.constData(), Bytes.size());
    CloseFd(Fd);
    return Written;
}
