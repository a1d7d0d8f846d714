#pragma once
// What every run shares beyond the pool: the files its patterns match, the
// texts of its status, and how a message shows the names of its files.
#include "conversion/GsConversion.h"
#include "conversion/GsEngine.h"

#include <QString>
#include <QStringList>

// Status texts of the run.
QString GsNotFoundText();             // "Ghostscript nicht gefunden!"
QString NoFilesText();                // "Keine passenden Dateien gefunden!"
QString NoneConvertedText();          // "Keine Datei konvertiert!"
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
    void TimeLimitReached() override { FReport.TimeLimitReached(); }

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
// wildcards, case-sensitive) to List, in the byte order of their names
// (not the order the folder lists them in), hidden files included. Only regular files and links to
// regular files count: folders, FIFOs, sockets, devices and dangling links are skipped (a FIFO
// would keep Ghostscript waiting for ever). The pattern may carry a folder part; the search then
// happens in that folder (below Dir unless it is absolute) and the paths name that folder. A folder
// that does not exist adds nothing. Names are matched and handed on as DecodePath gives them, so a
// name that is not UTF-8 keeps its bytes and no other file takes its place.
void CollectMatchingFiles(const QString& Dir, const QString& Pattern, QStringList& List);

// Whether Name matches Pattern with "*" (any run of characters) and "?" (any
// one character); every other character stands for itself. Characters are
// code points: a character outside the BMP is one character, and a byte that
// is not UTF-8 (DecodePath) is one character that equals only itself.
bool MatchesWildcard(const QString& Name, const QString& Pattern);

// The files a run takes from the patterns (separated by ";") in SourceDir:
// each pattern in turn, its matches as CollectMatchingFiles lists them.
QStringList BatchFiles(const QString& SourceDir, const QString& Patterns);

// Why the Ghostscript folder (as RunGsDir gives it) cannot run a file: the
// path of the program tried when it is not an executable file there; empty
// when it is.
QString GsProgramProblem(const QString& GsDir);
