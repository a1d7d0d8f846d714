#pragma once
// What velmora-cli tells about a run besides the window's texts: the lines of
// --report json, one JSON object per line, and the progress line shown on a
// terminal.
#include <QString>
#include <QStringList>

// What one file of a run came to.
struct TCliFileResult {
    QString Source; // as handed over (DecodePath)
    QString Target; // the PDF the conversion writes (OutputPath)
    bool Converted = false;
    int Pages = 0;      // of the PDF, as its check counted them; 0 when it failed
    qint64 Bytes = 0;   // size of the PDF; 0 when it failed
    double Seconds = 0; // wall time of the conversion
    QStringList Errors; // the messages, German, one text each
    QStringList Output; // what Ghostscript left to read
};

// The "file" object of Result on one line:
// {"type":"file","source":...,"target":...,"result":"converted"|"failed",
//  "pages":...,"bytes":...,"seconds":...,"error":...,"output":...}
// with "source_b64"/"target_b64" after "target" for a name that is not UTF-8.
QString FileResultJson(const TCliFileResult& Result);

// What the merged PDF of a --merge run came to.
struct TCliMergeResult {
    QString Target;
    bool Written = false;
    int Pages = 0;
    qint64 Bytes = 0;
    QStringList Sources; // the files in it, in their order
    QString Error;       // why it was not written (or not as it should be)
};

// The "merge" object of Result on one line:
// {"type":"merge","target":...,"result":"written"|"failed","pages":...,
//  "bytes":...,"files":[...],"error":...}
// with "target_b64" after "target" and "files_b64" after "files" when a
// name is not UTF-8.
QString MergeResultJson(const TCliMergeResult& Result);

// The closing "summary" object.
QString SummaryJson(int Matched, int Converted, int Failed, int Exit);

// A path as JSON text: every byte that is not UTF-8 (DecodePath) as U+FFFD.
QString JsonPathText(const QString& Path);

// "12/50 Dateien, 1 fehlgeschlagen, 0:07 vergangen, noch etwa 0:22"; the
// estimate only once a file is done.
QString ProgressText(int Done, int Total, int Failed, qint64 ElapsedMs);
