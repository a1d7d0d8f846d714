#pragma once
// A cupsd of a test's own (tests/support/private-cupsd) and the CUPS client
// programs pointed at it: queues, jobs, and the state each job ended in.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace velmora::test {

// Why a test of a print queue cannot run here (no cupsd, no client programs,
// no ipptool); empty when it can.
QString cupsSkipReason();

// What a program run gave back.
struct ProgramRun {
    int exitCode = -1; // -1: did not start or crashed
    QByteArray out;
    QByteArray err;
};

// Runs prefix + program + args (prefix: asUser(...) or nothing) with env.
ProgramRun runProgram(const QStringList& prefix, const QString& program, const QStringList& args,
                      const QProcessEnvironment& env, const QByteArray& input = {});

class PrivateCups {
public:
    // Starts cupsd below folder, with each backend ("NAME=PROGRAM"), run by
    // prefix (asUser(...) for a cupsd of that user; nothing: this process's).
    PrivateCups(const QString& folder, const QStringList& backends, const QStringList& prefix = {});
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    bool started() const { return !m_socket.isEmpty(); }
    const QString& startError() const { return m_startError; }
    // The environment of a client of this cupsd (CUPS_SERVER).
    QProcessEnvironment clientEnvironment() const;

    // Adds and enables the queue name for uri with ppd and the operation
    // policy "velmora"; empty, or what lpadmin said.
    QString addQueue(const QString& name, const QString& uri, const QString& ppd);
    // Submits a job with lp as prefix's user; its id, or -1 (lpOutput: what lp said).
    int submit(const QStringList& prefix, const QStringList& lpArgs,
               QByteArray* lpOutput = nullptr);
    // Waits until the job has ended and gives its state ("completed",
    // "canceled", "aborted"); "timeout" when it has not ended within timeoutMs.
    QString waitForJob(int id, int timeoutMs = 120000);
    // An attribute of the job or the queue as ipptool shows it ("" when none).
    QString jobAttribute(int id, const QString& name);
    QString queueAttribute(const QString& queue, const QString& name);
    // cupsd's error log.
    QByteArray errorLog() const;

private:
    QString ipp(const QString& resource, const QString& test, const QString& name);

    QString m_folder;
    QStringList m_prefix;
    QString m_socket;
    QString m_startError;
};

} // namespace velmora::test
