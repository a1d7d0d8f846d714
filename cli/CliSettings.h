#pragma once
// From parsed options to the values of one run: the password read from its
// file or variable, and, with --settings, every option not given taken from
// the settings file of the Velmora window (read-only: the file is never
// written, not even touched).
#include "cli/CliOptions.h"
#include "conversion/GsArguments.h"
#include "settings/SettingsSchema.h"

#include <QString>
#include <QStringList>

#include <optional>

struct TCliConfig {
    QString GsDir = DefaultGsDir;
    QString SourceDir; // absolute; the current folder unless given
    QString DestDir;   // empty: beside each source file
    int ProfileIndex = 0;
    QString KeyLength = QStringLiteral("128"); // "40", "128" or "256"
    TSharedSecret Password;                    // UTF-8; none: no password
    TRestrictions Restrictions;
    bool NoLimit = true; // no security switches at all
    bool Encrypt = false;
    QString PatternsText;
    int Jobs = 1;
    int TimeoutSeconds = DefaultTimeoutSeconds;     // per file; 0: no limit
    int MemoryPerFileMiB = DefaultMemoryPerFileMiB; // per file; 0: no limit
    TCliEngine Engine = TCliEngine::Resident;
    bool JsonReport = false; // one JSON object per line instead of the German lines
    bool Quiet = false;      // no "Datei: " lines
    // --files-from: the files as listed (DecodePath), instead of the source
    // folder's matches.
    std::optional<QStringList> Files;
    // --merge: the one PDF the files go into, instead of one PDF each.
    std::optional<QString> Merge;
    // --pdfa, --eps-crop, --no-auto-rotate, --gray, --linearize, --paper; or
    // with --settings PdfA, EpsCrop, AutoRotate, Gray, Linearize, Paper
    TPdfOptions PdfOptions;

    // The time limit per file as the conversion takes it.
    qint64 TimeLimitMs() const { return qint64(TimeoutSeconds) * 1000; }
    // The memory budget per file as the conversion takes it, in bytes.
    qint64 MemoryBudget() const { return qint64(MemoryPerFileMiB) << 20; }

    TCliConfig() = default;
    TCliConfig(const TCliConfig&) = delete;
    TCliConfig& operator=(const TCliConfig&) = delete;
    TCliConfig(TCliConfig&&) = default;
    TCliConfig& operator=(TCliConfig&&) = default;
};

struct TCliResolve {
    TCliConfig Config;
    QString Error; // a usage error; empty when the run can go ahead
    // Told on standard error before the run, which goes ahead all the same.
    QStringList Warnings;
};

// The settings file the window keeps: velmora.ini in the per-user
// configuration folder (XDG_CONFIG_HOME, else ~/.config).
QString CliSettingsFile();

// Resolves Options. SettingsFile is read only when Options.UseSettings is
// set. The password comes from Options.PasswordFile (its first line; "-"
// reads standard input) or from the variable Options.PasswordEnv, which is
// then removed from this program's environment so that no child inherits it.
// A password that is not valid UTF-8 is an error, and so, with --settings, is
// a settings file that is there but cannot be read or is no regular file of
// at most 1 MiB, and a stored password that does not decrypt where it would
// be used for encryption, and a stored Permissions value that is there but no
// number while there is a password (stored or given) and no restriction
// option: the run must not quietly go without protection.
// With Options.FilesFrom the list of files is read (all of it, as bytes;
// "-": standard input) into Config.Files; a list that cannot be read is an
// error.
// Restrictions stored in the settings file without any password give PDFs
// without protection: a warning, not an error, as the window asks and may go on.
TCliResolve ResolveCliOptions(const TCliOptions& Options, const QString& SettingsFile);

// The first line of Data without its line end, as UTF-8 in Line; false, with
// Line empty, when it is not valid UTF-8. Data is wiped.
bool FirstLineOf(QByteArray& Data, TSharedSecret& Line);
