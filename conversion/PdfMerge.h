#pragma once
// One PDF from the files of a run. A page-copying merge of the converted PDFs
// would keep a subset of every font per file; instead one Ghostscript job
// writes many files into one output, so that they share their fonts:
//  - the files reach Ghostscript one after the other through one pipe, each
//    behind a header with its length, and the job runs each of them inside
//    its own save and restore, under stopped, reading exactly its bytes;
//  - after each file the job prints a marker with the pages it gave,
//    whether it ended well and whether it changed globaldict (which restore
//    does not take back), which tells the file's pages for its bookmark and
//    page labels; what it printed before its marker is its own output;
//  - a file that failed (an error, output to show, or the end of Ghostscript
//    while it ran) has left pages behind that cannot be taken back, so the
//    job is done again without it; a file that changed globaldict is left out
//    too, since it may have changed the files after it, whose failures in
//    that round are then not theirs: they get another round;
//  - the job itself writes one bookmark per file pointing at its first page,
//    page labels that restart with each file ("name-1", "name-2", ...) and
//    the merged file's name as the document's title (pdfmark);
//  - with several jobs (TRunSettings::Jobs) up to 1,000 files go into a few
//    pieces, each a job of its own, at the same time: the costliest files
//    (by size) first, each to the piece with the least so far, in as many
//    pieces as shorten the longest. libqpdf joins them (JoinPdfPieces),
//    reading each piece as soon as it is done, puts the pages back in the
//    files' order and makes the outline and page labels anew. Each piece
//    keeps its own font subsets, hence so few pieces;
//  - the merged PDF then takes the same check and encryption as every PDF
//    (PdfTarget), in the private folder of its target.
// The program holds one source open at a time, and Ghostscript only the
// pipe, whatever the number of files.
#include "conversion/RunPool.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the merged PDF of a run came to.
struct TMergeResult {
    QString Target; // the merged PDF (absolute)
    bool Written = false;
    int Pages = 0; // as its check counted them
    qint64 Bytes = 0;
    QStringList Sources; // the files in it, in their order
    QString Error;       // why it was not written, when a file was in it (German)
};

// Converts Files (in their order) with Settings into the one PDF MergedPdf
// and tells Observer of each file as TRunPool::Convert does; a converted
// file's Target is MergedPdf and its Pages those it has there. A file that
// fails is left out; when none converts, MergedPdf is not written and an
// existing one stays as it was. Settings.Engine plays no piece.
TRunCounts MergeFiles(const TRunSettings& Settings, const QStringList& Files,
                      const QString& MergedPdf, TRunObserver& Observer, TMergeResult& Merged);
