#pragma once
// The command line of velmora-cli, parsed without touching the file system
// or the environment (only the default of --jobs asks how many cores there
// are), so that every option and every usage error can be checked on its own.
// Options not given stay empty (std::nullopt): the settings file may fill
// them in later (CliSettings.h).
#include "conversion/GsArguments.h"

#include <QString>
#include <QStringList>

#include <optional>

// Which engine converts: Ghostscript kept running for the whole run, or one
// Ghostscript child per file.
enum class TCliEngine { Resident, Process };

// Which restriction options were given; "given" options win over the
// settings file as a whole, so that a stored restriction never sneaks in
// beside the ones typed.
struct TCliRestrictions {
    bool NoPrint = false;
    bool LowPrint = false;
    bool NoExtract = false;
    bool NoEdit = false;
    bool NoFill = false;
    bool ViewPassword = false; // the password is also needed to open the PDF

    bool Any() const {
        return NoPrint || LowPrint || NoExtract || NoEdit || NoFill || ViewPassword;
    }
};

// --jobs when it is not given: one per core the system offers (DefaultJobs;
// up to MaxJobs, as --memory-per-file is up to MaxMemoryPerFileMiB).
int DefaultCliJobs();

struct TCliOptions {
    std::optional<QString> GsDir;
    std::optional<QString> SourceDir;
    std::optional<QString> DestDir;
    std::optional<int> ProfileIndex;     // index into PdfProfiles
    std::optional<QString> KeyLength;    // "40", "128" or "256"
    std::optional<QString> PasswordFile; // "-": standard input
    std::optional<QString> PasswordEnv;  // name of an environment variable
    TCliRestrictions Restrictions;
    int Jobs = DefaultCliJobs();
    std::optional<int> TimeoutSeconds;   // per file; 0: no limit
    std::optional<int> MemoryPerFileMiB; // per file; 0: no limit
    TCliEngine Engine = TCliEngine::Resident;
    bool UseSettings = false;
    bool PdfA = false, EpsCrop = false, NoAutoRotate = false; // --pdfa --eps-crop --no-auto-rotate
    bool Gray = false, Linearize = false;                     // --gray --linearize
    std::optional<QString> Paper;                             // --paper: one of PaperSizes
    bool Watch = false; // keep converting what arrives (CliWatch.h)
    bool Help = false;
    bool Version = false;
    QStringList Patterns;             // as given; empty means the default pattern
    bool JsonReport = false;          // --report json: one JSON object per line
    std::optional<QString> FilesFrom; // the list of files to convert; "-": standard input
    bool NullSeparated = false;       // its names end with NUL instead of a line break
    bool Quiet = false;               // no "Datei: " lines
    std::optional<QString> Merge;     // the one PDF all files go into
};

struct TCliParse {
    TCliOptions Options;
    QString Error; // empty when the command line is usable
};

// Parses the arguments after the program name. Short options take their
// value attached ("-j4") or as the next argument ("-j 4"); long options as
// "--jobs=4" or "--jobs 4"; short flags may be bundled ("-hV"); "--" ends the
// options, so that patterns may begin with "-".
TCliParse ParseCliArguments(const QStringList& Args);

// The pattern text the run splits at ";": the patterns in order, joined by
// ";", or "*.ps" when none was given.
QString CliPatternsText(const QStringList& Patterns);

// The --help text and the --version line.
QString CliHelpText();
QString CliVersionText();

// Exit statuses.
enum TCliExit : int {
    ceAllConverted = 0,
    ceSomeFailed = 1,
    ceUsage = 2,
    ceGsMissing = 3,
    ceNoFiles = 4,
    ceInterrupted = 130, // 128 + SIGINT, as shells report an interrupted command
};
