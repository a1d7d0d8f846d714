#pragma once
// One resident Ghostscript: started once with the run's fixed switches, it
// takes one file after the other, so that the cost of starting the
// interpreter and its PDF device is paid once per worker instead of once per
// file.
//
// The worker runs a small loop (see GsWorker.cpp) that reads one line per job
// from its standard input: a random token. It then points its output at the
// job's output file, runs the job's PostScript file inside save/restore and
// "stopped", points its output back at a harmless file of its own (which is
// what completes the PDF), checks that the job left the interpreter as it
// found it, and writes an end marker carrying the token on both output
// streams. Everything on standard output before the marker is the job's.
//
// All files live in one folder of the worker's, which it reaches as
// "/dev/fd/N/" (an inherited descriptor of the folder): its fixed names are
// the only names that appear in PostScript, and the only ones it may read
// and write (--permit-file-read/-write), so a job cannot touch its
// neighbours.
//
// Before the first job the worker must answer a question that needs an
// interpreter (the sum of two random numbers); anything else (a script that
// stands in for Ghostscript, a program that only echoes) is not a worker.
#include "conversion/GsOutput.h"

#include <QByteArray>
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
    static constexpr char IdleName[] = "idle.pdf";
    static constexpr char LoopName[] = "loop.ps";
    static constexpr char PrologueName[] = "pre.ps";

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
        bool Disturbed = false; // the job left stacks or global memory changed
        QStringList Lines;      // what standard output showed (bounded)
    };

    TGsWorker();
    ~TGsWorker();
    TGsWorker(const TGsWorker&) = delete;
    TGsWorker& operator=(const TGsWorker&) = delete;

    // Starts Program with FixedSwitches and the worker's own switches for its
    // folder FolderFd, and waits for the handshake (at most StartLimitMs).
    // Extra descriptors (Inherited) are inherited too. False when the
    // program is not a working Ghostscript; nothing is left running.
    // JobPrologue is PostScript run at the start of every job's document
    // (PDF/A's definition); empty for none.
    bool Start(const QString& Program, const QStringList& FixedSwitches, const QString& WorkDir,
               int FolderFd, const QList<int>& Inherited, int StartLimitMs,
               const QByteArray& JobPrologue = QByteArray());
    // The file a worker in FolderFd writes while it waits for a job.
    static QString IdleOutput(int FolderFd);
    // Runs the file InputName of the folder into OutputName. LimitMs 0: no
    // limit. After any end but Done the worker is stopped.
    TJob Run(qint64 LimitMs);
    // Ends the worker: end of input first, then SIGTERM and SIGKILL.
    void Stop();
    bool Running() const;
    int JobsDone() const { return FJobs; }

    // The PostScript loop, for tests and the benchmark; Start replaces its
    // DIR by the folder and PROLOGUE by the job prologue's name (or "()").
    static QByteArray Program();

private:
    struct TPipes;
    bool send(const QByteArray& Line);
    TEnd waitForMarkers(const QByteArray& OutMarker, const QByteArray& ErrMarker, qint64 LimitMs,
                        TGsOutputFilter* Filter, QByteArray* OutRest);

    std::unique_ptr<QProcess> FProcess;
    std::unique_ptr<TPipes> FPipes;
    int FJobs = 0;
};
