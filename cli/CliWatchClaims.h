#pragma once
// Which source made which PDF over a watch, so that a PDF that one source
// made is never replaced from another (a.eps arriving beside the a.ps whose
// a.pdf the watch wrote fails as two sources of one PDF do within a run),
// also across a restart: the claims live in a small state file of the watch,
// one per source and destination folder, below $XDG_STATE_HOME/velmora/watch
// (~/.local/state without it), rewritten whole and renamed into place after
// each batch. A claim lasts as long as its PDF exists.
//
// Over a watch a source is its name: a file that is rewritten, or replaced
// by an editor under the same name, is still the same source.
#include "cli/CliRun.h"

#include <QHash>
#include <QString>
#include <QStringList>

class TWatchClaims : public TCliTargets {
public:
    // The claims of the watch of SourceDir into DestDir (empty: beside the
    // sources), read from its state file. A state file that cannot be read
    // leaves no claims, with Warning set.
    TWatchClaims(const QString& SourceDir, const QString& DestDir, QString& Warning);

    bool Claim(const QString& PsFile, const QString& Target) override;
    // At the start: a PDF that exists without a claim while one of Files
    // (its sources) exists is taken as that source's (of two, the one of
    // the PDF's owner, else the first).
    void AdoptExisting(const QStringList& Files);
    // Writes the claims whose PDFs exist; false with Error set when that
    // fails (the claims stay in memory).
    bool Save(QString& Error);

    // The state file of the watch (for tests and messages).
    const QString& StateFile() const { return FStateFile; }

private:
    QString FDestDir;
    QString FStateFile;
    QHash<QString, QString> FClaims; // PDF path -> source path
};
