#pragma once
// How the files of a run get to Ghostscript. Two engines give the same
// PDFs, texts and verdicts:
//  - process: one Ghostscript child per file (TGsConversion);
//  - resident: one Ghostscript per engine that takes the run's files one
//    after the other (TGsWorker), several times faster for typical files.
//    It only makes the common case fast: whatever is not plainly a clean
//    conversion (any output, a worker that died, a target that needs a
//    folder of its own, a stand-in script instead of Ghostscript, an EPS
//    file to cut to its bounding box) is converted once more by the
//    process engine, whose result and messages the user gets. A file over the time limit fails with
//    the time-limit message and is not tried again.
// An engine belongs to the thread that made it; the command line's worker
// threads have one each.
#include "conversion/GsArguments.h"
#include "conversion/GsConversion.h"
#include "conversion/GsWorker.h"

#include <QString>

#include <functional>
#include <limits>
#include <memory>

#include <sys/stat.h>

enum class TGsEngineKind { Process, Resident };

class TGsEngine {
public:
    // The files ahead of a run that cannot tell (a watch), and of an engine
    // that was not told.
    static constexpr int Unbounded = std::numeric_limits<int>::max();

    virtual ~TGsEngine() = default;
    // Converts one file, reporting to the engine's report; true when it was
    // converted.
    virtual bool ConvertFile(const TGsJob& Job) = 0;
    // How many files the engine may still get from its run, the next one
    // included, as far as the run knows. The resident engine starts a worker
    // only for as many as pay for its start.
    void SetFilesAhead(int Files) { FFilesAhead = Files; }
    int FilesAhead() const { return FFilesAhead; }
    // Where the engine may take the file its thread converts next, at the
    // moment it can start it: false when there is none now. A file taken
    // this way is the one the thread hands to ConvertFile next. The resident
    // engine takes it when Ghostscript ends a file, so that Ghostscript runs
    // it while the first file's PDF is checked and put in place.
    using TNextJob = std::function<bool(TGsJob& Next)>;
    void SetNextJob(TNextJob Next) { FNextJob = std::move(Next); }

protected:
    bool takeNextJob(TGsJob& Next) const { return FNextJob && FNextJob(Next); }

private:
    int FFilesAhead = Unbounded;
    TNextJob FNextJob;
};

// The engine for Kind. Each job carries its time limit (TGsJob::TimeLimitMs).
std::unique_ptr<TGsEngine> MakeGsEngine(TGsEngineKind Kind, TConversionReport& Report);

class TProcessEngine : public TGsEngine {
public:
    explicit TProcessEngine(TConversionReport& Report) : FReport(Report) {}
    ~TProcessEngine() override; // wipes what AES-256 kept for the next file
    bool ConvertFile(const TGsJob& Job) override;

private:
    TConversionReport& FReport;
};

class TResidentEngine : public TGsEngine {
public:
    // Jobs a worker takes before it is replaced by a fresh one. Measured
    // with small files (bench_worker_limit): a worker keeps some 55 KiB of
    // every job, and takes longer per file the older it is (16 ms in its
    // first 500 jobs, 31 ms after 4500), while a fresh one costs 10 to 15
    // files. With 500, 1000 files take 0.97 of their time with 100 and a
    // worker peaks at 69 MiB instead of 49; without a limit, 5000 files
    // take 1.45 of it and the worker grows to 305 MiB.
    static constexpr int MaxJobsPerWorker = 500;
    // Ghostscript's PDF device keeps some 50 to 90 KiB of every output file
    // it closes, whatever the job was. A worker that kept more than this
    // since its start is replaced as soon as it has served PaybackFactor
    // times as long as it took to start, so that a long run holds no more
    // of it than a short one while a restart costs at most a twentieth of
    // the worker's time: a worker on files of 10 ms (400 to 500 files)
    // lives as long as MaxJobsPerWorker lets it, one on files that take
    // 0.2 s (printing megabytes, many pages) some 20 files.
    static constexpr qint64 MaxKeptBytes = qint64(4) << 20;
    static constexpr int PaybackFactor = 20;
    // Whether a worker that kept Kept bytes since its start (which took
    // StartMs, ServedMs ago) takes no further file: it kept more than a
    // quarter of the memory budget (0: none), or its start has paid for
    // itself and it kept more than MaxKept (0: no such bound).
    static bool WorkerSpent(qint64 Kept, qint64 MemoryBudget, qint64 MaxKept, qint64 StartMs,
                            qint64 ServedMs);
    // How long a worker may take to start and answer.
    static constexpr int StartLimitMs = 30000;
    // The files a fresh worker must get to be faster than one Ghostscript
    // per file (bench_engine_start): with fewer ahead (SetFilesAhead) and no
    // worker running, a file goes to the process engine.
    static constexpr int BreakEvenFiles = 3;

    explicit TResidentEngine(TConversionReport& Report);
    ~TResidentEngine() override;
    bool ConvertFile(const TGsJob& Job) override;

    // Another limit than MaxJobsPerWorker (0: none), for the benchmark that
    // chose it (bench_worker_limit).
    void SetMaxJobsPerWorker(int Jobs) { FMaxJobs = Jobs; }
    // Another bound than MaxKeptBytes (0: none), so that the benchmark
    // measures the limit of jobs alone.
    void SetMaxKeptBytes(qint64 Bytes) { FMaxKept = Bytes; }

    // What the engine did, for tests and the benchmark.
    int WorkersStarted() const { return FWorkersStarted; }
    int ResidentConversions() const { return FResident; }
    int Fallbacks() const { return FFallbacks; }
    int BegunAhead() const { return FBegunAhead; }

private:
    enum class TTry { Converted, Failed, Fallback };
    struct TStaged;
    TTry tryResident(const TGsJob& Job);
    std::unique_ptr<TStaged> stage(const TGsJob& Given, bool MayStartWorker);
    std::unique_ptr<TStaged> takeAhead(const TGsJob& Job);
    void beginNext();
    TTry finish(TStaged& File, const TGsWorker::TJob& Run);
    bool ensureWorker(const TGsJob& Job, const QString& Target, uid_t Owner, bool MayStart);
    void retire();
    bool sameSetup(const TGsJob& Job, uid_t Owner) const;

    TConversionReport& FReport;
    TProcessEngine FProcess;
    TGsWorker FWorker;
    struct TSetup;
    std::unique_ptr<TSetup> FSetup;  // what the running worker was started for
    std::unique_ptr<TStaged> FAhead; // the next file, begun while the last was finished
    bool FUsable = true;             // false once Ghostscript failed the handshake
    int FMaxJobs = MaxJobsPerWorker;
    qint64 FMaxKept = MaxKeptBytes;
    int FWorkersStarted = 0;
    int FResident = 0;
    int FFallbacks = 0;
    int FBegunAhead = 0;
};
