#include "cli/CliSettings.h"

#include "common/NativePath.h"
#include "conversion/PdfCrypt.h"
#include "conversion/PdfDocEncoding.h"
#include "conversion/SecretWipe.h"
#include "settings/HistoryList.h"
#include "settings/IniFile.h"
#include "settings/SettingsSchema.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// As in the window: "Source" holds the source folders, "Files" the
// destination folders.
const QString SourceSection = QStringLiteral("Source");
const QString DestSection = QStringLiteral("Files");

// More than any password; a longer first line is refused rather than cut.
constexpr qint64 MaxPasswordBytes = 64 * 1024;

static_assert(ProfileItems == int(PdfProfiles.size()));

// The current folder by its bytes (QDir::currentPath would lose those that
// are not UTF-8).
QString currentFolder() {
    std::string Buffer(4096, '\0');
    while (::getcwd(Buffer.data(), Buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return QDir::currentPath();
        Buffer.resize(Buffer.size() * 2);
    }
    return DecodePath(QByteArray(Buffer.c_str()));
}

// Path made absolute against the current folder, "." and ".." resolved as
// text, every byte of it kept.
QString absoluteFolder(const QString& Path) {
    if (Path.startsWith(u'/'))
        return QDir::cleanPath(Path);
    return QDir::cleanPath(currentFolder() + u'/' + Path);
}

// A byte that is not UTF-8 would become U+FFFD and the PDF would be
// encrypted with a password nobody typed, so such text is refused. The bytes
// are kept as they are (a leading byte order mark stays part of the text).
bool takeUtf8Secret(QByteArrayView Bytes, TSharedSecret& Password) {
    TSecret Secret(std::string_view(Bytes.data(), size_t(Bytes.size())));
    if (!Secret.IsValidUtf8())
        return false;
    Password = ShareSecret(std::move(Secret));
    return true;
}

// The whole of fd: a list of files may come from a pipe of any length.
bool readAll(int Fd, QByteArray& Data) {
    char Buffer[65536];
    for (;;) {
        const ssize_t Got = ::read(Fd, Buffer, sizeof Buffer);
        if (Got == 0)
            return true;
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0)
            return false;
        Data.append(Buffer, Got);
    }
}

// The names listed in file Name ("-": standard input), one per line or ended
// by NUL, each kept by its bytes; an empty entry is skipped.
bool readFileList(const QString& Name, bool Null, QStringList& Files, QString& Error) {
    const bool Stdin = Name == QLatin1String("-");
    const int Fd =
        Stdin ? STDIN_FILENO : ::open(EncodePath(Name).constData(), O_RDONLY | O_CLOEXEC);
    QByteArray Data;
    const bool Read = Fd >= 0 && readAll(Fd, Data);
    const int Errno = errno;
    if (Fd >= 0 && !Stdin)
        ::close(Fd);
    if (!Read) {
        Error = QStringLiteral("cannot read the file list '%1': %2")
                    .arg(ShowablePath(Name), QString::fromLocal8Bit(std::strerror(Errno)));
        return false;
    }
    for (const QByteArray& Entry : Data.split(Null ? '\0' : '\n'))
        if (!Entry.isEmpty())
            Files << DecodePath(Entry);
    return true;
}

