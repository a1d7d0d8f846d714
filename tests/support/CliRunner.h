#pragma once
// Running velmora-cli and other programs from the command-line and package
// tests: both streams, the exit status, extra environment, standard input.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable QString in GoogleTest messages (found by argument-dependent look-up).
inline void PrintTo(const QString& Text, std::ostream* Os) { *Os << '"' << Text.toStdString() << '"'; }

namespace velmora::test {

struct ProgramRun {
    int exitCode = -1; // -1: did not start or crashed
    QByteArray out;
    QByteArray err;
    QStringList outLines() const; // standard output split into lines
};

struct ProgramOptions {
    QString workDir;                          // empty: the test's current folder
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QByteArray input;                         // written to standard input, then closed
    int timeoutMs = 240000;
};

ProgramRun runProgram(const QString& program, const QStringList& args,
                      const ProgramOptions& options = {});

// The velmora-cli of this build.
QString cliProgram();

// A QCoreApplication for GoogleTest programs that use QProcess or timers.
void ensureCoreApplication();

} // namespace velmora::test
