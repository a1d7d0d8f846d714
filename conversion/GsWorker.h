#pragma once
// One resident Ghostscript: started once with the run's fixed switches, it
// takes one file after the other, so that the cost of starting the
// interpreter and its PDF device is paid once per worker instead of once per
// file.
//
// The worker runs a loop (see GsWorkerLoop.cpp) that reads fixed-size job
// records from a private control pipe: a random token, the document's
// identifiers and the job's own prologue (its document information). It
// points its output at the job's output file, runs the job's PostScript file
// inside save/restore and "stopped", points its output back at a harmless
// file of its own (which completes the PDF), checks that the job left global
// memory and the device as it found them, and writes an end marker with the
// token on a private marker pipe. Neither pipe can be opened by a job; what
// the job writes on standard output is its own output, judged as one child
// per file's would be.
//
// All files live in one folder of the worker's, which it reaches as
// "/dev/fd/N/" (an inherited descriptor of the folder). A job may read its
// input and write its output there and nothing else (its scratch files go to
// a folder of their own below it), so the next file, staged under another
// name, is out of its reach.
//
// Before the first job the worker must answer a question that needs an
// interpreter (the sum of two random numbers); anything else (a script that
// stands in for Ghostscript, a program that only echoes) is not a worker.
#include "conversion/GsOutput.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QProcess;

class TGsWorker {
public:
    // The names inside the worker's folder.
    static constexpr char InputName[] = "in.ps";
    static constexpr char OutputName[] = "out.pdf";
    // A job's output once it ended, while the next job writes OutputName:
    // no job may open it.
    static constexpr char FinishedName[] = "done.pdf";
    static constexpr char IdleName[] = "idle.pdf";
    static constexpr char LoopName[] = "loop.ps";
    static constexpr char ScratchName[] = "tmp";

    // How a job ended.
    enum class TEnd {
        Done,      // both markers came; see TJob
        Died,      // the worker ended or broke the protocol: it is gone
        TimedOut,  // over the time limit: the worker was stopped
        Cancelled, // a cancel was requested: the worker was stopped
    };
    struct TJob {
        TEnd End = TEnd::Died;
        bool Clean = false;     // standard output held nothing but "%%" lines
        bool Disturbed = false; // the job changed what a later job would find
        bool Failed = false;    // the job ended with an error, or wrote to standard error
        QString Text;           // what standard output showed (bounded), as one text
    };

    TGsWorker();
    ~TGsWorker();
    TGsWorker(const TGsWorker&) = delete;
    TGsWorker& operator=(const TGsWorker&) = delete;

    // Starts Program with FixedSwitches and the worker's own switches for its
    // folder FolderFd, and waits for the handshake (at most StartLimitMs).
    // False when the program is not a working Ghostscript; nothing is left
    // running. JobPrologue is PostScript run at the start of every job's
    // document (PDF/A's definition); empty for none. AddressSpace is the
    // worker's RLIMIT_AS in bytes (0: as the program's).
    bool Start(const QString& Program, const QStringList& FixedSwitches, const QString& WorkDir,
               int FolderFd, int StartLimitMs, const QByteArray& JobPrologue = QByteArray(),
               qint64 AddressSpace = 0);
    // The file a worker in FolderFd writes while it waits for a job.
    static QString IdleOutput(int FolderFd);
    // Runs the file InputName of the folder into OutputName, in two steps so
    // that the caller can do other work while Ghostscript runs the file:
    // Begin hands the job over (false when the worker is gone), Wait waits
    // for its end, with LimitMs counted from Begin (0: no limit). After any
    // end but Done the worker is stopped. JobPrologue is PostScript of the
    // program's making run after the worker's prologue, for this job's
    // document alone (its document information); false without a job begun
    // when it does not fit into a record (the worker stays as it is).
    bool Begin(const QByteArray& JobPrologue = QByteArray());
    TJob Wait(qint64 LimitMs);
    // A job was begun and not yet waited for.
    bool Busy() const { return !FToken.isEmpty(); }
    // Ends the worker: end of input first, then SIGTERM and SIGKILL.
    void Stop();
    bool Running() const;
    int JobsDone() const { return FJobs; }
    // The worker's resident memory in bytes now (/proc/<pid>/statm; 0 when
    // it does not run), and how much it has grown since its handshake: what
    // its jobs left behind (a document may fill memory that the interpreter
    // keeps after the job's restore).
    qint64 ResidentBytes() const;
    qint64 GrownBytes() const { return ResidentBytes() - FStartBytes; }
    // How long the worker took to start and answer, and how long it has
    // served since (both 0 when it does not run).
    qint64 StartMs() const { return Running() ? FStartMs : 0; }
    qint64 ServedMs() const { return Running() ? FServing.elapsed() : 0; }

    // The PostScript loop, for tests and the benchmark; Start replaces its
    // DIR by the folder, CTLFD and MARKFD by the pipes' descriptors and
    // PROLOGUE by the job prologue (a string), DSCHOOK by the hook on DSC
    // comments (DocInfoDscHook).
    static QByteArray Program();
    // A new random identifier in the form "8-4-4-4-12" (version 4), for a
    // PDF's document and instance identifiers.
    static QByteArray NewUuid();

private:
    struct TPipes;
    bool send(const QByteArray& Line);
    TEnd waitForMarker(const QByteArray& Marker, qint64 LimitMs, TGsOutputFilter* Filter,
                       QByteArray* Rest, qint64* ErrBytes = nullptr);

    std::unique_ptr<QProcess> FProcess;
    std::unique_ptr<TPipes> FPipes;
    int FJobs = 0;
    int FFolder = -1;       // the folder of the running worker (not owned)
    qint64 FStartBytes = 0; // ResidentBytes after the handshake
    qint64 FStartMs = 0;    // from the start to the handshake's answer
    QElapsedTimer FServing; // since the handshake
    QByteArray FToken;      // the token of the job begun and not yet waited for
    QElapsedTimer FBegun;
};
