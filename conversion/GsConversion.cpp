#include "conversion/GsConversion.h"

#include "conversion/GsOutput.h"
#include "conversion/SecretWipe.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <memory>

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

namespace {

// The process's file-creation mask, read without changing it: umask() can
// only be read by setting it, which would briefly affect files that other
// threads (parallel conversions) create meanwhile.
mode_t CurrentUmask() {
    QFile Status(QStringLiteral("/proc/self/status"));
    if (Status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& Line : Status.readAll().split('\n')) {
            if (Line.startsWith("Umask:")) {
                bool Ok = false;
                const uint Mask = Line.mid(6).trimmed().toUInt(&Ok, 8);
                if (Ok)
                    return static_cast<mode_t>(Mask);
            }
        }
    }
    return 022;
}

// The wait cursor while the child runs; only a program with windows has one.
class TWaitCursor {
public:
    TWaitCursor() : FActive(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        if (FActive)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TWaitCursor() {
        if (FActive)
            QApplication::restoreOverrideCursor();
    }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    bool FActive;
};

QString systemText(int Error) { return QString::fromLocal8Bit(strerror(Error)); }

// The argument file with the password switches: mode 0600 inside a private
// folder (0700), overwritten and removed with this object, whatever happens.
class TPasswordFile {
public:
    QString Create(const QStringList& Switches, QString& Error) {
        TArgumentFile Encoded = EncodeArgumentFile(Switches);
        if (!Encoded.Error.isEmpty()) {
            Error = Encoded.Error;
            return {};
        }
        FSize = Encoded.Content.size();
        FDir = std::make_unique<QTemporaryDir>();
        if (!FDir->isValid()) {
            Error = QStringLiteral("Fehler beim Anlegen der Argumentdatei für Ghostscript!\r\n") +
                    FDir->errorString();
            WipeBytes(Encoded.Content);
            return {};
        }
        FPath = FDir->filePath(QStringLiteral("passwords"));
        QFile File(FPath);
        const bool Written =
            File.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
            File.write(Encoded.Content) == Encoded.Content.size() && File.flush();
        WipeBytes(Encoded.Content);
        if (!Written) {
            Error = QStringLiteral("Fehler beim Anlegen der Argumentdatei für Ghostscript!\r\n") +
                    File.errorString();
            return {};
        }
        return FPath;
    }
    ~TPasswordFile() {
        if (FPath.isEmpty())
            return;
        QFile File(FPath);
        if (File.open(QIODevice::WriteOnly | QIODevice::ExistingOnly))
            File.write(QByteArray(FSize, '\0'));
        // QTemporaryDir removes the folder and the file with it.
    }

private:
    std::unique_ptr<QTemporaryDir> FDir; // made only when there are passwords
    QString FPath;
    qsizetype FSize = 0;
};

// Ghostscript writes into a temporary file beside the target, which replaces
// the target only after a normal end, so a failed run never destroys an
// existing PDF.
class TOutputFile {
public:
    explicit TOutputFile(const QString& Target) : FTarget(Target) {
        const QFileInfo Info(Target);
        // Shortened, so that the temporary name fits wherever the target's does.
        FTemp.setFileTemplate(Info.path() + QStringLiteral("/.") +
                              Info.completeBaseName().left(200) + QStringLiteral(".XXXXXX.pdf"));
    }
    bool Create(QString& Error) {
        if (!FTemp.open()) {
            Error = QStringLiteral("Fehler beim Anlegen der PDF-Datei!\r\n") + FTarget +
                    QStringLiteral("\r\n") + FTemp.errorString();
            return false;
        }
        FTemp.close();
        return true;
    }
    QString Path() const { return FTemp.fileName(); }

