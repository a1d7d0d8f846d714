#include "conversion/PdfMerge.h"

#include "common/NativePath.h"
#include "conversion/ConversionRun.h"
#include "conversion/GsProcess.h"
#include "conversion/MergeJob.h"
#include "conversion/MergePlan.h"
#include "conversion/PdfTarget.h"

#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Some of the run's files, in their order, and the PDF one job writes of
// them: done again without the files that failed until a job has none.
struct TPiece {
    std::vector<qsizetype> Round;    // the files still in
    std::vector<TFileTold> Failures; // the files left out, in the order they were
    std::vector<TFileTold> Kept;     // what the last job told of those in
    int Fd = -1;                     // the job's output
    bool Clean = false;
    QString Error;

    void Converge(const TRunSettings& Settings, const QStringList& Files, int Folder,
                  const QString& Title) {
        std::vector<TFileTold> Told;
        while (!Round.empty() && !TGsProcess::CancelRequested()) {
            Clean = RunMergeJob(Settings, Files, Round, Fd, Folder, Title, Told, Error);
            if (Clean || Told.empty() || !Error.isEmpty())
                break;
            std::vector<qsizetype> Next;
            for (TFileTold& P : Told) {
                if (!P.Failed || P.Retry)
                    Next.push_back(P.Index);
                else
                    Failures.push_back(std::move(P));
            }
            Round = std::move(Next);
        }
        Kept = Clean ? std::move(Told) : std::vector<TFileTold>{};
    }
};

// The files' sizes, plus one: what converting each costs, as far as can be
// told before it runs.
std::vector<qint64> fileCosts(const QStringList& Files) {
    std::vector<qint64> Costs;
    Costs.reserve(std::size_t(Files.size()));
    for (const QString& F : Files) {
        struct stat St {};
        Costs.push_back(
            (::stat(EncodePath(InputPath(F)).constData(), &St) == 0 ? qint64(St.st_size) : 0) + 1);
    }
    return Costs;
}

// The files split into pieces (see MergePlan.h); one piece needs no sizes.
std::vector<TPiece> splitFiles(const TRunSettings& Settings, const QStringList& Files) {
    const int Most = MergePieceCount(Settings.Jobs, Files.size());
    std::vector<std::vector<qsizetype>> Plan;
    if (Most > 1) {
        Plan = PlanMergePieces(fileCosts(Files), Most);
    } else {
        Plan.resize(1);
        for (qsizetype I = 0; I < Files.size(); ++I)
            Plan.front().push_back(I);
    }
    std::vector<TPiece> Pieces(Plan.size());
    for (std::size_t I = 0; I < Plan.size(); ++I)
        Pieces[I].Round = std::move(Plan[I]);
    return Pieces;
}

QString mergeErrorText(const QString& MergedPdf) {
    return QStringLiteral("Die PDF-Datei ") + ShowablePath(MergedPdf) +
           QStringLiteral(" konnte nicht zusammengefasst werden!");
}

// Fills R for a file left out of the merged PDF.
void tellFailure(TFileResult& R, const TFileTold& P, const QString& PsFile) {
    R.End = TFileEnd::Failed;
    R.Pages = 0;
    R.Seconds = P.Seconds;
    if (!P.Error.isEmpty())
        R.FirstError = P.Error, R.Errors << P.Error, R.Texts << P.Error;
    if (!P.Output.isEmpty()) {
        const QString Text = ShowableMessage(P.Output.join(u'\n'), {PsFile});
        R.Output << Text;
        R.Texts << Text;
    }
    const QString FileError = FileErrorText(PsFile);
    if (R.FirstError.isEmpty())
        R.FirstError = FileError;
    R.Errors << FileError;
    R.Texts << FileError;
}

// The files in the order of the run, each with its pages in its piece;
// Pages gets the sum.
std::vector<TMergeMark> fileMarks(const std::vector<TPiece>& Pieces, const QStringList& Files,
                                  int& Pages) {
    std::vector<std::pair<qsizetype, TMergeMark>> Marks;
    for (std::size_t I = 0; I < Pieces.size(); ++I) {
        int First = 0;
        for (const TFileTold& F : Pieces[I].Kept) {
            Marks.push_back(
                {F.Index, TMergeMark{MergeFileTitle(Files[F.Index]), int(I), First, F.Pages}});
            First += F.Pages;
        }
    }
    std::sort(Marks.begin(), Marks.end(),
              [](const auto& A, const auto& B) { return A.first < B.first; });
    std::vector<TMergeMark> Ordered;
    Pages = 0;
    for (auto& [Index, Mark] : Marks) {
        Pages += Mark.Pages;
        Ordered.push_back(std::move(Mark));
    }
    return Ordered;
}

