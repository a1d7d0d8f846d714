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
//    process engine, whose result and messages the user gets. A file over the time limit fails with the time-limit
//    message and is not tried again.
// An engine belongs to the thread that made it; the command line's worker
// threads have one each.
#include "conversion/GsArguments.h"
#include "conversion/GsConversion.h"
#include "conversion/GsWorker.h"

#include <QString>

#include <memory>

#include <sys/stat.h>

enum class TGsEngineKind { Process, Resident };

class TGsEngine {
public:
    virtual ~TGsEngine() = default;
    // Converts one file, reporting to the engine's report; true when it was
    // converted.
    virtual bool ConvertFile(const TGsJob& Job) = 0;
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
    // Jobs a worker takes before it is replaced by a fresh one.
    static constexpr int MaxJobsPerWorker = 100;
    // How long a worker may take to start and answer.
    static constexpr int StartLimitMs = 30000;

    explicit TResidentEngine(TConversionReport& Report);
    ~TResidentEngine() override;
    bool ConvertFile(const TGsJob& Job) override;

    // What the engine did, for tests and the benchmark.
    int WorkersStarted() const { return FWorkersStarted; }
    int ResidentConversions() const { return FResident; }
    int Fallbacks() const { return FFallbacks; }

private:
    enum class TTry { Converted, Failed, Fallback };
    TTry tryResident(const TGsJob& Job);
    bool ensureWorker(const TGsJob& Job, const QString& Target, uid_t Owner);
    void retire();
    bool sameSetup(const TGsJob& Job, uid_t Owner) const;

    TConversionReport& FReport;
    TProcessEngine FProcess;
    TGsWorker FWorker;
    struct TSetup;
    std::unique_ptr<TSetup> FSetup; // what the running worker was started for
    bool FUsable = true;            // false once Ghostscript failed the handshake
    int FWorkersStarted = 0;
    int FResident = 0;
    int FFallbacks = 0;
};
