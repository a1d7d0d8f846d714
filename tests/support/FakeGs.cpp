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
        gs.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

RecordingGsDir::RecordingGsDir() {
    QDir(m_dir.path()).mkpath(QStringLiteral("bin"));
    QDir(m_dir.path()).mkpath(QStringLiteral("lib"));
    QFile::copy(QStringLiteral(VELMORA_BINARY_DIR "/bin/velmora_recording_gs"),
                m_dir.filePath(QStringLiteral("bin/gs")));
}

QList<QStringList> RecordingGsDir::starts() const {
    QFile log(m_dir.filePath(QStringLiteral("starts")));
    QList<QStringList> all;
    if (log.open(QIODevice::ReadOnly))
        for (const QByteArray& line : log.readAll().split('\n'))
            if (!line.isEmpty())
                all << QString::fromUtf8(line).split(u' ');
    return all;
}

QList<QStringList> RecordingGsDir::workers() const {
    QList<QStringList> found;
    for (const QStringList& start : starts())
        if (!start.contains(QStringLiteral("-dBATCH")))
            found << start;
    return found;
}

int RecordingGsDir::perFile() const {
    int count = 0;
    for (const QStringList& start : starts())
        count += start.contains(QStringLiteral("-dBATCH")) ? 1 : 0;
    return count;
}

QByteArray fakePdf(const QByteArray& marker) {
    const QByteArray objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>",
    };
    QByteArray pdf = "%PDF-1.4\n%" + marker + "\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < 3; ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf +=
        "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

bool makeSamplePostScript(const QString& path) {
    QProcess groff;
    groff.setStandardOutputFile(path);
    groff.start(QStringLiteral("groff"), {QStringLiteral("-ms"), QStringLiteral("-Tps"),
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
