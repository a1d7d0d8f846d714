#pragma once
// Helpers for the Ghostscript tests: Ghostscript folders whose bin/gs is a
// small shell script (to reach faults the real interpreter cannot be made to
// show), PostScript made by groff at test time, and a report that records
// what a conversion would have shown the user.
#include "conversion/GsConversion.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace velmora::test {

// A temporary Ghostscript folder whose bin/gs runs `script` with /bin/sh
// (the "#!/bin/sh" line is added). Removed with the object.
class FakeGsDir {
public:
    explicit FakeGsDir(const QString& script);
    QString path() const { return m_dir.path(); }
    // A file inside the folder, e.g. for logs the script writes.
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// A Ghostscript folder whose bin/gs is the real Ghostscript behind a
// recorder: each start adds a line to the folder's file "starts" (the
// process id, then the arguments), so that a test counts the Ghostscripts
// a run started, one per file or resident, and sees whether they still run.
class RecordingGsDir {
public:
    RecordingGsDir();
    QString path() const { return m_dir.path(); }
    // One entry per start so far: the process id, then the arguments.
    QList<QStringList> starts() const;
    // The starts that converted one file each (-dBATCH), and the others:
    // resident workers, which take file after file.
    int perFile() const;
    QList<QStringList> workers() const;

private:
    QTemporaryDir m_dir;
};

// A small PDF of one empty page that libqpdf reads without complaint, with
// `marker` in a comment line of its own, for fake Ghostscripts whose output
// must pass the check every PDF passes before it replaces the target.
// Holds no single quote, so a script may print it inside '...'.
QByteArray fakePdf(const QByteArray& marker);

// Writes the PostScript groff makes of tests/data/conversion/sample.roff (two
// pages) to `path`; false when groff failed.
bool makeSamplePostScript(const QString& path);

// Runs a program and returns its standard output (empty when it failed);
// `exitCode` receives its exit status (-1 when it did not run).
QByteArray runTool(const QString& program, const QStringList& args, int* exitCode = nullptr);

// Records what TGsConversion reports instead of showing it.
class RecordingReport : public TConversionReport {
public:
    void ClearOutput() override { ++clears; }
    void ShowOutput(const QString& text) override { outputs << text; }
    void ReportError(const QString& message) override { errors << message; }

    int clears = 0;
    QStringList outputs;
    QStringList errors;
};

} // namespace velmora::test
