#pragma once
// One Ghostscript job over some of a run's files, written into one PDF (see
// PdfMerge.h for the whole): the files reach it one after the other through
// a pipe, each behind a header, and it tells after each file what came of it.
#include "conversion/RunPool.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// What the job told of one file of a round.
struct TFileTold {
    qsizetype Index = 0; // into the run's files
    int Pages = 0;
    bool Marked = false; // its marker came
    bool Failed = false;
    bool Retry = false; // failed after a file that changed globaldict
    double Seconds = 0;
    QStringList Output; // what it printed before its marker
    QString Error;      // the program's own reason (it could not be read)
};

// One job over the files of Round (indexes into Files, in their order),
// written into OutFd (emptied first), with the private folder Folder for
// Ghostscript's scratch files and Title as the document's title. Told gets
// what each file came to; true when none failed and the job ended well,
// Error a reason that concerns the whole.
bool RunMergeJob(const TRunSettings& Settings, const QStringList& Files,
                 const std::vector<qsizetype>& Round, int OutFd, int Folder, const QString& Title,
                 std::vector<TFileTold>& Told, QString& Error);

// The title of a file's bookmark: its name without folder and last
// extension, a byte that is not UTF-8 as \xNN (as the window shows names).
QString MergeFileTitle(const QString& PsFile);
// The title of the merged PDF: its name without ".pdf".
QString MergeTitle(const QString& MergedPdf);

// Text as a PostScript hex string of a PDF text string, angle brackets
// included: PDFDocEncoding when it has every character, else UTF-16BE with
// its byte order mark.
QByteArray PdfTextHex(const QString& Text);
