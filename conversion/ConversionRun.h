#pragma once
// The conversion run behind "Starten": every file matching the patterns of the
// file field is handed to Ghostscript, the successes are counted and the count
// ends up in the status line.
//
// The run reads its inputs from its surroundings at fixed moments, because the
// window stays usable while Ghostscript works and a change made meanwhile must
// take effect where the user expects it:
//   once, at the start:  Ghostscript folder, patterns, profile, key length, restrictions,
//                        time limit and memory budget per file, PDF/A and EPS options
//                        destination folder (checked only)
//   once per pattern:    source folder
//   once per file:       destination folder, password, "no restrictions", "view only with password"
// The main window answers from its controls, the command-line converter from
// its options, tests from a script.
#include "conversion/GsConversion.h"
#include "conversion/GsEngine.h"

#include <QString>
#include <QStringList>

class TRunSurroundings : public TConversionReport {
public:
    // Read once, at the start of a run.
    virtual QString GsDirText() = 0;
    virtual QString PatternsText() = 0;
    virtual int ProfileIndex() = 0;
    virtual bool KeyLength40() = 0;
    // "40", "128" or "256"; by default what KeyLength40 says.
    virtual QString KeyLength() {
        return KeyLength40() ? QStringLiteral("40") : QStringLiteral("128");
    }
    virtual TRestrictions Restrictions() = 0;
    // Longest Ghostscript may take for one file, in milliseconds (0: no
    // limit); the standard limit unless the front end has its own.
    virtual qint64 TimeLimitMs() { return qint64(DefaultTimeoutSeconds) * 1000; }
    // The memory one file may take, in bytes (0: no limit; see MemoryBudget.h).
    virtual qint64 MemoryBudget() { return DefaultMemoryBudget; }
    // Read once per pattern.
    virtual QString SourceDir() = 0;
    // Read once per file.
    virtual QString DestDir() = 0;
    // The password taken out of its field (see Secret.h).
    virtual TSecret Password() = 0;
    virtual bool NoLimit() = 0;
    virtual bool Encrypt() = 0;

    // The status line.
    virtual void SetStatus(const QString& Text) = 0;
    // The activity bar: on while a run lasts; off puts it back at its start.
    virtual void SetActivity(bool On) = 0;
    // Called for every file just before it goes to Ghostscript, with the path
    // as handed over (the command-line converter lists it).
    virtual void FileStarted(const QString& /*PsFile*/) {}
    // Read once, at the start: how the files get to Ghostscript.
    virtual TGsEngineKind EngineKind() { return TGsEngineKind::Resident; }
    // Read once, at the start: PDF/A, EPS cropping, auto-rotation (the
    // window's boxes, the command line's options).
    virtual TPdfOptions PdfOptions() { return {}; }
};

struct TRunResult {
    bool Ran = false; // false: Ghostscript or destination folder missing, or no pattern given
    bool DestMissing = false; // the destination folder was missing or no folder (reported)
    int Files = 0;     // files handed to Ghostscript (a file matched twice counts twice)
    int Converted = 0; // of those, converted
};

// Status texts of the run.
QString GsNotFoundText();      // "Ghostscript nicht gefunden!"
QString NoFilesText();         // "Keine passenden Dateien gefunden!"
QString NoneConvertedText();   // "Keine Datei konvertiert!"
// "Datei: " + the path in its one-line form (ShowablePath), shortened to 45.
QString FileStatusText(const QString& PsFile);
QString ConvertedText(int Converted); // "1 Datei konvertiert!", "<n> Dateien konvertiert!"
// The status at the end of a run that handed Files files to Ghostscript:
// no file matched, none converted, or how many were.
QString FinalStatusText(int Files, int Converted);
// "Zielverzeichnis nicht gefunden: " + the folder in its one-line form.
QString DestNotFoundText(const QString& DestDir);
// Why a run cannot start with DestDir as its destination ("" when it can):
// a folder that does not exist or is none. An empty field is valid (the PDFs
// go beside their sources).
QString DestDirError(const QString& DestDir);

// A message of the conversion as it is shown: every occurrence of one of
// Paths in its one-line form (ShowablePath), and any other byte of a file
// name that is not UTF-8 as \xNN. The line breaks of the message itself stay.
QString ShowableMessage(const QString& Message, const QStringList& Paths);

// Passes a conversion's reports on, its error messages as ShowableMessage
// gives them for the file being converted and its PDF: a message box or an
// error line shows a name that is not UTF-8 with \xNN, and a line break in a
// name does not break the line "Datei: ... konnte nicht ..." in two.
class TShowableReport : public TConversionReport {
public:
    explicit TShowableReport(TConversionReport& Report) : FReport(Report) {}
    // The file whose conversion reports next.
    void SetFile(const QString& PsFile, const QString& DestDir);

    void ClearOutput() override { FReport.ClearOutput(); }
    void ShowOutput(const QString& Text) override { FReport.ShowOutput(Text); }
    void ReportError(const QString& Message) override;
    void PdfWritten(int Pages, qint64 Bytes) override { FReport.PdfWritten(Pages, Bytes); }

private:
    TConversionReport& FReport;
    QStringList FPaths;
};

// A file that failed while its PDF's folder (PdfPath's) takes no new file
// failed for the folder, and the next files there fail alike: a run shows
// its first message (FirstError) once instead of once per file. Gives the
// message with the PDF's name taken out, which is the same for each such
// file; empty when the file failed (or not) for reasons of its own, shown in
// full (converted, no error, or Ghostscript's output to show).
QString FolderFailureKey(bool Converted, const QString& FirstError, bool ShowedOutput,
                         const QString& PdfPath);

// A folder that exists (symbolic links followed), named by a path as
// DecodePath gives it.
bool FolderExists(const QString& Dir);

// The Ghostscript folder as the run uses it: without a trailing delimiter
// (the root folder stays "/").
QString RunGsDir(const QString& GsDirText);

// Appends the full path of every file that matches Pattern ("*" and "?"
// wildcards, case-sensitive) to List, in the order the file system lists
// them, hidden files included. Only regular files and links to regular files
// count: folders, FIFOs, sockets, devices and dangling links are skipped (a
// FIFO would keep Ghostscript waiting for ever). The pattern may carry a
// folder part; the search then happens in that folder (below Dir unless it is
// absolute) and the paths name that folder. A folder that does not exist adds
// nothing. Names are matched and handed on as DecodePath gives them, so a
// name that is not UTF-8 keeps its bytes and no other file takes its place.
void CollectMatchingFiles(const QString& Dir, const QString& Pattern, QStringList& List);

// Whether Name matches Pattern with "*" (any run of characters) and "?" (any
// one character); every other character stands for itself. Characters are
// code points: a character outside the BMP is one character, and a byte that
// is not UTF-8 (DecodePath) is one character that equals only itself.
bool MatchesWildcard(const QString& Name, const QString& Pattern);

class TConversionRun {
public:
    explicit TConversionRun(TRunSurroundings& Surroundings) : FSurroundings(Surroundings) {}
    // One whole run, as the start button performs it. A cancel (see
    // TGsProcess::RequestCancel) stops the running file and starts no other.
    TRunResult Execute();

private:
    TRunSurroundings& FSurroundings;
};
