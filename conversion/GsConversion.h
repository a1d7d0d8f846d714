#pragma once
// Converting one PostScript file to PDF with Ghostscript, for the main window
// and for the command-line converter alike. What the user must see goes
// through a TConversionReport: the window shows it in its output viewer and
// message boxes, the command-line tool on its streams, tests in a recorder.
#include "conversion/GsArguments.h"
#include "conversion/GsProcess.h"

#include <QString>
#include <QStringList>

class TConversionReport {
public:
    virtual ~TConversionReport() = default;
    // Forgets the output of the previous file.
    virtual void ClearOutput() = 0;
    // Shows what Ghostscript left to read (lines joined by "\n") and returns
    // once the user has seen it.
    virtual void ShowOutput(const QString& Text) = 0;
    // Reports an error and returns once the user has seen it.
    virtual void ReportError(const QString& Message) = 0;
    // Called once a file is converted, with what the check of its PDF found:
    // its page count and its size in bytes. Only the command line's reports
    // of results take it.
    virtual void PdfWritten(int /*Pages*/, qint64 /*Bytes*/) {}
    // Called when Ghostscript was stopped at the job's time limit, before the
    // messages that say so.
    virtual void TimeLimitReached() {}
};

// The file in a conversion's private folder that Ghostscript runs before
// the input: PDF/A's definition, and the page of an EPS file that
// Ghostscript does not cut itself (see EpsFile.h).
inline constexpr char JobPrologueName[] = "prologue.ps";

// The message for a file that was not converted.
QString FileErrorText(const QString& PsFile);
// The message for a child that could not be started: the program tried and
// the system's reason, each on a line of its own.
QString StartErrorText(const QString& Program, const QString& Reason);

// What shows that Ghostscript is at work: called with true before each child
// starts and with false once it has ended. The core shows nothing; the window
// installs its wait cursor (window/WaitCursor.h). Null removes the indicator.
using TBusyIndicator = void (*)(bool Busy);
void SetBusyIndicator(TBusyIndicator Indicator);

class TGsConversion {
public:
    explicit TGsConversion(TConversionReport& Report) : FReport(Report) {}

    // Converts the job's PsFile into its DestDir (beside PsFile when empty).
    // True when Ghostscript ran, ended normally and left no output to show.
    // A failed conversion leaves an existing PDF of the same name as it was;
    // so does one stopped at its time limit (TimeLimitMs, 0: none), which
    // fails with a message that names the limit.
    bool ConvertFile(const TGsJob& Job);

private:
    // Runs Ghostscript (Program with Args in WorkDir) and reports what is
    // left of its output. True when the child started, ended normally and
    // left no output line; NormalEnd tells whether it ended normally, which
    // decides whether the PDF it wrote replaces the target.
    bool runAndReport(const QString& Program, const QStringList& Args, const QString& WorkDir,
                      const QList<int>& Inherited, qint64 TimeLimitMs, const QString& ScratchDir,
                      bool& NormalEnd, qint64 MemoryBudget);
    bool failFile(const QString& PsFile, const QString& Reason);

    TConversionReport& FReport;
};
