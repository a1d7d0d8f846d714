#include "support/CliRunner.h"

#include <QCoreApplication>
#include <QProcess>

namespace velmora::test {

QStringList ProgramRun::outLines() const {
    QStringList Lines = QString::fromUtf8(out).split(u'\n');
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
    process.closeWriteChannel();
    if (!process.waitForFinished(options.timeoutMs)) {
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

QString cliProgram() { return QStringLiteral(VELMORA_BINARY_DIR "/bin/velmora-cli"); }

void ensureCoreApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

} // namespace velmora::test