bool readPasswordFile(const QString& Name, TSharedSecret& Password, QString& Error) {
    QFile File;
    bool Opened = false;
    QString Reason;
    if (Name == QLatin1String("-")) {
        Opened = File.open(stdin, QIODevice::ReadOnly);
        Reason = File.errorString();
    } else {
        // Opened by its bytes, so that a name that is not UTF-8 is found.
        const int Fd = ::open(EncodePath(Name).constData(), O_RDONLY | O_CLOEXEC);
        if (Fd < 0) {
            Reason = QString::fromLocal8Bit(std::strerror(errno));
        } else if (!File.open(Fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            Reason = File.errorString();
            ::close(Fd);
        } else {
            Opened = true;
        }
    }
    if (!Opened) {
        Error = QStringLiteral("cannot read the password file '%1': %2")
                    .arg(ShowablePath(Name), Reason);
        return false;
    }
    // Reads up to the first line end only, so a pipe may stay open behind it.
    QByteArray Data;
    Data.reserve(256);
    char C = 0;
    while (Data.size() <= MaxPasswordBytes && File.getChar(&C) && C != '\n')
        Data.append(C);
    C = 0;
    if (Data.size() > MaxPasswordBytes) {
        WipeBytes(Data);
        Error = QStringLiteral("the first line of the password file '%1' is too long")
                    .arg(ShowablePath(Name));
        return false;
    }
    if (!FirstLineOf(Data, Password)) {
        Error = QStringLiteral("the first line of the password file '%1' is not valid UTF-8 text; "
                               "the password is not used")
                    .arg(ShowablePath(Name));
        return false;
    }
    if (!HasSecret(Password)) {
        Error = QStringLiteral("the password file '%1' holds no password in its first line")
                    .arg(ShowablePath(Name));
        return false;
    }
    return true;
}

bool readPasswordEnv(const QString& Var, TSharedSecret& Password, QString& Error) {
    const QByteArray Name = Var.toLocal8Bit();
    QByteArray Value = qgetenv(Name.constData());
    qunsetenv(Name.constData());
    const bool Decoded = takeUtf8Secret(Value, Password);
    WipeBytes(Value);
    if (!Decoded) {
        Error = QStringLiteral("the environment variable '%1' holds a password that is not valid "
                               "UTF-8 text; the password is not used")
                    .arg(Var);
        return false;
    }
    if (!HasSecret(Password)) {
        Error = QStringLiteral("the environment variable '%1' holds no password").arg(Var);
        return false;
    }
    return true;
}

// The stored password; false when a value is stored but cannot be read
// (damaged, or written under another pass phrase).
bool storedPassword(const TConfigSection& Config, TSharedSecret& Password) {
    TSecret Secret;
    const bool Read = DecryptStoredPassword(Config.Password, Secret);
    Password = ShareSecret(std::move(Secret));
    return Read;
}

// Settings that cannot be read must not quietly turn into defaults: the run
// would make PDFs without the protection the user chose.
QString settingsFileError(const TIniFile& Ini) {
    switch (Ini.State()) {
    case TIniFile::TState::Unreadable:
        return QStringLiteral("cannot read the settings file '%1'").arg(Ini.FileName());
    case TIniFile::TState::Unusable:
        return QStringLiteral(
                   "the settings file '%1' is not a regular file or is larger than %2 bytes")
            .arg(Ini.FileName())
            .arg(TIniFile::MaxFileSize);
    case TIniFile::TState::Missing:
    case TIniFile::TState::Read:
        break;
    }
    return {};
}

QString lastUsed(const QString& SettingsFile, const QString& Section) {
    THistoryList History;
    History.LoadFromIni(SettingsFile, Section);
    return History.Count() > 0 ? History.Strings(0) : QString();
}

// The stored restriction bits as the window's check boxes take them:
// "nur Einfachausdruck" is read after "kein Drucken" and clears it. A value
// that is no number reads as none.
void applyStoredPermissions(const TConfigSection& Config, TCliConfig& C) {
    const int Bits = Config.Permissions;
    C.Encrypt = Bits & pbEncrypt;
    C.Restrictions.LowPrint = Bits & pbLowPrint;
    C.Restrictions.NoPrint = (Bits & pbNoPrint) && !C.Restrictions.LowPrint;
    C.Restrictions.NoExtract = Bits & pbNoExtract;
    C.Restrictions.NoEdit = Bits & pbNoEdit;
    C.Restrictions.NoFill = Bits & pbNoFill;
    // 0 stands for "keine Einschränkungen": no security even with a password.
    C.NoLimit = (Bits & PermissionBitsMask) == 0;
}

void applyGivenRestrictions(const TCliRestrictions& R, TCliConfig& C) {
    C.Restrictions = TRestrictions{R.NoPrint, R.LowPrint, R.NoExtract, R.NoEdit, R.NoFill};
    C.Encrypt = R.ViewPassword;
    C.NoLimit = false;
}

// Why the password cannot protect PDFs with the key length, checked before
// the first file: every file would fail alike.
QString keyLengthPasswordError(const TCliConfig& C) {
    if (C.KeyLength != QLatin1String(Aes256KeyLength))
        return C.Password && Rc4PasswordError(*C.Password).isEmpty()
                   ? QString()
                   : QStringLiteral("the password holds characters that 40 and 128 bit "
                                    "encryption cannot carry; choose -k 256 (AES)");
    TGsJob Job;
    Job.KeyLength = C.KeyLength;
    Job.Password = C.Password;
    const QString Reason = SecurityPasswordError(Job);
    return Reason.isEmpty()
               ? QString()
               : QStringLiteral("the password cannot protect PDFs with 256 bit (AES): %1")
                     .arg(Reason);
}

} // namespace