// True when the piece has made a PDF of all the files still in it; false
// when it failed (its Error says why, when it is a reason of its own), was
// stopped, or has no file left.
bool pieceMade(const TPiece& P) {
    return P.Error.isEmpty() && !P.Round.empty() && P.Clean;
}

// Hands the join each piece as soon as its job is done (the pieces' threads
// tell it), so that the join reads it while the others are still written.
// A piece that failed ends the handing over: the merge is given up.
class TPieceFeed : public TJoinFeed {
public:
    TPieceFeed(const std::vector<TPiece>& Pieces, const QStringList& Files)
        : FPieces(Pieces), FFiles(Files) {}

    // Called by a piece's thread once it is done with it.
    void Done(std::size_t Piece) {
        {
            std::lock_guard Lock(FMutex);
            FDone.push_back(Piece);
        }
        FReady.notify_one();
    }
    bool NextPiece(int& Piece, int& Fd) override {
        std::unique_lock Lock(FMutex);
        while (FTaken < FPieces.size()) {
            FReady.wait(Lock, [this] { return FTaken < FDone.size(); });
            const std::size_t Done = FDone[FTaken++];
            const TPiece& P = FPieces[Done];
            if (pieceMade(P)) {
                Piece = int(Done);
                Fd = P.Fd;
                return true;
            }
            if (!P.Round.empty()) {
                FGivenUp = true;
                return false;
            }
        }
        return false;
    }
    bool Finish(std::vector<TMergeMark>& Marks) override {
        if (FGivenUp)
            return false;
        int Pages = 0;
        Marks = fileMarks(FPieces, FFiles, Pages);
        return !Marks.empty();
    }

private:
    const std::vector<TPiece>& FPieces;
    const QStringList& FFiles;
    std::mutex FMutex;
    std::condition_variable FReady;
    std::vector<std::size_t> FDone; // in the order the pieces got done
    std::size_t FTaken = 0;
    bool FGivenUp = false;
};

// Writes the pieces at once, each in a thread of its own, and joins them
// into Target's output meanwhile; true when the join is written, with
// Release set to what frees the pieces' objects.
bool writeAndJoin(const TRunSettings& Settings, const QStringList& Files, TPdfTarget& Target,
                  std::vector<TPiece>& Pieces, const QString& Title, std::function<void()>& Release,
                  QString& Error) {
    const int Folder = Target.PrivateFolderFd();
    TPieceFeed Feed(Pieces, Files);
    std::vector<std::thread> Threads;
    for (std::size_t I = 0; I < Pieces.size(); ++I)
        Threads.emplace_back([&, I] {
            Pieces[I].Converge(Settings, Files, Folder, Title);
            Feed.Done(I);
        });
    QString JoinError;
    const bool Joined = JoinPdfPieces(Feed, Target.OutputFd(), Release, JoinError);
    for (std::thread& T : Threads)
        T.join();
    // A piece's own failure comes before what the join made of it.
    for (const TPiece& P : Pieces) {
        if (!P.Error.isEmpty()) {
            Error = P.Error;
            return false;
        }
    }
    if (!Joined)
        Error = JoinError;
    return Joined;
}

