#include "conversion/GsProcess.h"

#include <QCoreApplication>
#include <QProcess>

#include <string.h>

namespace {

// QProcess reports "<call>: <system text>"; the system's text is the reason
// shown to the user, without trailing blanks, line breaks or full stops.
QString systemReason(const QProcess& Process) {
    QString Reason = Process.errorString();
    const qsizetype Colon = Reason.indexOf(QStringLiteral(": "));
    if (Colon >= 0)
        Reason = Reason.mid(Colon + 2);
    while (!Reason.isEmpty() && (Reason.back().isSpace() || Reason.back() == u'.'))
        Reason.chop(1);
    return Reason;
}

void drain(QProcess& Process, TGsProcessResult& Result) {
    // Taking the buffer whole avoids a copy for the first (often only) chunk.
    auto Take = [](QByteArray& Into, QByteArray&& Chunk) {
        if (Chunk.isEmpty())
            return;
        if (Into.isEmpty())
            Into = std::move(Chunk);
        else
            Into.append(Chunk);
    };
    Take(Result.StdOut, Process.readAllStandardOutput());
    Take(Result.StdErr, Process.readAllStandardError());
}

} // namespace

TGsProcessResult TGsProcess::Run(const QString& Program, const QStringList& Args,
                                 const QString& WorkDir) {
    TGsProcessResult Result;
    QProcess Process;
    Process.setProgram(Program);
    Process.setArguments(Args);
    Process.setWorkingDirectory(WorkDir);
    Process.setStandardInputFile(QProcess::nullDevice());
    Process.setProcessChannelMode(QProcess::SeparateChannels);
    Process.start(QIODevice::ReadOnly);
    if (!Process.waitForStarted(-1)) {
        Result.StartError = systemReason(Process);
        return Result;
    }
    Result.Started = true;

    // Short blocking slices rather than a nested QEventLoop: a loop would
    // return early once the application has been asked to quit, while
    // waitForFinished keeps both pipes drained and processEvents keeps the
    // window's timers and input alive.
    while (Process.state() != QProcess::NotRunning) {
        if (Process.waitForFinished(WaitSliceMs))
            break;
        drain(Process, Result);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    drain(Process, Result);
    Result.Crashed = Process.exitStatus() == QProcess::CrashExit;
    // On Unix QProcess keeps the signal number as exit code after a crash.
    Result.ExitCode = Process.exitCode();
    return Result;
}

QString DescribeAbnormalEnd(const TGsProcessResult& Result) {
    if (Result.Crashed) {
        const char* Name = strsignal(Result.ExitCode);
        return QStringLiteral("Ghostscript wurde durch das Signal %1 (%2) beendet.")
            .arg(Result.ExitCode)
            .arg(Name ? QString::fromLocal8Bit(Name) : QStringLiteral("?"));
    }
    return QStringLiteral("Ghostscript endete mit dem Exit-Status %1.").arg(Result.ExitCode);
}
