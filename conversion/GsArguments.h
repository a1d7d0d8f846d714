#pragma once
// The Ghostscript command for one PostScript file, built without touching the
// file system or starting anything, so that every switch can be checked in
// isolation.
//
// The child gets each switch as one argv entry; nothing parses a command
// line, so nothing is quoted. No password ever reaches Ghostscript, in its
// arguments or any other way: a document can read the device's parameters,
// so Ghostscript writes every PDF without security and libqpdf encrypts it
// afterwards (see PdfCrypt.h).
#include "common/PaperSizes.h"
#include "common/RunLimits.h"
#include "common/Secret.h"

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// Ghostscript's PDF profile names by the item index of the output medium group
// ("Bildschirm", "elektr. Medien", "Drucker", "Vorabdruck", "Standard").
inline constexpr std::array<QLatin1String, 5> PdfProfiles{
    QLatin1String("screen"), QLatin1String("ebook"), QLatin1String("printer"),
    QLatin1String("prepress"), QLatin1String("default")};

// The profile for an item index; an index outside the group (no item
// selected) gives "default", which is what Ghostscript uses without a profile.
QString PdfProfileFor(int Index);

// The restriction check boxes of the main window.
struct TRestrictions {
    bool NoPrint = false;   // cbNoPrint
    bool LowPrint = false;  // cbLowPrint (ignored when NoPrint is set)
    bool NoExtract = false; // cbNoExtract
    bool NoEdit = false;    // cbNoEdit
    bool NoFill = false;    // cbNoFill
};

// The P value of the PDF standard security handler: -4 grants everything,
// each restriction clears its bits.
qint32 PermissionValue(const TRestrictions& Restrictions);

// What the PDF is to be beyond the profile and its security: velmora-cli's
// --pdfa, --eps-crop, --no-auto-rotate, --gray, --linearize and --paper.
struct TPdfOptions {
    bool PdfA = false;         // PDF/A-2b (see PdfA.h); excludes any security
    bool EpsCrop = false;      // an EPS file becomes a page of its bounding box
    bool NoAutoRotate = false; // pages keep their orientation, whatever the text's direction
    bool Gray = false;         // every colour becomes a grey level
    bool Linearize = false;    // written for fast web view by libqpdf (see PdfCrypt.h)
    // One of PaperSizes: every page scaled onto that size; empty: pages
    // keep theirs (A4 where a document sets none).
    QString Paper = {};
    // The sRGB profile of a PDF/A job, found by the engine (FindSrgbProfile).
    QString SrgbProfile = {};
};

// The memory one file may take when none is chosen, in bytes.
inline constexpr qint64 DefaultMemoryBudget = qint64(DefaultMemoryPerFileMiB) << 20;

// Everything one conversion needs to know.
struct TGsJob {
    QString GsDir;          // Ghostscript folder, without a trailing delimiter
    QString PsFile;         // the PostScript file; relative to the program's current folder
    QString DestDir;        // destination folder; may end with "/"; empty: beside PsFile
    QString Profile;        // one of PdfProfiles
    QString KeyLength;      // "40" or "128" (RC4) or "256" (AES), all written by libqpdf
    TSharedSecret Password; // PDF password (UTF-8); none or empty: no security
    qint32 Permissions = -4;
    bool NoLimit = false;   // cbNoLimit: no security switches at all
    bool Encrypt = false;   // cbEncrypt: the password is also needed to open the PDF
    qint64 TimeLimitMs = 0; // longest Ghostscript may take for the file; 0: no limit
    TPdfOptions Options = {};
    qint64 MemoryBudget = DefaultMemoryBudget; // bytes one file may take (see MemoryBudget.h)
};

// The executable below a Ghostscript folder and the folder the child runs in.
// A relative folder is taken against the program's current folder, since the
// child runs inside it and would otherwise look for itself below itself.
QString GsExecutable(const QString& GsDir);
QString GsWorkDir(const QString& GsDir);

// The absolute path of the PDF for PsFile: its name with the last extension
// replaced by ".pdf" (or ".pdf" appended), in DestDir, or beside PsFile when
// DestDir is empty. Relative paths are taken against the current folder.
QString OutputPath(const QString& PsFile, const QString& DestDir);

// The absolute path of the input file as handed to the child. It always
// begins with "/", so no file name can be read as a switch or "@file".
QString InputPath(const QString& PsFile);

// The key length for the item index of the key length group as the settings
// file keeps it ("Keylength"): 0 is 40 Bit, 2 is 256 Bit (AES), anything else
// 128 Bit; and the index to keep for a key length (128 Bit: 1).
QString KeyLengthFor(int Index);
int KeyLengthIndex(const QString& KeyLength);

// True when the job's PDF gets a password and restrictions.
bool HasSecurity(const TGsJob& Job);

// The key length of AES-256; the others are RC4's.
inline constexpr char Aes256KeyLength[] = "256";

// The switches that stay the same for every file of a run: the fixed ones and
// the profile, without -dBATCH, the output, the prologue and the input. A
// resident Ghostscript starts with them. They are the same with and without
// security, and with and without linearization (libqpdf's). The job's options
// add their switches: PDF/A's (PdfASwitches with the job's SrgbProfile),
// -dEPSCrop, -dAutoRotatePages=/None, grey output, and for a paper size that
// size fixed with every page fitted onto it.
QStringList GsFixedSwitches(const TGsJob& Job);

// The argv of the child (without the program itself): the fixed switches,
// the output switch for OutputFile, ProgramFile (the job's prologue for
// PDF/A or an EPS file to cut; see JobPrologueName), and the input file
// (InputFile, or the job's file when that is empty). OutputFile is the file
// Ghostscript writes; its "%" are doubled here. The conversion passes
// descriptors ("/dev/fd/N") for all of them.
QStringList GsArguments(const TGsJob& Job, const QString& OutputFile, const QString& ProgramFile,
                        const QString& InputFile = QString());

// Doubles every "%", so that Ghostscript takes an output name literally
// instead of as a page-number template ("%d") or a pipe ("%pipe%").
QString EscapeOutputName(const QString& Path);
