#include "conversion/GsEngine.h"

#include "common/NativePath.h"
#include "conversion/DocInfo.h"
#include "conversion/EpsFile.h"
#include "conversion/GsChannels.h"
#include "conversion/GsProcess.h"
#include "conversion/MemoryBudget.h"
#include "conversion/PdfA.h"
#include "conversion/PdfCrypt.h"
#include "conversion/PdfTarget.h"
#include "conversion/PrivateFolder.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A script standing in for Ghostscript (as tests use) is never started as a
// resident worker: it would only be stopped again after the handshake.
bool isScript(const QString& Program) {
    const int Fd = ::open(EncodePath(Program).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (Fd < 0)
        return true;
    char Start[2] = {};
    const bool Script = ::read(Fd, Start, 2) != 2 || (Start[0] == '#' && Start[1] == '!');
    ::close(Fd);
    return Script;
}

// A folder others can write to and rename entries in (no sticky bit): there
// a name is never trusted, not even a private folder's, so every file goes
// to Ghostscript as a descriptor (the process engine).
bool sharedWithoutStickyBit(const struct stat& Folder) {
    return (Folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (Folder.st_mode & S_ISVTX) == 0;
}

// Copies the open file From into Name inside Folder (replacing it).
bool copyInto(int From, int Folder, const char* Name) {
    ::unlinkat(Folder, Name, 0);
    const int To =
        ::openat(Folder, Name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (To < 0)
        return false;
    bool Ok = ::lseek(From, 0, SEEK_SET) == 0;
    for (;;) {
        if (!Ok)
            break;
        const ssize_t Put = ::copy_file_range(From, nullptr, To, nullptr, 1 << 30, 0);
        if (Put > 0)
            continue;
        if (Put == 0)
            break;
        if (errno == EINTR)
            continue;
        // File systems without copy_file_range: plain copying.
        Ok = errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL;
        for (char Buffer[1 << 16]; Ok;) {
            const ssize_t Got = ::read(From, Buffer, sizeof Buffer);
            if (Got == 0)
                break;
            Ok = Got > 0 && ::write(To, Buffer, size_t(Got)) == Got;
        }
        break;
    }
    return ::close(To) == 0 && Ok;
}

} // namespace

std::unique_ptr<TGsEngine> MakeGsEngine(TGsEngineKind Kind, TConversionReport& Report) {
    if (Kind == TGsEngineKind::Resident)
        return std::make_unique<TResidentEngine>(Report);
    return std::make_unique<TProcessEngine>(Report);
}

TProcessEngine::~TProcessEngine() {
    ForgetAes256Secrets();
}

bool TProcessEngine::ConvertFile(const TGsJob& Job) {
    return TGsConversion(FReport).ConvertFile(Job);
}

// What a worker was started with: the switches that cannot change inside
// one interpreter (the profile, PDF/A, rotation, grey, the paper size), the
// folder it works in, and the owner of its files. A job whose switches differ
// in any of them gets a worker of its own, so that none of a job's settings
// reaches the next job's PDF. A
// worker serves the files of one owner only: what it may keep from one file
// to the next (fonts and resources that Ghostscript loaded, its memory) is
// never shared across users. Security is none of them: libqpdf encrypts
// each PDF after the worker wrote it.
struct TResidentEngine::TSetup {
    QString GsDir;
    QStringList Switches; // GsFixedSwitches
    uid_t Owner = 0;
    qint64 MemoryBudget = 0;
    TPrivateFolder Folder;
    struct stat Parent {};
};

// A file made ready for the worker: its input copied in, its output made.
struct TResidentEngine::TStaged {
    explicit TStaged(const TGsJob& Given, const QString& Target) : Job(Given), Pdf(Target) {}
    TGsJob Job;
    TPdfTarget Pdf;
    // Run before the file: its orientation and its document information's
    // pdfmark, which Ghostscript would take from the header of a file run alone.
    QByteArray DocInfo;
};

TResidentEngine::TResidentEngine(TConversionReport& Report) : FReport(Report), FProcess(Report) {}

TResidentEngine::~TResidentEngine() {
    retire();
}

void TResidentEngine::retire() {
    FWorker.Stop();
    FAhead.reset();
    FSetup.reset();
}

bool TResidentEngine::sameSetup(const TGsJob& Job, uid_t Owner) const {
    return FSetup && FSetup->GsDir == Job.GsDir && FSetup->Owner == Owner &&
           FSetup->MemoryBudget == Job.MemoryBudget && FSetup->Switches == GsFixedSwitches(Job);
}

// True when the running worker can take Job's file, or (MayStart) a new one
// was started for it.
bool TResidentEngine::ensureWorker(const TGsJob& Job, const QString& Target, uid_t Owner,
                                   bool MayStart) {
    const QByteArray Native = EncodePath(Target);
    const QByteArray Dir = Native.left(std::max<qsizetype>(Native.lastIndexOf('/'), 1));
    const int DirFd = ::open(Dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DirFd < 0)
        return false;
    struct stat Folder {};
    const bool Known = ::fstat(DirFd, &Folder) == 0;
    if (!Known || sharedWithoutStickyBit(Folder)) {
        ::close(DirFd);
        return false;
    }
    if (sameSetup(Job, Owner) && FWorker.Running() &&
        (FMaxJobs == 0 || FWorker.JobsDone() < FMaxJobs) &&
        FSetup->Parent.st_dev == Folder.st_dev && FSetup->Parent.st_ino == Folder.st_ino) {
        ::close(DirFd);
        return true;
    }
    if (!MayStart) {
        ::close(DirFd);
        return false;
    }
    retire();
    if (isScript(GsExecutable(Job.GsDir))) {
        ::close(DirFd);
        FUsable = false;
        return false;
    }
    auto Setup = std::make_unique<TSetup>();
    Setup->GsDir = Job.GsDir;
    Setup->Switches = GsFixedSwitches(Job);
    Setup->Owner = Owner;
    Setup->MemoryBudget = Job.MemoryBudget;
    Setup->Parent = Folder;
    TPrivateFolder::RemoveStale(DirFd);
    const int Made = Setup->Folder.Create(DirFd);
    ::close(DirFd);
    if (Made != 0)
        return false;
    ++FWorkersStarted;
    if (!FWorker.Start(GsExecutable(Job.GsDir), Setup->Switches, GsWorkDir(Job.GsDir),
                       Setup->Folder.Fd(), StartLimitMs,
                       Job.Options.PdfA ? PdfADefinition(Job.Options.SrgbProfile) : QByteArray(),
                       GsAddressSpaceLimit(Job.MemoryBudget))) {
        // Not a Ghostscript that can be resident: the rest of the run goes
        // to the process engine.
        if (!TGsProcess::CancelRequested())
            FUsable = false;
        return false;
    }
    FSetup = std::move(Setup);
    return true;
}

// PDF/A: the switches go to the worker when it starts, the definition with
// the output intent runs as the job prologue for every document (pdfmarks go
// with the output file; measured: without the prologue the second PDF of a
// worker has no output intent; bench/pdfa-ratio.sh: a quarter of the process
// engine's time, as without PDF/A). A PDF/A job with security, or without a
// profile, goes to the process engine, which says why it fails.
// --eps-crop: Ghostscript cuts what it takes for EPS by its own reading of the
// header, not by ours, so a worker started with -dEPSCrop could cut files
// that are no EPS files by our rule; EPS files go to the process engine,
// which gives the switch to them alone, and the other files of the run stay
// resident without it.
// Nothing here reports: a file that cannot be staged (null) takes the
// process engine's way.
std::unique_ptr<TResidentEngine::TStaged> TResidentEngine::stage(const TGsJob& Given,
                                                                 bool MayStartWorker) {
    TGsJob Job = Given;
    Job.Options.EpsCrop = false;
    QString Error;
    if (Job.Options.PdfA &&
        (HasSecurity(Job) || !FindSrgbProfile(Job.GsDir, Job.Options.SrgbProfile, Error)))
        return nullptr;
    TSourceFile Source;
    struct stat Own {};
    if (!Source.Open(InputPath(Job.PsFile), Error) || ::fstat(Source.Fd(), &Own) != 0 ||
        (Given.Options.EpsCrop && IsEpsFile(Job.PsFile, Source.Fd())))
        return nullptr;
    const QString Target = OutputPath(Job.PsFile, Job.DestDir);
    if (!ensureWorker(Job, Target, Own.st_uid, MayStartWorker))
        return nullptr;
    const int Folder = FSetup->Folder.Fd();
    auto File = std::make_unique<TStaged>(Job, Target);
    const TDocInfo Info = ReadDocInfoFile(Source.Fd());
    File->DocInfo =
        DocOrientationProgram(Info.Orientation) + DocInfoPdfmark(Info, Job.Options.PdfA);
    if (!File->Pdf.PrepareIn(Folder, FSetup->Parent, TGsWorker::OutputName) ||
        !copyInto(Source.Fd(), Folder, TGsWorker::InputName))
        return nullptr;
    return File;
}

// The file begun while the last one was finished, when it is Job's.
std::unique_ptr<TResidentEngine::TStaged> TResidentEngine::takeAhead(const TGsJob& Job) {
    std::unique_ptr<TStaged> File = std::move(FAhead);
    if (!File)
        return nullptr;
    if (File->Job.PsFile != Job.PsFile || File->Job.DestDir != Job.DestDir || !FWorker.Busy()) {
        // Not the file the thread was to convert next: the worker's job is
        // of no use.
        File.reset();
        retire();
    }
    return File;
}

// Takes the thread's next file and begins it in the worker, when the worker
// as it is can take it; otherwise the file takes the usual way when its
// turn comes.
void TResidentEngine::beginNext() {
    if (!FWorker.Running() || FWorker.Busy() || TGsProcess::CancelRequested())
        return;
    TGsJob Next;
    if (!takeNextJob(Next))
        return;
    std::unique_ptr<TStaged> File = stage(Next, false);
    if (File && FWorker.Begin(File->DocInfo)) {
        FAhead = std::move(File);
        ++FBegunAhead;
    }
}

TResidentEngine::TTry TResidentEngine::tryResident(const TGsJob& Given) {
    if (!FUsable || TGsProcess::CancelRequested()) {
        retire();
        return TTry::Fallback;
    }
    std::unique_ptr<TStaged> File = takeAhead(Given);
    if (!File) {
        File = stage(Given, true);
        if (!File || !FWorker.Begin(File->DocInfo))
            return TTry::Fallback;
    }
    const TGsJob& Job = File->Job;
    const int Folder = FSetup->Folder.Fd();
    const TGsWorker::TJob Run = FWorker.Wait(Job.TimeLimitMs);
    ::unlinkat(Folder, TGsWorker::InputName, 0);
    switch (Run.End) {
    case TGsWorker::TEnd::Cancelled:
        retire();
        return TTry::Failed;
    case TGsWorker::TEnd::TimedOut:
        retire();
        // As one child per file shows it: the limit with Ghostscript's
        // output, then the file's error.
        FReport.TimeLimitReached();
        FReport.ClearOutput();
        FReport.ShowOutput(TimeLimitText(Job.TimeLimitMs));
        FReport.ReportError(FileErrorText(Job.PsFile));
        return TTry::Failed;
    case TGsWorker::TEnd::Died:
        retire();
        return TTry::Fallback;
    case TGsWorker::TEnd::Done:
        break;
    }
    // A job that changed what the next one would find, or that ended with a
    // PostScript error (whose report only one child per file gives as the
    // user knows it), retires its worker and is converted once more.
    if (Run.Disturbed || Run.Failed) {
        retire();
        return TTry::Fallback;
    }
    // What a document filled and the interpreter keeps after its job would
    // stay for the rest of the run: such a worker takes no other file, nor
    // one whose start has paid for itself and that keeps more than a fresh
    // one would.
    const bool Grown = WorkerSpent(FWorker.GrownBytes(), Job.MemoryBudget, FMaxKept,
                                   FWorker.StartMs(), FWorker.ServedMs());
    // Otherwise it is free and vouched for: it runs the next file while this
    // one's PDF is checked and put in place.
    if (!Grown && File->Pdf.MoveOutput(TGsWorker::FinishedName))
        beginNext();
    const TTry Result = finish(*File, Run);
    if (Grown)
        retire();
    return Result;
}

// Judges the job's output as one child per file's is judged, and puts the
// PDF in place.
TResidentEngine::TTry TResidentEngine::finish(TStaged& File, const TGsWorker::TJob& Run) {
    const TGsJob& Job = File.Job;
    TPdfTarget& Pdf = File.Pdf;
    // What the job printed is its own output: the PDF is still put in place,
    // and the file fails with the output shown.
    TPdfExpectation Expect;
    ExpectationFor(Job, Expect);
    if (!Pdf.HasOutput()) {
        if (Run.Clean)
            return TTry::Fallback;
        FReport.ClearOutput();
        FReport.ShowOutput(Run.Text);
        FReport.ReportError(FileErrorText(Job.PsFile));
        return TTry::Failed;
    }
    QString Error;
    // A PDF that fails the check gets the process engine's verdict and
    // message, and the worker that wrote it (with the next file it may
    // already run) is not trusted with another.
    if (!Pdf.Commit(Expect, Error)) {
        retire();
        return TTry::Fallback;
    }
    FReport.ClearOutput();
    if (!Run.Clean) {
        FReport.ShowOutput(Run.Text);
        FReport.ReportError(FileErrorText(Job.PsFile));
        return TTry::Failed;
    }
    FReport.PdfWritten(Pdf.Pages(), Pdf.Bytes());
    ++FResident;
    return TTry::Converted;
}

bool TResidentEngine::WorkerSpent(qint64 Kept, qint64 MemoryBudget, qint64 MaxKept, qint64 StartMs,
                                  qint64 ServedMs) {
    if (MemoryBudget > 0 && Kept > MemoryBudget / 4)
        return true;
    return MaxKept > 0 && Kept > MaxKept && ServedMs > PaybackFactor * StartMs;
}

bool TResidentEngine::ConvertFile(const TGsJob& Job) {
    // A worker that runs is paid for; a new one only for enough files.
    if (!FWorker.Running() && FilesAhead() < BreakEvenFiles)
        return FProcess.ConvertFile(Job);
    try {
        switch (tryResident(Job)) {
        case TTry::Converted:
            return true;
        case TTry::Failed:
            return false;
        case TTry::Fallback:
            break;
        }
    } catch (const std::exception&) {
        retire();
    }
    if (TGsProcess::CancelRequested())
        return false;
    ++FFallbacks;
    return FProcess.ConvertFile(Job);
}
