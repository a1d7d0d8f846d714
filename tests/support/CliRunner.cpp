/*
 * Runs programs through QProcess, blocking the caller without needing a running event loop.
 * runProgram covers a whole run in one call and hands over both streams and the exit code.
 * RunningProgram keeps its process open between calls: read() moves new output into out_ and err_,
 * which log() and a condition given to waitFor can look at.
 */
#include "support/CliRunner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <signal.h>

namespace velmora::test {

QStringList ProgramRun::outLines() const {
    QStringList Lines = QString::fromUtf8(out).split(u'\n');
    // Output "a\nb\n" splits into "a", "b" and "", so the last piece goes; only one does, and a
    // blank line before it stays.
    if (!Lines.isEmpty() && Lines.back().isEmpty())
        Lines.removeLast();
    return Lines;
}

ProgramRun runProgram(const QString& program, const QStringList& args,
                      const ProgramOptions& options) {
    ProgramRun run;
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    process.setProcessEnvironment(options.env);
    if (!options.workDir.isEmpty())
        process.setWorkingDirectory(options.workDir);
    process.start();
    if (!process.waitForStarted(-1))
        return run;
    if (!options.input.isEmpty())
        process.write(options.input);
    // Sends end of input, without which a program that reads standard input to its end would wait
    // until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(options.timeoutMs)) {
        // A run over its time returns exitCode -1 and empty streams, as output is collected only
        // further down.
        process.kill();
        process.waitForFinished(-1);
        return run;
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}

QString cliProgram() {
    return QStringLiteral(VELMORA_BINARY_DIR "/bin/velmora-cli");
}

void ensureCoreApplication() {
    if (QCoreApplication::instance())
        return;
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

RunningProgram::RunningProgram(const QString& program, const QStringList& args,
                               const QProcessEnvironment& env) {
    process_.setProcessEnvironment(env);
    process_.start(program, args);
    process_.waitForStarted();
}

RunningProgram::~RunningProgram() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished();
    }
}

bool RunningProgram::waitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The last read and second check count output that came just before the end.
        if (timer.elapsed() > 120000 || process_.state() == QProcess::NotRunning)
            return read(), done();
        // Waits in short slices, so a condition that does not depend on output is checked again
        // too.
        process_.waitForReadyRead(100);
        read();
    }
    return true;
}

void RunningProgram::signal(int signal) {
    ::kill(pid_t(process_.processId()), signal);
}

bool RunningProgram::running() {
    return !process_.waitForFinished(0);
}

int RunningProgram::stop(int signal) {
    this->signal(signal);
    return waitForEnd();
}

int RunningProgram::waitForEnd() {
    if (!process_.waitForFinished(60000))
        return -1;
    read();
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

QString RunningProgram::log() const {
    return QString::fromUtf8("stdout:\n" + out_ + "stderr:\n" + err_);
}

void RunningProgram::read() {
    out_ += process_.readAllStandardOutput();
    err_ += process_.readAllStandardError();
}

} // namespace velmora::test
