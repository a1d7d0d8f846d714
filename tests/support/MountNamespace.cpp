/*
 * Runs the calling test a second time, as a child process in a mount namespace of its own, and
 * brings back its exit code and output. An environment variable tells the two sides apart: the
 * parent sets it for the child, and the child, on finding it, goes on with the test body.
 * MountNamespaceDir() and MountAt() serve that body.
 */
#include "support/MountNamespace.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <unistd.h>

namespace velmora::test {

namespace {

// Its presence marks the child, its value is the path of the scratch folder.
const char* const kDirVariable = "VELMORA_MOUNT_NAMESPACE_DIR";

QStringList unshareArguments() {
    return {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private")};
}

} // namespace

MountNamespaceRun RunInPrivateMountNamespace(const QString& TestFilter) {
    MountNamespaceRun run;
    // Has to come before everything else: the child enters here too and would otherwise start a
    // child of its own.
    if (qEnvironmentVariableIsSet(kDirVariable)) {
        run.state = MountNamespaceRun::Inside;
        return run;
    }
    if (::geteuid() != 0) {
        run.text = QStringLiteral("mounting needs the superuser; run as root to check this");
        return run;
    }
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty()) {
        run.text = QStringLiteral("unshare (util-linux) is not installed");
        return run;
    }
    // Being root is not enough in some containers, so a trial with the same arguments decides
    // between skipping and running.
    if (QProcess::execute(unshare, unshareArguments() << QStringLiteral("true")) != 0) {
        run.text = QStringLiteral("unshare cannot make a private mount namespace here");
        return run;
    }
    // Lives until this function returns, and so outlasts the wait for the child.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        run.text = QStringLiteral("no scratch folder for the mount namespace");
        return run;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kDirVariable), scratch.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The link names the running test program itself, whatever the working folder or the name it
    // was called by.
    child.start(unshare, unshareArguments()
                             << QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))
                             << QStringLiteral("--gtest_filter=") + TestFilter);
    child.waitForFinished(120000);
    run.state = MountNamespaceRun::Finished;
    // A crashed child has no exit code of its own and counts as -1.
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.text = QString::fromLocal8Bit(child.readAll());
    // A filter that matched nothing would pass without checking anything.
    if (!run.text.contains(QStringLiteral("[  PASSED  ] 1 test")) && run.exitCode == 0)
        run.exitCode = -2;
    return run;
}

QString MountNamespaceDir() {
    return qEnvironmentVariable(kDirVariable);
}

bool MountAt(const QString& Target, const QString& Source) {
    const QByteArray target = QFile::encodeName(Target);
    if (Source.isEmpty())
        return ::mount("velmora-test", target.constData(), "tmpfs", 0, "size=1m") == 0;
    // A bind mount ignores the file system type and the data, hence the null pointers.
    return ::mount(QFile::encodeName(Source).constData(), target.constData(), nullptr, MS_BIND,
                   nullptr) == 0;
}

} // namespace velmora::test
