/*
 * Turns the [Config] and [Printer] sections of an INI file into structs, puts the [Config] values
 * back, and converts the PDF password between memory and its stored text. A read fetches a key's
 * raw text, parses it, checks its range and falls back to a default; for some keys the raw text
 * travels along so that an untouched value can be put back as it was. Writing only records values
 * in the TIniFile, and the caller has to follow with UpdateFile. The password passes through Read
 * and Write in its stored form; encrypting and decrypting are separate calls for whoever needs the
 * plain text.
 */
#include "settings/SettingsSchema.h"

#include "common/AnsiText.h"
#include "common/PaperSizes.h"
#include "crypto/Crypt.h"
#include "crypto/SecureWipe.h"
#include "settings/IniFile.h"

#include <algorithm>
#include <climits>
#include <string>

namespace {

// The mark in front of the stored form that holds UTF-8. "{" is no digit of
// the older form's base-85 text, so no older value begins with it; and a
// program that knows only the older form reads the mark as digits, which
// shifts every byte after it: the container's check fails, and that program
// takes the value for one it cannot read rather than for a wrong password.
const QString Utf8Mark = QStringLiteral("{utf8}");
// Room for StoredPasswordMaxChars characters of up to four bytes each.
constexpr int StoredUtf8MaxBytes = 4 * StoredPasswordMaxChars;

// Asks ValueExists first because ReadString with an empty default gives the same result for an
// absent key and an empty one. The difference matters in writeKept: nullopt keeps the key out of
// the file, an empty text is written back.
std::optional<QString> textOf(const TIniFile& Ini, QLatin1String Key) {
    if (!Ini.ValueExists(ConfigKey::Section, Key))
        return std::nullopt;
    return Ini.ReadString(ConfigKey::Section, Key, QString());
}

// An integer from Min to Max; nullopt when absent, empty, no number or outside.
std::optional<int> intIn(const std::optional<QString>& Text, int Min, int Max) {
    int value = 0;
    if (!Text || !TIniFile::ParseInteger(*Text, value) || value < Min || value > Max)
        return std::nullopt;
    return value;
}

// A number outside the range gives Default, not the nearest limit: with Min 1, the text "0" for
// Jobs gives DefaultJobs() and not 1.
int intFrom(const std::optional<QString>& Text, int Default, int Min, int Max) {
    return intIn(Text, Min, Max).value_or(Default);
}

// Any integer other than 0 is on; absent, empty or no number: Default.
bool boolFrom(const std::optional<QString>& Text, bool Default) {
    int value = 0;
    if (!Text || !TIniFile::ParseInteger(*Text, value))
        return Default;
    return value != 0;
}

// Value and AsRead start equal, which writeKept takes as "not changed". The text "abc" for Timeout
// gives DefaultTimeoutSeconds in both, while Text goes on holding "abc".
TKeptValue<int> keptInt(const TIniFile& Ini, QLatin1String Key, int Default, int Min, int Max) {
    TKeptValue<int> kept;
    kept.Text = textOf(Ini, Key);
    kept.AsRead = kept.Value = intFrom(kept.Text, Default, Min, Max);
    return kept;
}

TKeptValue<bool> keptBool(const TIniFile& Ini, QLatin1String Key, bool Default) {
    TKeptValue<bool> kept;
    kept.Text = textOf(Ini, Key);
    kept.AsRead = kept.Value = boolFrom(kept.Text, Default);
    return kept;
}

// Trims only what is looked up; Text keeps the surrounding spaces, so an untouched value goes back
// exactly as it was.
TKeptValue<QString> keptPaper(const TIniFile& Ini) {
    TKeptValue<QString> kept;
    kept.Text = textOf(Ini, ConfigKey::Paper);
    kept.AsRead = kept.Value = kept.Text ? PaperSizeNamed(kept.Text->trimmed()) : QString();
    return kept;
}

// One overload per value type, so that writeKept can stay a single template: the T of the
// TKeptValue picks whether the value is recorded as a number, a flag or a string.
void writeValue(TIniFile& Ini, QLatin1String Key, int Value) {
    Ini.WriteInteger(ConfigKey::Section, Key, Value);
}
void writeValue(TIniFile& Ini, QLatin1String Key, bool Value) {
    Ini.WriteBool(ConfigKey::Section, Key, Value);
}
void writeValue(TIniFile& Ini, QLatin1String Key, const QString& Value) {
    Ini.WriteString(ConfigKey::Section, Key, Value);
}

// A changed value is written in this program's spelling, an unchanged one as its old text, and an
// unchanged one without text not at all. If Timeout was "abc" and stays at its default, "abc" is
// written; if it is set to another number, that number replaces it. A value changed and then set
// back to AsRead counts as unchanged.
template <typename T> void writeKept(TIniFile& Ini, QLatin1String Key, const TKeptValue<T>& Kept) {
    if (Kept.Value != Kept.AsRead)
        writeValue(Ini, Key, Kept.Value);
    else if (Kept.Text)
        Ini.WriteString(ConfigKey::Section, Key, *Kept.Text);
}

// All or nothing for the rectangle: a Width of "0" falls below 1 and drops the whole placement, as
// a rectangle made partly of defaults would fit no window. Left and Top may be negative, down to
// -1048576. A damaged Maximized only reads as false.
std::optional<TWindowPlacement> placementFrom(const TIniFile& Ini) {
    constexpr int Max = MaxPlacementCoordinate;
    const std::optional<int> left = intIn(textOf(Ini, ConfigKey::Left), -Max, Max);
    const std::optional<int> top = intIn(textOf(Ini, ConfigKey::Top), -Max, Max);
    const std::optional<int> width = intIn(textOf(Ini, ConfigKey::Width), 1, Max);
    const std::optional<int> height = intIn(textOf(Ini, ConfigKey::Height), 1, Max);
    if (!left || !top || !width || !height)
        return std::nullopt;
    return TWindowPlacement{QRect(*left, *top, *width, *height),
                            boolFrom(textOf(Ini, ConfigKey::Maximized), false)};
}

// Overwrites before clearing, since clear() just sets the length to 0 and would leave the
// characters in the buffer.
void wipe(std::string& Bytes) {
    SecureWipe(Bytes.data(), Bytes.size());
    Bytes.clear();
}

// Bytes of Utf8 up to its MaxChars-th character.
std::size_t utf8Prefix(std::string_view Utf8, int MaxChars) {
    // The count is compared before it is raised, so the return happens at the first byte of
    // character MaxChars + 1. For "aé" and MaxChars 1, byte 0 raises the count to 1 and byte 1,
    // where "é" begins, returns 1. The cut thus falls between characters.
    int chars = 0;
    for (std::size_t i = 0; i < Utf8.size(); ++i) {
        // A character begins at every byte that is no continuation byte.
        if ((static_cast<unsigned char>(Utf8[i]) & 0xC0) != 0x80 && chars++ == MaxChars)
            return i;
    }
    return Utf8.size();
}

// Code is the text behind the mark. Password is assigned only after the checks, so a refused value
// leaves it as DecryptStoredPassword cleared it.
bool decryptUtf8(const QString& Code, TSecret& Password) {
    std::string key = BuiltInPassPhrase();
    std::string plain = DecryptString(key, Code.toLatin1().toStdString(), false);
    wipe(key);
    TSecret secret{std::string_view(plain)};
    wipe(plain);
    // Not valid UTF-8 would put a password nobody typed into the field.
    if (secret.IsEmpty() || !secret.IsValidUtf8())
        return false;
    Password = std::move(secret);
    return true;
}

// The older form: Windows-1252 bytes.
bool decryptAnsi(const QString& Code, TSecret& Password) {
    std::string code = ToAnsiCodePage(Code);
    std::string key = BuiltInPassPhrase();
    std::string plain = DecryptString(key, code, false);
    wipe(key);
    wipe(code);
    QString text = FromAnsiCodePage(plain);
    wipe(plain);
    // An empty result counts as failure: EncryptStoredPassword gives no code for an empty
    // password, so a code that yields nothing did not decrypt.
    Password = TSecret::TakeText(text);
    return !Password.IsEmpty();
}

} // namespace

