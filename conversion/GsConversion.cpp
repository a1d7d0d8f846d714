#include "conversion/GsConversion.h"

#include "common/NativePath.h"
#include "conversion/DocInfo.h"
#include "conversion/EpsFile.h"
#include "conversion/GsArguments.h"
#include "conversion/GsChannels.h"
#include "conversion/GsOutput.h"
#include "conversion/GsWorker.h"
#include "conversion/MemoryBudget.h"
#include "conversion/PdfA.h"
#include "conversion/PdfTarget.h"
#include "conversion/PrivateFolder.h"

#include <cstring>

namespace {

TBusyIndicator BusyIndicator = nullptr;

// The indicator is on while the child runs, also when the run throws.
class TBusy {
public:
    TBusy() : FIndicator(BusyIndicator) {
        if (FIndicator)
            FIndicator(true);
    }
    ~TBusy() {
        if (FIndicator)
            FIndicator(false);
    }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    TBusyIndicator FIndicator;
};

// Writes what runs before the input of a PDF/A job, an EPS file to be cut
// or a file whose document information is set (JobPrologueName) into the
// private folder Folder, made there afresh. It holds no DSC comment, not
// even a "%!" line: Ghostscript reads DSC header comments from the first
// document of its process alone, so a prologue that began like one would
// keep the input's header (its pages' orientation) from Ghostscript.
bool writePrologue(const TGsJob& Job, int SourceFd, const QByteArray& DocInfo, int Folder,
                   QString& Error) {
    QByteArray Program;
    if (Job.Options.PdfA)
        Program += PdfADefinition(Job.Options.SrgbProfile);
    if (Job.Options.EpsCrop)
        Program += EpsCropPrologue(SourceFd);
    Program += DocInfo;
    const int Failed = TPrivateFolder::WriteNewFile(Folder, JobPrologueName, Program);
    if (Failed == 0)
        return true;
    Error = QStringLiteral("Fehler beim Anlegen einer temporären Datei für Ghostscript: %1")
                .arg(QString::fromLocal8Bit(std::strerror(Failed)));
    return false;
}

} // namespace

void SetBusyIndicator(TBusyIndicator Indicator) {
    BusyIndicator = Indicator;
}

QString FileErrorText(const QString& PsFile) {
    return QStringLiteral("Datei: ") + ShowablePath(PsFile) +
           QStringLiteral("\r konnte nicht in PDF konvertiert werden!");
}

QString StartErrorText(const QString& Program, const QString& Reason) {
    return QStringLiteral("Fehler beim Starten von Ghostscript!\r\n") + ShowablePath(Program) +
           QStringLiteral("\r\n") + Reason;
}

bool TGsConversion::failFile(const QString& PsFile, const QString& Reason) {
    // A run being stopped (Ctrl+C, logout) shows nothing more.
    if (TGsProcess::CancelRequested())
        return false;
    if (!Reason.isEmpty())
        FReport.ReportError(Reason);
    FReport.ReportError(FileErrorText(PsFile));
    return false;
}

