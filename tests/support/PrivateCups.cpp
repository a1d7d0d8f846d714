/*
 * Starts a cupsd through a script, drives it with the CUPS command-line programs and reads the
 * results from their text output. The constructor keeps the socket the script prints;
 * clientEnvironment puts it into CUPS_SERVER and ipp builds its URI from it, so the client calls
 * need a successful start. A test adds a queue, submits a job and hands the id to waitForJob,
 * which asks for the job's state through ipp until it is final.
 */
#include "support/PrivateCups.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::test {
namespace {

const QString kScript = QStringLiteral(VELMORA_SOURCE_DIR "/tests/support/private-cupsd");

// The slashes are encoded too, so that the socket's path can stand as the host of a URI:
// "/tmp/c/sock" becomes "%2Ftmp%2Fc%2Fsock".
QString uriPart(const QString& socket) {
    return QString::fromLatin1(QUrl::toPercentEncoding(socket));
}

} // namespace

QString cupsSkipReason() {
    if (!QFileInfo(QStringLiteral("/usr/sbin/cupsd")).isExecutable())
        return QStringLiteral("cupsd is not installed (Debian package cups-daemon)");
    for (const char* program : {"lp", "lpadmin", "lpstat"})
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
            return QStringLiteral("%1 is not installed (Debian package cups-client)")
                .arg(QLatin1String(program));
    if (QStandardPaths::findExecutable(QStringLiteral("ipptool")).isEmpty())
        return QStringLiteral("ipptool is not installed (Debian package cups-ipp-utils)");
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/cups/filter/pdftopdf")))
        return QStringLiteral("the CUPS filters are not installed (Debian package cups-filters)");
    return {};
}

ProgramRun runProgram(const QStringList& prefix, const QString& program, const QStringList& args,
                      const QProcessEnvironment& env, const QByteArray& input) {
    QStringList all = prefix;
    all << program << args;
    QProcess process;
    process.setProcessEnvironment(env);
    // Without a prefix the program itself is first in the list. start() takes the arguments by
    // reference, so it sees the list after takeFirst() has shortened it.
    process.start(all.takeFirst(), all);
    ProgramRun run;
    if (!process.waitForStarted(30000))
        return run;
    if (!input.isEmpty())
        process.write(input);
    // The program sees the end of its input once `input` is written; one that reads to the end
    // would otherwise wait on.
    process.closeWriteChannel();
    process.waitForFinished(300000);
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    // A crash leaves exitCode at -1, so callers need only compare it with 0.
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}

PrivateCups::PrivateCups(const QString& folder, const QStringList& backends,
                         const QStringList& prefix)
    : m_folder(folder), m_prefix(prefix) {
    QDir().mkpath(folder);
    // On success the script's standard output is the socket, and a non-empty m_socket is what
    // started() goes by. On failure it stays empty and the script's error output is kept.
    const ProgramRun run =
        runProgram(prefix, kScript, QStringList{QStringLiteral("start"), folder} + backends,
                   QProcessEnvironment::systemEnvironment());
    if (run.exitCode == 0)
        m_socket = QString::fromLocal8Bit(run.out).trimmed();
    else
        m_startError = QString::fromLocal8Bit(run.err);
    // The umask limits the mode mkpath gives, so chmod sets it afterwards: any user may create
    // files here, and the sticky bit keeps users from removing each other's.
    const QString clientTmp = folder + QStringLiteral("/client-tmp");
    QDir().mkpath(clientTmp);
    ::chmod(QFile::encodeName(clientTmp).constData(), 01777);
}

PrivateCups::~PrivateCups() {
    if (started())
        runProgram(m_prefix, kScript, {QStringLiteral("stop"), m_folder},
                   QProcessEnvironment::systemEnvironment());
}

QProcessEnvironment PrivateCups::clientEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), m_socket);
    // The clients run as other users too, and write temporary files.
    env.insert(QStringLiteral("TMPDIR"), m_folder + QStringLiteral("/client-tmp"));
    return env;
}