// The defaults given here appear again in the calls in Read; change both together. Text stays
// nullopt, so a section that was never read writes these keys only where Value was changed.
TConfigSection::TConfigSection() {
    Timeout.Value = Timeout.AsRead = DefaultTimeoutSeconds;
    MemoryPerFile.Value = MemoryPerFile.AsRead = DefaultMemoryPerFileMiB;
    Jobs.Value = Jobs.AsRead = DefaultJobs();
    AutoRotate.Value = AutoRotate.AsRead = true;
}

TConfigSection TConfigSection::Read(const TIniFile& Ini) {
    TConfigSection s;
    const QString section = ConfigKey::Section;
    s.GsDir = Ini.ReadString(section, ConfigKey::GsDir, s.GsDir);
    s.Password = Ini.ReadString(section, ConfigKey::Password, QString());
    s.Permissions = Ini.ReadInteger(section, ConfigKey::Permissions, 0, s.PermissionsDamaged);
    // Without a password there is no protection to lose, so the damaged text is not kept and Write
    // replaces it with the number.
    if (s.PermissionsDamaged && !s.Password.isEmpty())
        s.KeptPermissions = Ini.ReadString(section, ConfigKey::Permissions, QString());
    // An index out of range is treated differently in these two: KeyLength "7" gives the default
    // 1, while Profile "9" is clamped to the last item, 4, and "-5" to -1.
    s.KeyLengthIndex =
        intFrom(textOf(Ini, ConfigKey::KeyLength), DefaultKeyLengthIndex, 0, KeyLengthItems - 1);
    s.ProfileIndex =
        std::clamp(Ini.ReadInteger(section, ConfigKey::Profile, 0), -1, ProfileItems - 1);
    s.Timeout = keptInt(Ini, ConfigKey::Timeout, DefaultTimeoutSeconds, 0, INT_MAX);
    s.MemoryPerFile =
        keptInt(Ini, ConfigKey::MemoryPerFile, DefaultMemoryPerFileMiB, 0, MaxMemoryPerFileMiB);
    s.Jobs = keptInt(Ini, ConfigKey::Jobs, DefaultJobs(), 1, MaxJobs);
    s.PdfA = keptBool(Ini, ConfigKey::PdfA, false);
    s.EpsCrop = keptBool(Ini, ConfigKey::EpsCrop, false);
    s.AutoRotate = keptBool(Ini, ConfigKey::AutoRotate, true);
    s.Gray = keptBool(Ini, ConfigKey::Gray, false);
    s.Linearize = keptBool(Ini, ConfigKey::Linearize, false);
    s.Paper = keptPaper(Ini);
    s.Merge = keptBool(Ini, ConfigKey::Merge, false);
    s.Placement = placementFrom(Ini);
    return s;
}

