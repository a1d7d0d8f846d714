#pragma once
// Small helpers shared by the test programs.
#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/types.h>

namespace velmora::test {

// Folder that holds the checked-in fixtures.
QString dataDir();
// Folder of the built programs (velmora, velmora-cli and the catalogues beside them).
QString binDir();

// What lies at a path, without following a link: its kind, a link's target
// text, a file's bytes ("missing", "fifo", "dir", "link:<target>",
// "file:<bytes>", "other"). Equal before and after means nothing was written over.
QByteArray pathFingerprint(const QString& path);

// A file's bytes (empty when it cannot be read), and a file written afresh
// (mode 0644 less the umask). Paths as DecodePath gives them, so that a name
// that is not UTF-8 names its own file.
QByteArray readFileBytes(const QString& path);
bool writeFileBytes(const QString& path, const QByteArray& data);

// Runs the event loop until everything queued before the call has run: the
// posted events and queued calls, and then the zero-delay timers started
// before it. A test that shows that something did not happen calls it after
// the action, so that a deferred reaction would have come by then. False
// only when the loop did not get there in `timeoutMs`.
bool processQueuedEvents(int timeoutMs = 30000);

// Waits until the process has ended (a zombie counts as ended), without
// reaping it; true when it did in `timeoutMs`, or was gone already.
bool waitForProcessEnd(pid_t pid, int timeoutMs = 30000);

// Writes a line to the named pipe at `path` if a reader holds it open,
// without waiting; true when it did. A stand-in that reads a line from it
// ("head -n 1 gate") is held until the test lets it go.
bool writeLineIfRead(const QString& path);

// A named pipe that stand-in programs write lines to ("echo $$ >> fifo"),
// so that a test waits for a line rather than polling a file. Made at `path`
// and opened for reading at once, so that writers never block on it.
class LineFifo {
public:
    explicit LineFifo(const QString& path);
    ~LineFifo();
    LineFifo(const LineFifo&) = delete;
    LineFifo& operator=(const LineFifo&) = delete;

    bool isValid() const { return m_fd >= 0 && m_keepOpen >= 0; }
    QString path() const { return m_path; }
    // Blocks until `count` lines have come in all (or `timeoutMs` passed)
    // and returns all lines so far, without their line ends.
    QList<QByteArray> waitForLines(int count, int timeoutMs = 30000);

private:
    QString m_path;
    int m_fd = -1;
    int m_keepOpen = -1;
    QByteArray m_pending;
    QList<QByteArray> m_lines;
};

} // namespace velmora::test