// The place of -E matters to lpadmin: after -p it enables the queue and lets it accept jobs,
// before -p it would ask for encryption.
QString PrivateCups::addQueue(const QString& name, const QString& uri, const QString& ppd) {
    const ProgramRun run =
        runProgram(m_prefix, QStringLiteral("lpadmin"),
                   {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"), uri,
                    QStringLiteral("-P"), ppd, QStringLiteral("-o"),
                    QStringLiteral("printer-op-policy=velmora")},
                   clientEnvironment());
    return run.exitCode == 0 ? QString() : QString::fromLocal8Bit(run.err + run.out);
}

int PrivateCups::submit(const QStringList& prefix, const QStringList& lpArgs,
                        QByteArray* lpOutput) {
    // The prefix is the caller's, not m_prefix, so a job can come from another user than the one
    // cupsd was started as.
    const ProgramRun run = runProgram(prefix, QStringLiteral("lp"), lpArgs, clientEnvironment());
    if (lpOutput)
        *lpOutput = run.out + run.err;
    // The greedy \S+ leaves only the digits after the last hyphen: "request id is office-2-17"
    // gives 17, though the queue's name has a hyphen and a digit itself.
    const QRegularExpressionMatch id =
        QRegularExpression(QStringLiteral("request id is \\S+-(\\d+)"))
            .match(QString::fromLocal8Bit(run.out));
    return run.exitCode == 0 && id.hasMatch() ? id.captured(1).toInt() : -1;
}

QString PrivateCups::ipp(const QString& resource, const QString& test, const QString& name) {
    // Both values go into one arg() call, which fills the places in a single pass. With two
    // chained calls the "%2F" of the encoded socket would be taken for the place %2.
    const QString uri = QStringLiteral("ipp://%1%2").arg(uriPart(m_socket), resource);
    const ProgramRun run = runProgram({}, QStringLiteral("ipptool"),
                                      {QStringLiteral("-tv"), uri, test}, clientEnvironment());
    // Matches one line of the form "job-state (enum) = completed" and captures "completed"; the
    // multi-line option lets ^ and $ match at each line.
    const QRegularExpression line(
        QStringLiteral("^\\s*%1 \\([^)]*\\) = (.*)$").arg(QRegularExpression::escape(name)),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(run.out));
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

QString PrivateCups::jobAttribute(int id, const QString& name) {
    return ipp(QStringLiteral("/jobs/%1").arg(id), QStringLiteral("get-job-attributes.test"), name);
}

QString PrivateCups::queueAttribute(const QString& queue, const QString& name) {
    return ipp(QStringLiteral("/printers/") + queue, QStringLiteral("get-printer-attributes.test"),
               name);
}

// The -1 of a failed submit may be passed in as it is: it gives "no job" at once.
QString PrivateCups::waitForJob(int id, int timeoutMs) {
    // cupsd writes a line to its log whenever a job moves on; each change of
    // the log folder is a moment to ask again. The poll's time-out only
    // bounds the wait for a change that a busy log may fold into another.
    if (id <= 0)
        return QStringLiteral("no job");
    // The watch is set before the first question, so a change between an answer and the poll is
    // kept and wakes the poll. Non-blocking reads let the loop below stop when the events are used
    // up.
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch >= 0)
        ::inotify_add_watch(watch, QFile::encodeName(m_folder + QStringLiteral("/log")).constData(),
                            IN_MODIFY | IN_CREATE);
    const QDeadlineTimer deadline(timeoutMs);
    QString state;
    for (;;) {
        state = jobAttribute(id, QStringLiteral("job-state"));
        if (state == QLatin1String("completed") || state == QLatin1String("canceled") ||
            state == QLatin1String("aborted"))
            break;
        // Checked after the question, so a job that has already ended is reported even with a
        // time-out of 0.
        if (deadline.hasExpired()) {
            state = QStringLiteral("timeout");
            break;
        }
        // poll ignores a negative descriptor, so without inotify this is a plain pause of at most
        // 500 ms, or less when the deadline is nearer.
        pollfd fd{watch, POLLIN, 0};
        ::poll(&fd, 1, int(qMin<qint64>(deadline.remainingTime(), 500)));
        char buffer[4096];
        // Events left unread would make the next poll return at once.
        while (watch >= 0 && ::read(watch, buffer, sizeof buffer) > 0) {
        }
    }
    if (watch >= 0)
        ::close(watch);
    return state;
}

QByteArray PrivateCups::errorLog() const {
    QFile log(m_folder + QStringLiteral("/log/error_log"));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

} // namespace velmora::test
