#include "conversion/MergeJob.h"

#include "common/NativePath.h"
#include "common/SystemCalls.h"
#include "conversion/DocInfo.h"
#include "conversion/EpsFile.h"
#include "conversion/GsArguments.h"
#include "conversion/GsChannels.h"
#include "conversion/GsOutput.h"
#include "conversion/GsProcess.h"
#include "conversion/GsWorker.h"
#include "conversion/MemoryBudget.h"
#include "conversion/PdfA.h"
#include "conversion/PdfDocEncoding.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The job's program. TOKEN is replaced by the run's marker. After it the
// pipe carries, for each file, "<title> <prefix> <prologue> <length>" (two
// hex text strings, a PostScript string run before the file, a byte count)
// and the file's bytes, and at the end "/End <title>". A file that shows no
// page (an EPS file, a drawing without showpage, an empty file) gets one, as
// a file converted on its own gets it when Ghostscript ends. Everything the job
// needs once a file may have run is reached through bound procedures
// (operators and //-objects), so a file that redefines names in its own
// memory changes nothing for the job, and restore takes back what it did.
constexpr char kDriver[] = R"PS(%!
40 dict begin
/Src currentfile def
% save, operand depth, dictionary depth, first page, the file, its prologue,
% title, prefix, globaldict as the file found it: the file finds the stacks
% as a job of its own would
/St [ null 0 0 0 null null null null null ] def
% Whether globaldict differs from the copy in St, which it then becomes:
% restore takes back nothing there, so a file that changed it may have
% changed the files after it.
/Dirty {
  globaldict length //St 8 get length ne
  { //true } { //false globaldict
    { exch //St 8 get exch .knownget { ne } { pop //true } ifelse or } forall } ifelse
  globaldict dup length dict copy //St exch 8 exch put
} bind def
St 8 globaldict dup length dict copy put
/Labels 64 dict def
/Pages { currentpagedevice /PageCount get } bind def
/Sub { //Src exch () /SubFileDecode filter } bind def
/Numeral 20 string def
% pdfmark is an operator, which bind puts in place of its name
/PdfMark { pdfmark } bind def
/RunFile { % title prefix prologue length -> title prefix pages ok
  //Sub exec //St exch 4 exch put //St exch 5 exch put
  //St exch 7 exch put //St exch 6 exch put
  //Pages exec //St exch 3 exch put
  count //St exch 1 exch put
  countdictstack //St exch 2 exch put
  save //St exch 0 exch put
  { //St 5 get cvx exec //St 4 get cvx exec
    //Pages exec //St 3 get eq { showpage } if } stopped
  { //$error /newerror get
    { errordict /handleerror get exec //$error /newerror //false put } if //false }
  { //true } ifelse
  { count //St 1 get 1 add le { exit } if exch pop } loop
  { countdictstack //St 2 get le { exit } if end } loop
  { //St 0 get restore } stopped { //quit } if
  //false setglobal
  //St 4 get flushfile
  //St 6 get //St 7 get //Pages exec //St 3 get sub 4 -1 roll
} bind def
/Mark { % title prefix pages ok ->
  (TOKEN ) print 1 index //Numeral cvs print dup { ( ok) } { ( error) } ifelse print
  //Dirty exec { ( dirty\n) } { ( clean\n) } ifelse print flush
  1 index 0 gt and {
    pop //Labels //St 3 get 3 dict dup /S /D put dup /P 6 -1 roll put put
    [ /Title 3 -1 roll /Page //St 3 get 1 add /View [ /XYZ //null //null //null ]
      /OUT //PdfMark exec
  } { pop pop pop } ifelse
} bind def
/Finish { % title ->
  [ /Title 3 -1 roll /DOCINFO //PdfMark exec
  [ {Catalog} << /PageLabels << /Nums [ 0 1 //Pages exec 1 sub
      { dup //Labels exch .knownget { } { pop } ifelse } for ] >> >> /PUT //PdfMark exec
  (TOKEN end\n) print flush
} bind def
{ //Src token not { exit } if
  dup /End eq { pop //Src token pop //Finish exec exit } if
  //Src token pop //Src token pop //Src token pop //RunFile exec //Mark exec } bind loop
)PS";

// What makes an EPS file open at Fd a page of its bounding box. Ghostscript
// cuts no file of the job itself (-dEPSCrop acts on the files it is given),
// so every EPS file gets the program.
QByteArray cropProgram(int Fd) {
    QByteArray Head(EpsHeaderBytes, Qt::Uninitialized);
    const ssize_t Got = ::pread(Fd, Head.data(), size_t(Head.size()), 0);
    Head.truncate(Got > 0 ? Got : 0);
    const std::optional<TEpsBox> Box = EpsBoundingBox(Head);
    return Box ? EpsCropProgram(*Box) : QByteArray();
}

// Writes the job's input into the pipe: the driver, then each file behind
// its header, one source open at a time. Runs in a thread of its own, since
// Ghostscript reads while it writes; a Ghostscript that ended early ends it
// (SIGPIPE is held back in this thread, so the program lives on).
class TStreamWriter {
public:
    TStreamWriter(int Fd, QByteArray Head, const QStringList& Files,
                  const std::vector<qsizetype>& Round, bool EpsCrop, QByteArray Tail)
        : FFd(Fd), FHead(std::move(Head)), FFiles(Files), FRound(Round), FEpsCrop(EpsCrop),
          FTail(std::move(Tail)) {}

    void Run() {
        sigset_t Pipe;
        sigemptyset(&Pipe);
        sigaddset(&Pipe, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &Pipe, nullptr);
        bool Ok = put(FHead);
        for (std::size_t I = 0; Ok && I < FRound.size(); ++I)
            Ok = putFile(FRound[I]);
        if (Ok)
            put(FTail);
        ::close(FFd);
        FFd = -1;
    }
    // The files sent so far, in their order, and the reason of each that
    // could not be read; read once the writer is done or under the lock.
    std::vector<qsizetype> Sent() const {
        std::lock_guard Lock(FMutex);
        return FSent;
    }
    std::vector<std::pair<qsizetype, QString>> Unreadable() const {
        std::lock_guard Lock(FMutex);
        return FUnreadable;
    }

private:
    bool put(QByteArrayView Data) { return WriteAll(FFd, Data.data(), Data.size()); }

    bool putFile(qsizetype Index) {
        const QString& PsFile = FFiles[Index];
        TSourceFile Source;
        QString Error;
        struct stat St {};
        if (!Source.Open(InputPath(PsFile), Error) || ::fstat(Source.Fd(), &St) != 0) {
            std::lock_guard Lock(FMutex);
            FUnreadable.emplace_back(
                Index, Error.isEmpty() ? QString::fromLocal8Bit(std::strerror(errno)) : Error);
            return true;
        }
        const bool Eps = IsEpsFile(PsFile, Source.Fd());
        // The job's own header is no DSC header, so Ghostscript's reader
        // sees none of a file's: each file tells its orientation itself, as
        // a job of its own would have it read, and none replaces the last.
        QByteArray Prologue = DocOrientationProgram(ReadDocInfoFile(Source.Fd()).Orientation);
        if (FEpsCrop && Eps)
            Prologue += cropProgram(Source.Fd());
        ::lseek(Source.Fd(), 0, SEEK_SET);
        const QString Title = MergeFileTitle(PsFile);
        // A count of 0 would read on to the end of the pipe: an empty file
        // is told as one blank, which it then is padded with.
        const qint64 Told = std::max<qint64>(St.st_size, 1);
        const QByteArray Header = PdfTextHex(Title) + ' ' + PdfTextHex(Title + u'-') + ' ' +
                                  PostScriptString(Prologue) + ' ' + QByteArray::number(Told) +
                                  '\n';
        {
            std::lock_guard Lock(FMutex);
            FSent.push_back(Index);
        }
        if (!put(Header))
            return false;
        // Exactly the length told: a file that shrank meanwhile is padded
        // with blanks, one that grew is cut.
        qint64 Left = Told;
        QByteArray Buffer(1 << 16, Qt::Uninitialized);
        while (Left > 0) {
            const ssize_t Got =
                ::read(Source.Fd(), Buffer.data(), size_t(std::min<qint64>(Left, Buffer.size())));
            if (Got < 0 && errno == EINTR)
                continue;
            if (Got <= 0) {
                Buffer.fill(' ');
                while (Left > 0) {
                    const qint64 N = std::min<qint64>(Left, Buffer.size());
                    if (!put(QByteArrayView(Buffer.constData(), N)))
                        return false;
                    Left -= N;
                }
                break;
            }
            if (!put(QByteArrayView(Buffer.constData(), Got)))
                return false;
            Left -= Got;
        }
        return true;
    }

    int FFd;
    QByteArray FHead;
    const QStringList& FFiles;
    const std::vector<qsizetype>& FRound;
    bool FEpsCrop;
    QByteArray FTail;
    mutable std::mutex FMutex;
    std::vector<qsizetype> FSent;
    std::vector<std::pair<qsizetype, QString>> FUnreadable;
};

// Reads the job's standard output: the markers, and between them what each
// file printed (kept within bounds, as a conversion's output is).
class TMarkerReader {
public:
    explicit TMarkerReader(QByteArray Token) : FToken(std::move(Token) + ' ') { newSegment(); }

    void Feed(QByteArrayView Piece) {
        for (const char C : Piece) {
            if (C != '\n') {
                if (FLine.size() < kMaxLine)
                    FLine += C;
                continue;
            }
            line();
            FLine.clear();
        }
    }
    // A marker per file that ended, in their order: its pages and whether
    // it ended well; its output and time.
    struct TMarker {
        int Pages = 0;
        bool Ok = false;
        bool Dirty = false; // it changed globaldict
        double Seconds = 0;
        QStringList Output;
    };
    std::vector<TMarker> Markers;
    bool Ended = false; // the job's own end marker came
    // What was printed after the last marker (the file that was running).
    QStringList Rest() {
        if (!FLine.isEmpty())
            FSegment->Feed(FLine);
        FSegment->Finish();
        return FSegment->Clean() ? QStringList() : FSegment->Lines();
    }

private:
    static constexpr qsizetype kMaxLine = 1 << 16;

    void newSegment() {
        FSegment = std::make_unique<TGsOutputFilter>(1 << 16, 1 << 16);
        FClock.start();
    }
    void line() {
        const qsizetype At = FLine.indexOf(FToken);
        if (At < 0) {
            FSegment->Feed(FLine + '\n');
            return;
        }
        if (At > 0)
            FSegment->Feed(FLine.left(At) + '\n');
        const QList<QByteArray> Words = FLine.mid(At + FToken.size()).split(' ');
        if (Words.value(0) == "end") {
            Ended = true;
            return;
        }
        FSegment->Finish();
        TMarker M;
        M.Pages = Words.value(0).toInt();
        M.Ok = Words.value(1) == "ok";
        M.Dirty = Words.value(2) != "clean";
        M.Seconds = double(FClock.nsecsElapsed()) / 1e9;
        if (!FSegment->Clean())
            M.Output = FSegment->Lines();
        Markers.push_back(std::move(M));
        newSegment();
    }

    QByteArray FToken;
    QByteArray FLine;
    std::unique_ptr<TGsOutputFilter> FSegment;
    QElapsedTimer FClock;
};

// Ghostscript refuses a PDF/A whose document information holds a text that
// PDFDocEncoding cannot (its XMP copy), so such a character becomes "?".
QString PdfDocTitle(const QString& Title) {
    QString Doc;
    for (const char32_t C : Title.toUcs4())
        Doc += PdfDocByte(C) ? QString::fromUcs4(&C, 1) : QStringLiteral("?");
    return Doc;
}

QString GlobalChangeText() {
    return QStringLiteral("Die Datei verändert den globalen Speicher von Ghostscript "
                          "(globaldict) für die folgenden Dateien; sie wird nicht mit ihnen "
                          "zusammengefasst.");
}

} // namespace

bool RunMergeJob(const TRunSettings& Settings, const QStringList& Files,
                 const std::vector<qsizetype>& Round, int OutFd, int Folder, const QString& Title,
                 std::vector<TFileTold>& Told, QString& Error) {
    Told.clear();
    TGsJob Job = Settings.JobFor(Files.value(Round.front()));
    Job.Options.EpsCrop = false; // per file, by its prologue
    QByteArray Head;
    if (Job.Options.PdfA) {
        if (!FindSrgbProfile(Job.GsDir, Job.Options.SrgbProfile, Error))
            return false;
        Head = PdfADefinition(Job.Options.SrgbProfile);
    }
    if (::ftruncate(OutFd, 0) != 0) {
        Error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const QByteArray Token = "VELMORA-MERGE-" + TGsWorker::NewUuid();
    Head = "%!\n" + Head + QByteArray(kDriver).replace("TOKEN", Token);
    int Pipe[2];
    if (::pipe2(Pipe, O_CLOEXEC) != 0) {
        Error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    TStreamWriter Writer(Pipe[1], Head, Files, Round, Settings.PdfOptions.EpsCrop,
                         "\n/End " + PdfTextHex(Job.Options.PdfA ? PdfDocTitle(Title) : Title) +
                             '\n');

    QStringList Args = GsFixedSwitches(Job);
    Args.insert(1, QStringLiteral("-dBATCH"));
    Args << QStringLiteral("-sDocumentUUID=") + QLatin1String(TGsWorker::NewUuid())
         << QStringLiteral("-sInstanceUUID=") + QLatin1String(TGsWorker::NewUuid())
         << QStringLiteral("-sOutputFile=") + EscapeOutputName(DescriptorPath(OutFd))
         << DescriptorPath(Pipe[0]);
    TMarkerReader Markers(Token);
    TGsOutputFilter Err(1 << 16, 1 << 16, false);
    const TGsOutputSinks Sinks{[&](QByteArrayView Piece) { Markers.Feed(Piece); },
                               [&](QByteArrayView Piece) { Err.Feed(Piece); }};
    // The time limit is per file.
    const qint64 Limit = Job.TimeLimitMs * qint64(Round.size());
    std::thread Thread([&Writer] { Writer.Run(); });
    const TGsProcessResult Result = TGsProcess::Run(
        GsExecutable(Job.GsDir), Args, GsWorkDir(Job.GsDir), {Pipe[0], OutFd, Folder}, Sinks, Limit,
        DescriptorPath(Folder), GsAddressSpaceLimit(Job.MemoryBudget));
    ::close(Pipe[0]);
    Thread.join();
    Err.Finish();
    if (Result.Cancelled)
        return false;

    const std::vector<qsizetype> Sent = Writer.Sent();
    for (const auto& [Index, Why] : Writer.Unreadable()) {
        TFileTold P;
        P.Index = Index;
        P.Failed = true;
        P.Error = Why;
        Told.push_back(P);
    }
    bool AnyFailed = !Told.empty();
    bool Tainted = false; // a file before changed globaldict
    for (std::size_t I = 0; I < Sent.size(); ++I) {
        TFileTold P;
        P.Index = Sent[I];
        if (I < Markers.Markers.size()) {
            TMarkerReader::TMarker& M = Markers.Markers[I];
            P.Marked = true;
            P.Pages = M.Pages;
            P.Seconds = M.Seconds;
            P.Output = std::move(M.Output);
            P.Failed = !M.Ok || M.Pages == 0 || !P.Output.isEmpty();
            P.Retry = P.Failed && Tainted;
            if (M.Dirty && !P.Retry) {
                P.Failed = true;
                P.Error = GlobalChangeText();
            }
            Tainted = Tainted || M.Dirty;
        } else if (I == Markers.Markers.size() && (!Result.NormalEnd() || !Markers.Ended)) {
            // Ghostscript ended while it ran this file (or the file ended it).
            P.Failed = true;
            P.Retry = Tainted;
            P.Output = Markers.Rest();
            P.Output << Err.Lines()
                     << (Result.NormalEnd() ? QStringLiteral("Die Datei hat Ghostscript beendet.")
                                            : DescribeAbnormalEnd(Result));
            if (Job.MemoryBudget > 0 && TellsOfVmError(P.Output.join(u'\n')))
                P.Output << MemoryLimitText(TMemoryLimit::Ghostscript, Job.MemoryBudget);
        }
        AnyFailed = AnyFailed || P.Failed;
        Told.push_back(std::move(P));
    }
    if (AnyFailed)
        return false;
    if (!Result.NormalEnd() || !Markers.Ended || Sent.size() != Markers.Markers.size()) {
        Error = (Err.Lines() << DescribeAbnormalEnd(Result)).join(u'\n');
        return false;
    }
    return true;
}

QString MergeFileTitle(const QString& PsFile) {
    const QString Input = InputPath(PsFile);
    QString Name = Input.mid(Input.lastIndexOf(u'/') + 1);
    const qsizetype Dot = Name.lastIndexOf(u'.');
    if (Dot > 0)
        Name.truncate(Dot);
    return ShowablePath(Name);
}

QString MergeTitle(const QString& MergedPdf) {
    QString Name = MergedPdf.mid(MergedPdf.lastIndexOf(u'/') + 1);
    if (Name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        Name.chop(4);
    return ShowablePath(Name);
}

QByteArray PdfTextHex(const QString& Text) {
    if (const std::optional<QByteArray> Doc = EncodePdfDoc(Text))
        return '<' + Doc->toHex() + '>';
    QByteArray Bytes("\xFE\xFF", 2);
    Bytes.reserve(2 + Text.size() * 2);
    for (const QChar C : Text)
        Bytes += char(C.unicode() >> 8), Bytes += char(C.unicode() & 0xFF);
    return '<' + Bytes.toHex() + '>';
}
