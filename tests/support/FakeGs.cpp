#include "support/FakeGs.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace velmora::test {

FakeGsDir::FakeGsDir(const QString& script) {
    QDir(m_dir.path()).mkpath(QStringLiteral("bin"));
    QDir(m_dir.path()).mkpath(QStringLiteral("lib"));
    QFile gs(m_dir.filePath(QStringLiteral("bin/gs")));
    if (gs.open(QIODevice::WriteOnly)) {
        gs.write("#!/bin/sh\n");
        gs.write(script.toUtf8());
        gs.write("\n");
        gs.close();
        gs.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                          QFileDevice::ExeOwner);
    }
}

bool makeSamplePostScript(const QString& path) {
    QProcess groff;
    groff.setStandardOutputFile(path);
    groff.start(QStringLiteral("groff"),
                {QStringLiteral("-ms"), QStringLiteral("-Tps"),
                 dataDir() + QStringLiteral("/conversion/sample.roff")});
    return groff.waitForFinished(60000) && groff.exitStatus() == QProcess::NormalExit &&
           groff.exitCode() == 0 && QFileInfo(path).size() > 0;
}

QByteArray runTool(const QString& program, const QStringList& args, int* exitCode) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(program, args);
    const bool ran = tool.waitForFinished(120000) && tool.exitStatus() == QProcess::NormalExit;
    if (exitCode)
        *exitCode = ran ? tool.exitCode() : -1;
    return ran ? tool.readAllStandardOutput() : QByteArray();
}

} // namespace velmora::test
