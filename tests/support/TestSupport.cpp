#include "support/TestSupport.h"

#include "common/NativePath.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velmora::test {

QString dataDir() {
    return QStringLiteral(VELMORA_SOURCE_DIR "/tests/data");
}

QString binDir() {
    return QStringLiteral(VELMORA_BINARY_DIR "/bin");
}

QByteArray pathFingerprint(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return "missing";
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(name.constData(), target, sizeof target);
        return "link:" + QByteArray(target, n < 0 ? 0 : static_cast<qsizetype>(n));
    }
    if (S_ISFIFO(st.st_mode))
        return "fifo";
    if (S_ISDIR(st.st_mode))
        return "dir";
    if (!S_ISREG(st.st_mode))
        return "other";
    QFile f(path);
    return "file:" + (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?"));
}

QByteArray readFileBytes(const QString& path) {
    const int fd = ::open(EncodePath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray data;
    char buffer[1 << 16];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        data.append(buffer, got);
    ::close(fd);
    return data;
}

bool writeFileBytes(const QString& path, const QByteArray& data) {
    const int fd =
        ::open(EncodePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    return ::close(fd) == 0 && written;
}

bool processQueuedEvents(int timeoutMs) {
    QEventLoop loop;
    QTimer marker; // a timer proper: it fires after the zero-delay timers started before it
    marker.setSingleShot(true);
    marker.setTimerType(Qt::PreciseTimer);
    bool reached = false;
    QObject::connect(&marker, &QTimer::timeout, &loop, [&] {
        reached = true;
        loop.quit();
    });
    // Posted in turn behind what is queued already.
    QMetaObject::invokeMethod(
        &loop, [&] { marker.start(0); }, Qt::QueuedConnection);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit); // a stuck loop fails, never hangs
    loop.exec();
    return reached;
}

namespace {

// Milliseconds left before `deadline`, as poll() takes them.
int msLeft(const QDeadlineTimer& deadline) {
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

} // namespace

bool waitForProcessEnd(pid_t pid, int timeoutMs) {
    // A pid file descriptor turns readable when the process ends, child or not.
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return errno == ESRCH;
    const QDeadlineTimer deadline(timeoutMs);
    pollfd p{fd, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&p, 1, msLeft(deadline))) < 0 && errno == EINTR) {
    }
    ::close(fd);
    return ready > 0;
}

bool writeLineIfRead(const QString& path) {
    // Without a reader the open fails (ENXIO) rather than waits for one.
    const int fd = ::open(EncodePath(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, "go\n", 3) == 3;
    ::close(fd);
    return written;
}

LineFifo::LineFifo(const QString& path) : m_path(path) {
    const QByteArray name = EncodePath(path);
    if (::mkfifo(name.constData(), 0600) != 0)
        return;
    m_fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A writer of our own keeps the pipe from ending between the writers'
    // lines, so that a read waits for data and never sees an end of file.
    if (m_fd >= 0)
        m_keepOpen = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
}

LineFifo::~LineFifo() {
    for (int fd : {m_fd, m_keepOpen})
        if (fd >= 0)
            ::close(fd);
    ::unlink(EncodePath(m_path).constData());
}

QList<QByteArray> LineFifo::waitForLines(int count, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (isValid() && m_lines.size() < count) {
        char buffer[4096];
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got > 0) {
            m_pending.append(buffer, got);
            for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0;) {
                m_lines << m_pending.left(end);
                m_pending.remove(0, end + 1);
            }
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0 || errno != EAGAIN || deadline.hasExpired())
            break;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, msLeft(deadline)) < 0 && errno != EINTR)
            break;
    }
    return m_lines;
}

} // namespace velmora::test
