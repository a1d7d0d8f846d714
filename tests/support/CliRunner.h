#pragma once
// Running velmora-cli and other programs from the command-line and package
// tests: both streams, the exit status, extra environment, standard input.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <QProcess>

#include <functional>
#include <ostream>

// Readable QString in GoogleTest messages (found by argument-dependent look-up).
inline void PrintTo(const QString& Text, std::ostream* Os) {
    *Os << '"' << Text.toStdString() << '"';
}

namespace velmora::test {

struct ProgramRun {
    int exitCode = -1; // -1: did not start or crashed
    QByteArray out;
    QByteArray err;
    QStringList outLines() const; // standard output split into lines
};

struct ProgramOptions {
    QString workDir; // empty: the test's current folder
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QByteArray input; // written to standard input, then closed
    int timeoutMs = 240000;
};

ProgramRun runProgram(const QString& program, const QStringList& args,
                      const ProgramOptions& options = {});

// The velmora-cli of this build.
QString cliProgram();

// A QCoreApplication for GoogleTest programs that use QProcess or timers.
void ensureCoreApplication();

// A program that keeps running while the test looks at what it does (a
// watch), and what it has written so far. Killed when it goes.
class RunningProgram {
public:
    RunningProgram(const QString& program, const QStringList& args,
                   const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Reads on until done holds; false after two minutes without, or once
    // the program ended without it.
    bool waitFor(const std::function<bool()>& done);
    void signal(int signal);
    bool running();
    // Sends signal and returns the exit status (-1: no normal end).
    int stop(int signal);
    // Waits for the end and returns the exit status (-1: no normal end).
    int waitForEnd();
    qint64 pid() const { return process_.processId(); }
    const QByteArray& out() const { return out_; }
    const QByteArray& err() const { return err_; }
    QString log() const;

private:
    void read();
    QProcess process_;
    QByteArray out_, err_;
};

} // namespace velmora::test