// Writes the merged PDF into Target's output: one piece straight into it,
// several each into a file of Target's private folder, at once, and then
// joined. True once it is in place (checked and encrypted as Job asks);
// Merged gets its pages and size.
bool mergePieces(const TRunSettings& Settings, const QStringList& Files, const TGsJob& Job,
                 TPdfTarget& Target, std::vector<TPiece>& Pieces, TMergeResult& Merged,
                 QString& Error) {
    const QString Title = MergeTitle(Merged.Target);
    const int Folder = Target.PrivateFolderFd();
    const bool Joined = Pieces.size() > 1;
    for (std::size_t I = 0; I < Pieces.size(); ++I) {
        const QByteArray Name = "piece-" + QByteArray::number(qulonglong(I)) + ".pdf";
        Pieces[I].Fd = Joined ? ::openat(Folder, Name.constData(),
                                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                              : Target.OutputFd();
        if (Pieces[I].Fd < 0) {
            Error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    }
    const auto closePieces = qScopeGuard([&] {
        for (TPiece& P : Pieces)
            if (Joined && P.Fd >= 0)
                ::close(P.Fd);
    });
    // The pieces' objects are freed beside the check of the whole, which
    // waits for no more than that.
    std::function<void()> Release;
    std::thread Releasing;
    const auto released = qScopeGuard([&] {
        if (Releasing.joinable())
            Releasing.join();
    });
    if (Joined) {
        if (!writeAndJoin(Settings, Files, Target, Pieces, Title, Release, Error))
            return false;
        try {
            Releasing = std::thread(std::move(Release));
        } catch (const std::system_error&) {
            Release = nullptr; // freed here and now
        }
    } else {
        TPiece& Piece = Pieces.front();
        Piece.Converge(Settings, Files, Folder, Title);
        Error = Piece.Error;
        if (!pieceMade(Piece))
            return false;
    }
    int Pages = 0;
    fileMarks(Pieces, Files, Pages);
    TPdfExpectation Expect;
    ExpectationFor(Job, Expect);
    if (!Target.Commit(Expect, Error))
        return false;
    // The bookmarks point at the pages the markers counted.
    if (Pages != Target.Pages())
        Error = QStringLiteral("Die zusammengefasste PDF-Datei hat %1 Seiten statt %2.")
                    .arg(Target.Pages())
                    .arg(Pages);
    Merged.Pages = Target.Pages();
    Merged.Bytes = Target.Bytes();
    return true;
}

} // namespace

TRunCounts MergeFiles(const TRunSettings& Settings, const QStringList& Files,
                      const QString& MergedPdf, TRunObserver& Observer, TMergeResult& Merged) {
    Merged = TMergeResult{};
    Merged.Target = InputPath(MergedPdf);
    TRunCounts Counts;
    if (Files.isEmpty())
        return Counts;
    std::vector<TFileResult> Results(std::size_t(Files.size()));
    for (qsizetype I = 0; I < Files.size(); ++I) {
        Results[std::size_t(I)].Source = Files[I];
        Results[std::size_t(I)].Target = Merged.Target;
        Observer.FileStarted(std::size_t(I), Files[I]);
    }
    Counts.Files = int(Files.size());
    PreloadPdfLibrary();

    QString Error;
    bool Written = false;
    std::vector<TPiece> Pieces = splitFiles(Settings, Files);
    TPdfTarget Target(Merged.Target);
    const TGsJob Job = Settings.JobFor(Files.front());
    if ((Error = SecurityPasswordError(Job)).isEmpty() && Target.Prepare(Error) &&
        !Observer.StopRequested())
        Written = mergePieces(Settings, Files, Job, Target, Pieces, Merged, Error);
    if (TGsProcess::CancelRequested()) {
        Counts.Stopped = Counts.Files;
        return Counts;
    }

    int Failed = 0;
    for (TPiece& Piece : Pieces) {
        for (TFileTold& P : Piece.Failures) {
            tellFailure(Results[std::size_t(P.Index)], P, Files[P.Index]);
            ++Failed;
        }
        for (const TFileTold& P : Piece.Kept) {
            TFileResult& R = Results[std::size_t(P.Index)];
            R.Pages = P.Pages;
            R.Seconds = P.Seconds;
        }
        for (qsizetype I : Piece.Round) {
            TFileResult& R = Results[std::size_t(I)];
            if (Written) {
                R.End = TFileEnd::Converted;
                ++Counts.Converted;
            } else {
                R.End = TFileEnd::Failed;
                R.Pages = 0;
                // Why the merged PDF failed is told once, with the merge.
                R.FirstError = FileErrorText(Files[I]);
                R.Errors = R.Texts = QStringList{R.FirstError};
            }
        }
    }
    // The pieces hold the files out of their order; the merged PDF in it.
    for (std::size_t I = 0; I < Results.size(); ++I)
        if (Written && Results[I].End == TFileEnd::Converted)
            Merged.Sources << Files[qsizetype(I)];
    Merged.Written = Written;
    if (Written && !Error.isEmpty())
        Merged.Error = Error;
    else if (!Written && Counts.Converted + Failed < Counts.Files)
        Merged.Error = Error.isEmpty() ? mergeErrorText(Merged.Target) : Error;
    for (std::size_t I = 0; I < Results.size(); ++I)
        Observer.FileDone(I, std::move(Results[I]));
    Observer.Progress(int(Files.size()), int(Files.size()) - Counts.Converted);
    return Counts;
}
