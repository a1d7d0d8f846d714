#pragma once
// The [Config] section of the settings file in one place: its keys, what each
// value is when its key is absent or its text damaged, and the stored form of
// the PDF password. The window reads the section when it starts and writes it
// when it closes; velmora-cli --settings only reads it.
//
// Some keys are written back as the file held them for as long as their value
// stays as it was read: those the window has no control for (Timeout,
// MemoryPerFile, Jobs) and the PDF options the user left alone (PdfA,
// EpsCrop, AutoRotate, Gray, Linearize, Paper). An absent key then stays absent and a text this
// program cannot read stays as it was, so that whoever wrote it still finds it.
#include "common/RunLimits.h"
#include "common/Secret.h"

#include <QLatin1String>
#include <QRect>
#include <QString>

#include <optional>

class TIniFile;

// The names of the section and its keys; settings files in use rely on them.
namespace ConfigKey {
inline constexpr QLatin1String Section("Config");
inline constexpr QLatin1String GsDir("GsDir");
inline constexpr QLatin1String Permissions("Permissions");
inline constexpr QLatin1String KeyLength("Keylength");
inline constexpr QLatin1String Password("Password");
inline constexpr QLatin1String Profile("Settings");
inline constexpr QLatin1String Timeout("Timeout");
inline constexpr QLatin1String MemoryPerFile("MemoryPerFile");
inline constexpr QLatin1String Jobs("Jobs");
inline constexpr QLatin1String PdfA("PdfA");
inline constexpr QLatin1String EpsCrop("EpsCrop");
inline constexpr QLatin1String AutoRotate("AutoRotate");
inline constexpr QLatin1String Gray("Gray");
inline constexpr QLatin1String Linearize("Linearize");
inline constexpr QLatin1String Paper("Paper");
inline constexpr QLatin1String Merge("Merge");
inline constexpr QLatin1String Left("Left");
inline constexpr QLatin1String Top("Top");
inline constexpr QLatin1String Width("Width");
inline constexpr QLatin1String Height("Height");
inline constexpr QLatin1String Maximized("Maximized");
} // namespace ConfigKey

// The [Printer] section: what the print queue's backend needs beyond
// [Config]. Only the backend reads it; the window keeps it as it is.
namespace PrinterKey {
inline constexpr QLatin1String Section("Printer");
inline constexpr QLatin1String PdfDir("PdfDir");
} // namespace PrinterKey
// Where printed PDFs go when PdfDir is absent or empty, below the home.
inline constexpr QLatin1String DefaultPdfDirName("PDF");

// Without a settings file the programs look for Debian's Ghostscript.
inline constexpr QLatin1String DefaultGsDir("/usr");
// "Keylength" is the item of the key length group: 0 is 40 Bit, 1 (also for
// anything that is no item) 128 Bit, 2 is 256 Bit (AES).
inline constexpr int KeyLengthItems = 3;
inline constexpr int DefaultKeyLengthIndex = 1;
// "Settings" is the item of the output medium group, one per PDF profile;
// -1 is none (Ghostscript's own default). Above the last item reads as the
// last, below -1 as -1, anything that is no number as the first.
inline constexpr int ProfileItems = 5;
// The six restriction bits of "Permissions", the window's boxes (0 stands
// for "keine Einschränkungen"); bits above them are ignored.
enum TPermissionBit {
    pbEncrypt = 1,
    pbNoPrint = 2,
    pbLowPrint = 4,
    pbNoExtract = 8,
    pbNoEdit = 16,
    pbNoFill = 32,
};
inline constexpr int PermissionBitsMask = 63;

// The window's rectangle as the settings file keeps it: where its frame
// begins and the size of its inside, and whether it was maximized (the
// rectangle is then the one it goes back to).
struct TWindowPlacement {
    QRect Normal;
    bool Maximized = false;
    bool operator==(const TWindowPlacement&) const = default;
};
// Larger or further out than any desktop: such a value is damaged.
inline constexpr int MaxPlacementCoordinate = 1 << 20;

// A value of [Config] that is written back as the file held it while it
// stays as it was read (see above).
template <typename T> struct TKeptValue {
    T Value{};                   // what the program uses; a front end may set another
    T AsRead{};                  // what the file's text gave: the default when absent or damaged
    std::optional<QString> Text; // the file's text; nullopt: the key is absent
};

struct TConfigSection {
    QString GsDir = DefaultGsDir;
    // The restriction bits as stored (0 stands for "keine Einschränkungen").
    int Permissions = 0;
    // The value is there but no number: it reads as 0, which beside a
    // password would give PDFs without the protection the user chose.
    bool PermissionsDamaged = false;
    // Beside a stored password the damaged text is written back unchanged
    // (so that velmora-cli --settings keeps refusing it) until the window's
    // restrictions are chosen anew, which resets it.
    std::optional<QString> KeptPermissions;
    int KeyLengthIndex = DefaultKeyLengthIndex;
    int ProfileIndex = 0;
    // The stored form (see EncryptStoredPassword); empty: none.
    QString Password;
    TKeptValue<int> Timeout;       // seconds per file, 0: no limit
    TKeptValue<int> MemoryPerFile; // MiB per file, 0: no limit
    TKeptValue<int> Jobs;          // Ghostscript jobs at once, 1 to MaxJobs
    TKeptValue<bool> PdfA;         // PDF/A-2b
    TKeptValue<bool> EpsCrop;      // an EPS file becomes a page of its bounding box
    TKeptValue<bool> AutoRotate;   // Ghostscript turns pages whose text runs sideways
    TKeptValue<bool> Gray;         // grey output
    TKeptValue<bool> Linearize;    // fast web view
    // One of PaperSizes (as it spells them) that every page is scaled onto;
    // empty: pages keep their size. A name that is none of them reads as
    // empty and is kept as the file held it.
    TKeptValue<QString> Paper;
    TKeptValue<bool> Merge; // the files of a run go into one PDF
    // Absent when any of Left, Top, Width and Height is absent or damaged.
    std::optional<TWindowPlacement> Placement;

    TConfigSection();

    // The section of Ini; every value that is absent or damaged reads as its
    // default.
    static TConfigSection Read(const TIniFile& Ini);
    // Records every key in Ini (UpdateFile writes them).
    void Write(TIniFile& Ini) const;
};

struct TPrinterSection {
    // The folder printed PDFs go to: absolute, or "~", "~/..." and relative
    // names taken below Home; absent or empty: Home + "/PDF".
    QString PdfDir;

    // The section of Ini, with PdfDir made absolute against Home.
    static TPrinterSection Read(const TIniFile& Ini, const QString& Home);
};

// At most this many characters of a password are stored; the rest is cut.
inline constexpr int StoredPasswordMaxChars = 64;

// The stored form of Password, to stand as the value of "Password": its UTF-8
// bytes encrypted under the build's pass phrase (crypto/Crypt.h), as text,
// behind a mark that tells it from the older form (Windows-1252 bytes, which
// cannot hold most characters). Empty for an empty password.
QString EncryptStoredPassword(const TSecret& Password);
// The password of a stored value of either form, as UTF-8. False, with
// Password empty, when Stored is there but does not decrypt (damaged, or
// written under another pass phrase) or does not give valid text. An empty
// Stored gives an empty password and true.
bool DecryptStoredPassword(const QString& Stored, TSecret& Password);
// Whether the stored form gives Password back as it is: valid text of at most
// StoredPasswordMaxChars characters.
bool StoredPasswordKeeps(const TSecret& Password);