QString CliSettingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/velmora.ini");
}

bool FirstLineOf(QByteArray& Data, TSharedSecret& Line) {
    qsizetype End = Data.indexOf('\n');
    if (End < 0)
        End = Data.size();
    if (End > 0 && Data[End - 1] == '\r')
        --End;
    const bool Decoded = takeUtf8Secret(QByteArrayView(Data.constData(), End), Line);
    WipeBytes(Data);
    return Decoded;
}

TCliResolve ResolveCliOptions(const TCliOptions& O, const QString& SettingsFile) {
    TCliResolve R;
    TCliConfig& C = R.Config;
    C.PatternsText = CliPatternsText(O.Patterns);
    C.Jobs = O.Jobs;
    C.Engine = O.Engine;
    C.JsonReport = O.JsonReport;
    C.Quiet = O.Quiet;
    C.Merge = O.Merge;
    if (O.FilesFrom && !readFileList(*O.FilesFrom, O.NullSeparated, C.Files.emplace(), R.Error))
        return R;
    C.PdfOptions.PdfA = O.PdfA;
    C.PdfOptions.EpsCrop = O.EpsCrop;
    C.PdfOptions.NoAutoRotate = O.NoAutoRotate;
    C.PdfOptions.Gray = O.Gray;
    C.PdfOptions.Linearize = O.Linearize;
    C.PdfOptions.Paper = O.Paper.value_or(QString());

    if (O.PasswordFile && !readPasswordFile(*O.PasswordFile, C.Password, R.Error))
        return R;
    if (O.PasswordEnv && !readPasswordEnv(*O.PasswordEnv, C.Password, R.Error))
        return R;
    const bool PasswordGiven = O.PasswordFile || O.PasswordEnv;

    bool StoredPasswordUnread = false;
    // A damaged Permissions value would read as "keine Einschränkungen" and
    // quietly give PDFs without any protection.
    bool PermissionsUnread = false;
    if (O.UseSettings) {
        const TIniFile Ini(SettingsFile);
        R.Error = settingsFileError(Ini);
        if (!R.Error.isEmpty())
            return R;
        const TConfigSection Config = TConfigSection::Read(Ini);
        C.GsDir = Config.GsDir;
        C.KeyLength = KeyLengthFor(Config.KeyLengthIndex);
        // As the window's radio group; -1 (none) runs with Ghostscript's default.
        C.ProfileIndex = Config.ProfileIndex;
        if (!PasswordGiven)
            StoredPasswordUnread = !storedPassword(Config, C.Password);
        if (!O.Restrictions.Any()) {
            applyStoredPermissions(Config, C);
            PermissionsUnread =
                Config.PermissionsDamaged && (PasswordGiven || !Config.Password.isEmpty());
        }
        C.TimeoutSeconds = Config.Timeout.Value;
        C.MemoryPerFileMiB = Config.MemoryPerFile.Value;
        // The options say only "on" (or "off" for rotation): given, they win.
        if (!O.PdfA)
            C.PdfOptions.PdfA = Config.PdfA.Value;
        if (!O.EpsCrop)
            C.PdfOptions.EpsCrop = Config.EpsCrop.Value;
        if (!O.NoAutoRotate)
            C.PdfOptions.NoAutoRotate = !Config.AutoRotate.Value;
        if (!O.Gray)
            C.PdfOptions.Gray = Config.Gray.Value;
        if (!O.Linearize)
            C.PdfOptions.Linearize = Config.Linearize.Value;
        if (!O.Paper)
            C.PdfOptions.Paper = Config.Paper.Value;
        // A paper name this version does not know changes no page; the run
        // goes ahead, as the window's would.
        if (!O.Paper && Config.Paper.Text && Config.Paper.Value.isEmpty() &&
            !Config.Paper.Text->trimmed().isEmpty())
            R.Warnings << QStringLiteral("the settings file '%1' names an unknown paper size "
                                         "(Paper=%2); the pages keep their size")
                              .arg(SettingsFile, *Config.Paper.Text);
        C.SourceDir = lastUsed(SettingsFile, SourceSection);
        C.DestDir = lastUsed(SettingsFile, DestSection);
    }
    if (O.GsDir)
        C.GsDir = *O.GsDir;
    if (O.SourceDir)
        C.SourceDir = *O.SourceDir;
    if (O.DestDir)
        C.DestDir = *O.DestDir;
    if (O.ProfileIndex)
        C.ProfileIndex = *O.ProfileIndex;
    if (O.KeyLength)
        C.KeyLength = *O.KeyLength;
    if (O.TimeoutSeconds)
        C.TimeoutSeconds = *O.TimeoutSeconds;
    if (O.MemoryPerFileMiB)
        C.MemoryPerFileMiB = *O.MemoryPerFileMiB;
    if (O.Restrictions.Any())
        applyGivenRestrictions(O.Restrictions, C);
    // A password typed for this run always encrypts, even where the settings
    // file says "keine Einschränkungen".
    if (PasswordGiven)
        C.NoLimit = false;
    if (PermissionsUnread)
        R.Error = QStringLiteral("the restrictions stored in the settings file '%1' "
                                 "(Permissions) are not a number; give them with --view-password, "
                                 "--no-print, --low-print, --no-extract, --no-edit or --no-fill")
                      .arg(SettingsFile);
    else if (StoredPasswordUnread && !C.NoLimit)
        R.Error = QStringLiteral("the password stored in the settings file '%1' cannot be read; "
                                 "give one with --password-file or --password-env")
                      .arg(SettingsFile);
    else if (O.Restrictions.Any() && !PasswordGiven && !HasSecret(C.Password))
        R.Error =
            QStringLiteral("restrictions and --view-password need a password "
                           "(--password-file, --password-env, or one stored in the settings file)");
    if (R.Error.isEmpty() && !C.NoLimit && !HasSecret(C.Password))
        R.Warnings << QStringLiteral("the settings file '%1' sets restrictions but no password; "
                                     "restrictions only work with a password, so the PDFs are "
                                     "written without protection")
                          .arg(SettingsFile);
    if (!HasSecret(C.Password))
        C.NoLimit = true;
    if (R.Error.isEmpty() && !C.NoLimit)
        R.Error = keyLengthPasswordError(C);
    if (R.Error.isEmpty() && C.PdfOptions.PdfA && !C.NoLimit)
        R.Error = QStringLiteral("PDF/A (--pdfa or PdfA in the settings file '%1') forbids "
                                 "encryption, but a password would encrypt the PDFs")
                      .arg(SettingsFile);
    // The files are listed with full paths, as the window's absolute source
    // folder gives them.
    C.SourceDir = C.SourceDir.isEmpty() ? currentFolder() : absoluteFolder(C.SourceDir);
    return R;
}