// Changes Ini in memory only. While KeptPermissions is set, Permissions is passed over, so code
// that sets new restrictions must reset KeptPermissions or they are not saved.
void TConfigSection::Write(TIniFile& Ini) const {
    const QString section = ConfigKey::Section;
    Ini.WriteString(section, ConfigKey::GsDir, GsDir);
    if (KeptPermissions)
        Ini.WriteString(section, ConfigKey::Permissions, *KeptPermissions);
    else
        Ini.WriteInteger(section, ConfigKey::Permissions, Permissions);
    Ini.WriteInteger(section, ConfigKey::KeyLength, KeyLengthIndex);
    Ini.WriteString(section, ConfigKey::Password, Password);
    Ini.WriteInteger(section, ConfigKey::Profile, ProfileIndex);
    writeKept(Ini, ConfigKey::Timeout, Timeout);
    writeKept(Ini, ConfigKey::PdfA, PdfA);
    writeKept(Ini, ConfigKey::MemoryPerFile, MemoryPerFile);
    writeKept(Ini, ConfigKey::Jobs, Jobs);
    writeKept(Ini, ConfigKey::EpsCrop, EpsCrop);
    writeKept(Ini, ConfigKey::AutoRotate, AutoRotate);
    writeKept(Ini, ConfigKey::Gray, Gray);
    writeKept(Ini, ConfigKey::Linearize, Linearize);
    writeKept(Ini, ConfigKey::Paper, Paper);
    writeKept(Ini, ConfigKey::Merge, Merge);
    // Without a placement the five keys are not touched, and Ini keeps whatever it holds for them.
    if (Placement) {
        Ini.WriteInteger(section, ConfigKey::Left, Placement->Normal.x());
        Ini.WriteInteger(section, ConfigKey::Top, Placement->Normal.y());
        Ini.WriteInteger(section, ConfigKey::Width, Placement->Normal.width());
        Ini.WriteInteger(section, ConfigKey::Height, Placement->Normal.height());
        Ini.WriteBool(section, ConfigKey::Maximized, Placement->Maximized);
    }
}