bool TGsConversion::ConvertFile(const TGsJob& Given) {
    try {
        QString Error;
        TSourceFile Source;
        if (!Source.Open(InputPath(Given.PsFile), Error))
            return failFile(Given.PsFile, Error);
        // PDF/A forbids encryption: a PDF/A job with security is refused.
        if (Given.Options.PdfA && HasSecurity(Given))
            return failFile(Given.PsFile, PdfAEncryptionText());
        // Only an EPS file is cut to its bounding box; the other files of the
        // run stay as they are, also one that Ghostscript would take as EPS.
        TGsJob Job = Given;
        Job.Options.EpsCrop = Given.Options.EpsCrop && IsEpsFile(Given.PsFile, Source.Fd());
        if (Job.Options.PdfA && !FindSrgbProfile(Job.GsDir, Job.Options.SrgbProfile, Error))
            return failFile(Job.PsFile, Error);
        // A password the key length cannot carry fails the file before
        // anything is made.
        if (!(Error = SecurityPasswordError(Job)).isEmpty())
            return failFile(Job.PsFile, Error);
        TPdfTarget Target(OutputPath(Job.PsFile, Job.DestDir));
        if (!Target.Prepare(Error))
            return failFile(Job.PsFile, Error);

        QString Program;
        const QByteArray DocInfo = DocInfoProgram(ReadDocInfoFile(Source.Fd()), Job.Options.PdfA);
        if (Job.Options.PdfA || Job.Options.EpsCrop || !DocInfo.isEmpty()) {
            if (!writePrologue(Job, Source.Fd(), DocInfo, Target.PrivateFolderFd(), Error))
                return failFile(Job.PsFile, Error);
            Program =
                DescriptorPath(Target.PrivateFolderFd()) + u'/' + QLatin1String(JobPrologueName);
        }

        const QList<int> Inherited{Source.Fd(), Target.OutputFd(), Target.PrivateFolderFd()};
        QStringList Args = GsArguments(Job, DescriptorPath(Target.OutputFd()), Program,
                                       DescriptorPath(Source.Fd()));
        // The document information alone is a prologue the switches do not ask for.
        if (!Job.Options.PdfA && !Job.Options.EpsCrop && !Program.isEmpty())
            Args.insert(Args.size() - 1, Program);
        // Identifiers of its own for every PDF, as a resident worker gives them.
        Args.insert(Args.size() - 1,
                    QStringLiteral("-sDocumentUUID=") + QLatin1String(TGsWorker::NewUuid()));
        Args.insert(Args.size() - 1,
                    QStringLiteral("-sInstanceUUID=") + QLatin1String(TGsWorker::NewUuid()));
        bool NormalEnd = false;
        const bool Clean = runAndReport(
            GsExecutable(Job.GsDir), Args, GsWorkDir(Job.GsDir), Inherited, Job.TimeLimitMs,
            DescriptorPath(Target.PrivateFolderFd()), NormalEnd, Job.MemoryBudget);
        // Output that explains a failure says enough when nothing was written.
        if (NormalEnd && !Clean && !Target.HasOutput())
            return failFile(Job.PsFile, QString());
        TPdfExpectation Expect;
        ExpectationFor(Job, Expect);
        if (NormalEnd && !Target.Commit(Expect, Error))
            return failFile(Job.PsFile, Error);
        if (!Clean)
            return failFile(Job.PsFile, QString());
        FReport.PdfWritten(Target.Pages(), Target.Bytes());
        return true;
    } catch (const std::exception& E) {
        return failFile(Given.PsFile, QString::fromLocal8Bit(E.what()));
    }
}

bool TGsConversion::runAndReport(const QString& Program, const QStringList& Args,
                                 const QString& WorkDir, const QList<int>& Inherited,
                                 qint64 TimeLimitMs, const QString& ScratchDir, bool& NormalEnd,
                                 qint64 MemoryBudget) {
    // Both streams are filtered as they arrive: Ghostscript may write
    // gigabytes, of which the first and last lines are kept.
    TGsOutputFilter Out;
    TGsOutputFilter Err(1 << 20, 1 << 20, false);
    const TGsOutputSinks Sinks{[&Out](QByteArrayView Piece) { Out.Feed(Piece); },
                               [&Err](QByteArrayView Piece) { Err.Feed(Piece); }};
    TGsProcessResult Result;
    {
        TBusy Busy;
        Result = TGsProcess::Run(Program, Args, WorkDir, Inherited, Sinks, TimeLimitMs, ScratchDir,
                                 GsAddressSpaceLimit(MemoryBudget));
    }
    Out.Finish();
    Err.Finish();
    NormalEnd = Result.NormalEnd();
    if (Result.Cancelled)
        return false;
    if (Result.TimedOut)
        FReport.TimeLimitReached();
    FReport.ClearOutput();
    if (!Result.Started) {
        FReport.ReportError(StartErrorText(Program, Result.StartError));
        return false;
    }
    QStringList Lines = Out.Lines();
    if (!NormalEnd) {
        Lines << Err.Lines() << DescribeAbnormalEnd(Result);
        // Under its address-space limit Ghostscript tells of a VMerror.
        if (MemoryBudget > 0 && TellsOfVmError(Lines.join(u'\n')))
            Lines << MemoryLimitText(TMemoryLimit::Ghostscript, MemoryBudget);
    }
    if (Lines.isEmpty())
        return true;
    FReport.ShowOutput(Lines.join(u'\n'));
    return false;
}