    // Puts what Ghostscript wrote in place of the target. An empty file means
    // Ghostscript wrote nothing; the target is then left alone.
    bool Commit(QString& Error) {
        if (QFileInfo(FTemp.fileName()).size() == 0)
            return true;
        const QByteArray From = QFile::encodeName(FTemp.fileName());
        const QByteArray To = QFile::encodeName(FTarget);
        // An existing PDF keeps its mode; a new one gets the usual mode for new files.
        struct stat Old{};
        mode_t Mode = 0;
        if (::stat(To.constData(), &Old) == 0) {
            Mode = Old.st_mode & 07777;
        } else {
            Mode = 0666 & ~CurrentUmask();
        }
        ::chmod(From.constData(), Mode);
        if (::rename(From.constData(), To.constData()) != 0) {
            Error = QStringLiteral("Fehler beim Schreiben der PDF-Datei!\r\n") + FTarget +
                    QStringLiteral("\r\n") + systemText(errno);
            return false;
        }
        FTemp.setAutoRemove(false);
        return true;
    }

private:
    QString FTarget;
    QTemporaryFile FTemp; // removed with this object unless committed
};

} // namespace

QString FileErrorText(const QString& PsFile) {
    return QStringLiteral("Datei: ") + PsFile +
           QStringLiteral("\r konnte nicht in PDF konvertiert werden!");
}

QString StartErrorText(const QString& Reason) {
    return QStringLiteral("Fehler beim Starten von Ghostscript!\r\n") + Reason;
}

bool TGsConversion::ConvertFile(const QString& GsDir, const QString& PsFile,
                                const QString& DestDir, const QString& Profile,
                                const QString& KeyLength, const QString& Password,
                                qint32 Permissions, bool NoLimit, bool Encrypt) {
    TGsJob Job{GsDir, PsFile, DestDir, Profile, KeyLength, Password, Permissions, NoLimit, Encrypt};
    const bool Converted = ConvertFile(Job);
    WipeString(Job.Password);
    return Converted;
}

bool TGsConversion::failFile(const QString& PsFile, const QString& Reason) {
    if (!Reason.isEmpty())
        FReport.ReportError(Reason);
    FReport.ReportError(FileErrorText(PsFile));
    return false;
}

bool TGsConversion::ConvertFile(const TGsJob& Job) {
    try {
        QString Error;
        TPasswordFile Passwords;
        QString PasswordPath;
        if (HasSecurity(Job)) {
            QStringList Switches = PasswordSwitches(Job);
            PasswordPath = Passwords.Create(Switches, Error);
            WipeStrings(Switches);
            if (PasswordPath.isEmpty())
                return failFile(Job.PsFile, Error);
        }

        TOutputFile Output(OutputPath(Job.PsFile, Job.DestDir));
        if (!Output.Create(Error))
            return failFile(Job.PsFile, Error);

        bool NormalEnd = false;
        const bool Clean = runAndReport(GsExecutable(Job.GsDir),
                                        GsArguments(Job, Output.Path(), PasswordPath),
                                        GsWorkDir(Job.GsDir), NormalEnd);
        if (NormalEnd && !Output.Commit(Error))
            return failFile(Job.PsFile, Error);
        return Clean ? true : failFile(Job.PsFile, QString());
    } catch (const std::exception& E) {
        return failFile(Job.PsFile, QString::fromLocal8Bit(E.what()));
    }
}

bool TGsConversion::RunGhostscript(const QString& Program, const QStringList& Args,
                                   const QString& WorkDir) {
    bool NormalEnd = false;
    return runAndReport(Program, Args, WorkDir, NormalEnd);
}

bool TGsConversion::runAndReport(const QString& Program, const QStringList& Args,
                                 const QString& WorkDir, bool& NormalEnd) {
    TGsProcessResult Result;
    {
        TWaitCursor Cursor;
        Result = TGsProcess::Run(Program, Args, WorkDir);
    }
    NormalEnd = Result.NormalEnd();
    FReport.ClearOutput();
    if (!Result.Started) {
        FReport.ReportError(StartErrorText(Result.StartError));
        return false;
    }
    QStringList Lines = FilterGsOutput(Result.StdOut);
    if (!NormalEnd) {
        Lines << SplitGsLines(DecodeGsText(Result.StdErr)) << DescribeAbnormalEnd(Result);
    }
    if (Lines.isEmpty())
        return true;
    FReport.ShowOutput(Lines.join(u'\n'));
    return false;
}