// Cuts the password at a character boundary before encrypting. For valid UTF-8, 64 characters take
// at most 256 bytes, which is the limit passed to EncryptString. The plain copy and the pass
// phrase are wiped as soon as the code exists.
QString EncryptStoredPassword(const TSecret& Password) {
    if (Password.IsEmpty())
        return QString();
    const std::string_view bytes = Password.View();
    std::string plain(bytes.substr(0, utf8Prefix(bytes, StoredPasswordMaxChars)));
    std::string key = BuiltInPassPhrase();
    const std::string code = EncryptString(key, plain, StoredUtf8MaxBytes, false);
    wipe(plain);
    wipe(key);
    // No code means no mark either: a mark alone would be a stored value that is not empty, and
    // DecryptStoredPassword would no longer read it as "no password".
    return code.empty() ? QString() : Utf8Mark + QString::fromLatin1(code);
}

// Clears Password first, so that the early returns and the failing paths leave no earlier password
// behind. The mark alone decides which form is tried; there is no second attempt with the other.
bool DecryptStoredPassword(const QString& Stored, TSecret& Password) {
    Password.Clear();
    if (Stored.isEmpty())
        return true;
    if (Stored.startsWith(Utf8Mark))
        return decryptUtf8(Stored.mid(Utf8Mark.size()), Password);
    return decryptAnsi(Stored, Password);
}

// Uses the same cut as EncryptStoredPassword: 64 characters reach the end and pass, with 65 the
// prefix stops before the last one and the sizes differ.
bool StoredPasswordKeeps(const TSecret& Password) {
    const std::string_view bytes = Password.View();
    return Password.IsValidUtf8() && utf8Prefix(bytes, StoredPasswordMaxChars) == bytes.size();
}

TPrinterSection TPrinterSection::Read(const TIniFile& Ini, const QString& Home) {
    TPrinterSection Printer;
    const QString Text =
        Ini.ReadString(PrinterKey::Section, PrinterKey::PdfDir, QString()).trimmed();
    // One trailing slash is dropped so that the joins below do not double it: "/home/u/" with
    // "~/out" gives "/home/u" + "/out". Only "~" alone or before a slash means the home; "~x/out"
    // is a relative name and becomes "/home/u/~x/out".
    const QString Base = Home.endsWith(u'/') ? Home.chopped(1) : Home;
    if (Text.isEmpty())
        Printer.PdfDir = Base + u'/' + DefaultPdfDirName;
    else if (Text.startsWith(u'/'))
        Printer.PdfDir = Text;
    else if (Text == QLatin1String("~"))
        Printer.PdfDir = Base;
    else if (Text.startsWith(QLatin1String("~/")))
        Printer.PdfDir = Base + Text.mid(1);
    else
        Printer.PdfDir = Base + u'/' + Text;
    return Printer;
}
