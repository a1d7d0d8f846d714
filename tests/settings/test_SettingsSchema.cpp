// The [Config] section as the schema reads and writes it: each key's value
// when it is absent, in range, out of range or damaged, and what is written
// back; and the stored password.
#include "settings/SettingsSchema.h"

#include "common/AnsiText.h"
#include "crypto/Crypt.h"
#include "settings/IniFile.h"

#include <gtest/gtest.h>

#include <QString>
#include <QThread>

#include <algorithm>
#include <optional>
#include <string>

namespace {

TConfigSection readConfig(const QByteArray& Lines) {
    return TConfigSection::Read(TIniFile::FromBytes("[Config]\n" + Lines + "\n"));
}

// What Config writes for Key: its text, nullopt when it writes none.
std::optional<QString> writtenText(const TConfigSection& Config, QLatin1String Key) {
    TIniFile Ini = TIniFile::FromBytes("[Config]\n");
    Config.Write(Ini);
    if (!Ini.ValueExists(ConfigKey::Section, Key))
        return std::nullopt;
    return Ini.ReadString(ConfigKey::Section, Key, QString());
}

// The value the program uses for Key, booleans as 0 and 1.
int valueOf(const TConfigSection& C, QLatin1String Key) {
    const std::pair<QLatin1String, int> Values[] = {
        {ConfigKey::Permissions, C.Permissions},
        {ConfigKey::KeyLength, C.KeyLengthIndex},
        {ConfigKey::Profile, C.ProfileIndex},
        {ConfigKey::Timeout, C.Timeout.Value},
        {ConfigKey::MemoryPerFile, C.MemoryPerFile.Value},
        {ConfigKey::PdfA, C.PdfA.Value},
        {ConfigKey::Jobs, C.Jobs.Value},
        {ConfigKey::EpsCrop, C.EpsCrop.Value},
        {ConfigKey::AutoRotate, C.AutoRotate.Value},
        {ConfigKey::Gray, C.Gray.Value},
        {ConfigKey::Linearize, C.Linearize.Value},
    };
    for (const auto& [Name, Value] : Values)
        if (Name == Key)
            return Value;
    ADD_FAILURE() << "no value for " << Key.data();
    return 0;
}

struct TKeyCase {
    QLatin1String Key;
    const char* Text;  // the value in the file; nullptr: the key is absent
    int Value;         // what the program uses
    const char* Saved; // what is written back unchanged; nullptr: nothing
};

// Keys with a control are written as the program holds them; the others as
// the file held them, damaged or absent alike.
const TKeyCase KeyCases[] = {
    {ConfigKey::Permissions, nullptr, 0, "0"},
    {ConfigKey::Permissions, "0x21", 33, "33"},
    {ConfigKey::Permissions, "64", 64, "64"}, // the window's boxes drop the bit
    {ConfigKey::Permissions, "2x", 0, "0"},   // damaged, no password: none
    {ConfigKey::KeyLength, nullptr, 1, "1"},
    {ConfigKey::KeyLength, "0", 0, "0"},
    {ConfigKey::KeyLength, "2", 2, "2"},
    {ConfigKey::KeyLength, "3", 1, "1"},
    {ConfigKey::KeyLength, "-1", 1, "1"},
    {ConfigKey::KeyLength, "zwei", 1, "1"},
    {ConfigKey::Profile, nullptr, 0, "0"},
    {ConfigKey::Profile, "4", 4, "4"},
    {ConfigKey::Profile, "9", 4, "4"},
    {ConfigKey::Profile, "-1", -1, "-1"},
    {ConfigKey::Profile, "-5", -1, "-1"},
    {ConfigKey::Profile, "zwei", 0, "0"},
    {ConfigKey::Timeout, nullptr, DefaultTimeoutSeconds, nullptr},
    {ConfigKey::Timeout, "30", 30, "30"},
    {ConfigKey::Timeout, "0", 0, "0"},
    {ConfigKey::Timeout, "0x3C", 60, "0x3C"},
    {ConfigKey::Timeout, "2147483647", 2147483647, "2147483647"},
    {ConfigKey::Timeout, "-5", DefaultTimeoutSeconds, "-5"},
    {ConfigKey::Timeout, "abc", DefaultTimeoutSeconds, "abc"},
    {ConfigKey::Timeout, "", DefaultTimeoutSeconds, ""},
    {ConfigKey::MemoryPerFile, nullptr, DefaultMemoryPerFileMiB, nullptr},
    {ConfigKey::MemoryPerFile, "0", 0, "0"},
    {ConfigKey::MemoryPerFile, "1048576", MaxMemoryPerFileMiB, "1048576"},
    {ConfigKey::MemoryPerFile, "1048577", DefaultMemoryPerFileMiB, "1048577"},
    {ConfigKey::MemoryPerFile, "-1", DefaultMemoryPerFileMiB, "-1"},
    {ConfigKey::MemoryPerFile, "viel", DefaultMemoryPerFileMiB, "viel"},
    {ConfigKey::PdfA, nullptr, 0, nullptr},
    {ConfigKey::PdfA, "1", 1, "1"},
    {ConfigKey::PdfA, "7", 1, "7"},
    {ConfigKey::PdfA, "0", 0, "0"},
    {ConfigKey::PdfA, "ja", 0, "ja"},
    {ConfigKey::PdfA, "", 0, ""},
    {ConfigKey::Jobs, nullptr, DefaultJobs(), nullptr},
    {ConfigKey::Jobs, "1", 1, "1"},
    {ConfigKey::Jobs, "256", MaxJobs, "256"},
    {ConfigKey::Jobs, "257", DefaultJobs(), "257"},
    {ConfigKey::Jobs, "0", DefaultJobs(), "0"},
    {ConfigKey::Jobs, "-2", DefaultJobs(), "-2"},
    {ConfigKey::Jobs, "viele", DefaultJobs(), "viele"},
    {ConfigKey::EpsCrop, nullptr, 0, nullptr},
    {ConfigKey::EpsCrop, "1", 1, "1"},
    {ConfigKey::EpsCrop, "0", 0, "0"},
    {ConfigKey::EpsCrop, "ja", 0, "ja"},
    {ConfigKey::AutoRotate, nullptr, 1, nullptr},
    {ConfigKey::AutoRotate, "0", 0, "0"},
    {ConfigKey::AutoRotate, "0x0", 0, "0x0"},
    {ConfigKey::AutoRotate, "1", 1, "1"},
    {ConfigKey::AutoRotate, "nein", 1, "nein"},
    {ConfigKey::AutoRotate, "", 1, ""},
    {ConfigKey::Gray, nullptr, 0, nullptr},
    {ConfigKey::Gray, "1", 1, "1"},
    {ConfigKey::Gray, "grau", 0, "grau"},
    {ConfigKey::Linearize, nullptr, 0, nullptr},
    {ConfigKey::Linearize, "1", 1, "1"},
    {ConfigKey::Linearize, "0", 0, "0"},
};

TEST(SettingsSchema, EachKeyReadsAndIsWrittenBackByItsRule) {
    for (const TKeyCase& K : KeyCases) {
        const QByteArray Line = K.Text ? QByteArray(K.Key.data()) + '=' + K.Text : QByteArray();
        SCOPED_TRACE(K.Text ? Line.constData()
                            : (QByteArray(K.Key.data()) + " absent").constData());
        const TConfigSection Config = readConfig(Line);
        EXPECT_EQ(valueOf(Config, K.Key), K.Value);
        const std::optional<QString> Saved = writtenText(Config, K.Key);
        ASSERT_EQ(Saved.has_value(), K.Saved != nullptr);
        if (Saved) {
            EXPECT_EQ(*Saved, QString::fromUtf8(K.Saved));
        }
    }
}

TEST(SettingsSchema, AKeptValueThatChangesIsWrittenAsANumber) {
    TConfigSection Config = readConfig("Timeout=abc\nPdfA=ja\nMemoryPerFile=64\nAutoRotate=1");
    Config.Timeout.Value = 30;
    Config.PdfA.Value = true;
    Config.AutoRotate.Value = false;
    EXPECT_EQ(writtenText(Config, ConfigKey::AutoRotate), QStringLiteral("0"));
    EXPECT_EQ(writtenText(Config, ConfigKey::Timeout), QStringLiteral("30"));
    EXPECT_EQ(writtenText(Config, ConfigKey::PdfA), QStringLiteral("1"));
    EXPECT_EQ(writtenText(Config, ConfigKey::MemoryPerFile), QStringLiteral("64"));
    // Set back to what was read, the file's own text is kept again.
    Config.PdfA.Value = false;
    EXPECT_EQ(writtenText(Config, ConfigKey::PdfA), QStringLiteral("ja"));
    // An absent key that gets a value other than its default is written.
    TConfigSection Absent = readConfig("");
    Absent.PdfA.Value = true;
    EXPECT_EQ(writtenText(Absent, ConfigKey::PdfA), QStringLiteral("1"));
}

// The paper size by its name; one this version does not know changes no
// page and is written back as it was, until another is chosen.
TEST(SettingsSchema, PaperIsANameOfTheListOrNone) {
    const struct {
        const char* Text; // nullptr: absent
        const char* Value;
        const char* Saved; // nullptr: nothing
    } Cases[] = {
        {nullptr, "", nullptr}, {"a4", "a4", "a4"},          {"Letter", "letter", "Letter"},
        {" a5 ", "a5", "a5"},   {"legal", "legal", "legal"}, {"b5", "", "b5"},
        {"", "", ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text ? C.Text : "absent");
        TConfigSection Config = readConfig(C.Text ? QByteArray("Paper=") + C.Text : QByteArray());
        EXPECT_EQ(Config.Paper.Value, QString::fromLatin1(C.Value));
        const std::optional<QString> Saved = writtenText(Config, ConfigKey::Paper);
        ASSERT_EQ(Saved.has_value(), C.Saved != nullptr);
        if (Saved) {
            EXPECT_EQ(*Saved, QString::fromLatin1(C.Saved));
        }
        Config.Paper.Value = QStringLiteral("a3");
        EXPECT_EQ(writtenText(Config, ConfigKey::Paper), QStringLiteral("a3"));
        // "wie im Dokument" chosen over a name is written as an empty value.
        Config.Paper.Value.clear();
        if (*C.Value) {
            EXPECT_EQ(writtenText(Config, ConfigKey::Paper), QString());
        }
    }
}

// A damaged Permissions value would read as "keine Einschränkungen": beside
// a stored password it is kept as it is until the restrictions are chosen.
TEST(SettingsSchema, DamagedPermissionsAreKeptBesideAStoredPassword) {
    const TConfigSection Alone = readConfig("Permissions=2x");
    EXPECT_TRUE(Alone.PermissionsDamaged);
    EXPECT_FALSE(Alone.KeptPermissions);

    TConfigSection WithPassword = readConfig("Permissions=2 ; kein Drucken\nPassword=abc");
    EXPECT_TRUE(WithPassword.PermissionsDamaged);
    EXPECT_EQ(WithPassword.Permissions, 0);
    EXPECT_EQ(writtenText(WithPassword, ConfigKey::Permissions),
              QStringLiteral("2 ; kein Drucken"));
    WithPassword.KeptPermissions.reset();
    WithPassword.Permissions = 2;
    EXPECT_EQ(writtenText(WithPassword, ConfigKey::Permissions), QStringLiteral("2"));

    for (const char* Good : {"", "Permissions=", "Permissions= 3 ", "Permissions=0xFFFFFFC3"})
        EXPECT_FALSE(readConfig(QByteArray(Good) + "\nPassword=abc").PermissionsDamaged) << Good;
}

TEST(SettingsSchema, AnEmptyFileGivesTheDefaults) {
    const TConfigSection C = readConfig("");
    EXPECT_EQ(C.GsDir, QStringLiteral("/usr"));
    EXPECT_EQ(C.Permissions, 0);
    EXPECT_EQ(C.KeyLengthIndex, 1);
    EXPECT_EQ(C.ProfileIndex, 0);
    EXPECT_TRUE(C.Password.isEmpty());
    EXPECT_EQ(C.Timeout.Value, 600);
    EXPECT_EQ(C.MemoryPerFile.Value, 512);
    EXPECT_FALSE(C.PdfA.Value);
    EXPECT_EQ(C.Jobs.Value, std::clamp(QThread::idealThreadCount(), 1, MaxJobs)); // one per core
    EXPECT_FALSE(C.EpsCrop.Value);
    EXPECT_TRUE(C.AutoRotate.Value);
    EXPECT_FALSE(C.Gray.Value || C.Linearize.Value);
    EXPECT_TRUE(C.Paper.Value.isEmpty());
}

TEST(SettingsSchema, WindowPlacementNeedsItsFourNumbers) {
    const struct {
        const char* Lines;
        std::optional<TWindowPlacement> Placement;
    } Cases[] = {
        {"Left=100\nTop=100\nWidth=800\nHeight=520", TWindowPlacement{{100, 100, 800, 520}, false}},
        {"Left=-1920\nTop=0x10\nWidth=640\nHeight=480\nMaximized=1",
         TWindowPlacement{{-1920, 16, 640, 480}, true}},
        {"Left=1\nTop=2\nWidth=3\nHeight=4\nMaximized=ja", TWindowPlacement{{1, 2, 3, 4}, false}},
        {"", std::nullopt},
        {"Left=100\nTop=100\nWidth=800", std::nullopt},
        {"Left=links\nTop=100\nWidth=800\nHeight=520", std::nullopt},
        {"Left=100\nTop=100\nWidth=0\nHeight=520", std::nullopt},
        {"Left=100\nTop=100\nWidth=800\nHeight=-520", std::nullopt},
        {"Left=2000000\nTop=100\nWidth=800\nHeight=520", std::nullopt},
        {"Left=100\nTop=100\nWidth=800\nHeight=2000000", std::nullopt},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(readConfig(C.Lines).Placement, C.Placement) << C.Lines;

    // Written whole, or not at all.
    TConfigSection Config = readConfig("");
    EXPECT_EQ(writtenText(Config, ConfigKey::Left), std::nullopt);
    EXPECT_EQ(writtenText(Config, ConfigKey::Maximized), std::nullopt);
    Config.Placement = TWindowPlacement{{-5, 7, 640, 480}, true};
    const std::pair<QLatin1String, const char*> Saved[] = {
        {ConfigKey::Left, "-5"},    {ConfigKey::Top, "7"},       {ConfigKey::Width, "640"},
        {ConfigKey::Height, "480"}, {ConfigKey::Maximized, "1"},
    };
    for (const auto& [Key, Text] : Saved)
        EXPECT_EQ(writtenText(Config, Key), QString::fromLatin1(Text)) << Key.data();
}

// The older form, as earlier versions write it: Windows-1252 bytes.
QString olderForm(const QString& Password) {
    return QString::fromLatin1(
        EncryptString(BuiltInPassPhrase(), ToAnsiCodePage(Password), 64, false));
}

// How earlier versions read the stored password (window and velmora-cli
// alike): Windows-1252 bytes, empty when the value does not decrypt.
QString olderReader(const QString& Stored) {
    return FromAnsiCodePage(DecryptString(BuiltInPassPhrase(), ToAnsiCodePage(Stored), false));
}

QString roundTrip(const QString& Typed) {
    TSecret Back;
    EXPECT_TRUE(DecryptStoredPassword(EncryptStoredPassword(TSecret::FromText(Typed)), Back));
    return TSecretQString(Back).Text();
}

TEST(SettingsSchema, StoredPasswordKeepsEveryCharacter) {
    const QString Euros(64, u'€'); // three bytes each
    const QString Typed[] = {
        QStringLiteral("geheim"),
        QStringLiteral("Ωmega123"),
        QStringLiteral("äöü€"),
        QStringLiteral("€uro äöü ß"),
        QStringLiteral("  blanks  "),
        QStringLiteral("日本語のパスワード"),
        QStringLiteral("\U0001F511 key"),
        QStringLiteral("\uFEFFbom") + QChar(0) + u'x',
        QString(64, u'x'),
        Euros,
    };
    for (const QString& T : Typed) {
        SCOPED_TRACE(T.toStdString());
        const QString Stored = EncryptStoredPassword(TSecret::FromText(T));
        EXPECT_FALSE(Stored.contains(T));
        EXPECT_TRUE(TIniFile::ValidValue(Stored));
        EXPECT_EQ(roundTrip(T), T);
        EXPECT_TRUE(StoredPasswordKeeps(TSecret::FromText(T)));
    }
    // Beyond 64 characters the rest is cut, never inside a character.
    EXPECT_EQ(roundTrip(Euros + u'€'), Euros);
    EXPECT_EQ(roundTrip(QString(63, u'x') + QStringLiteral("\U0001F511\U0001F511")),
              QString(63, u'x') + QStringLiteral("\U0001F511"));
    EXPECT_FALSE(StoredPasswordKeeps(TSecret::FromText(QString(65, u'x'))));
    // A broken surrogate half is no text: the field would not get it back.
    EXPECT_FALSE(StoredPasswordKeeps(TSecret::FromText(QString(QChar(0xD800)) + u'a')));

    TSecret None;
    EXPECT_TRUE(EncryptStoredPassword(None).isEmpty());
    EXPECT_TRUE(DecryptStoredPassword(QString(), None));
    EXPECT_TRUE(None.IsEmpty());
}

TEST(SettingsSchema, TheOlderFormStillReads) {
    for (const QString& Typed :
         {QStringLiteral("geheim"), QStringLiteral("äöü€ ß"), QString(64, u'x')}) {
        TSecret Back;
        ASSERT_TRUE(DecryptStoredPassword(olderForm(Typed), Back)) << Typed.toStdString();
        EXPECT_EQ(TSecretQString(Back).Text(), Typed);
    }
    // What the older form made of a character it lacks stays as it was stored.
    TSecret Back;
    ASSERT_TRUE(DecryptStoredPassword(olderForm(QStringLiteral("Ωmega123")), Back));
    EXPECT_EQ(TSecretQString(Back).Text(), QStringLiteral("?mega123"));
}

// An earlier version that finds the new form must not take it for a
// password: it reads nothing, tells that the stored password could not be
// read and keeps it in the file (velmora-cli --settings stops the run).
TEST(SettingsSchema, EarlierVersionsCannotReadTheNewForm) {
    for (const QString& Typed : {QStringLiteral("Ωmega123"), QStringLiteral("äöü€"),
                                 QStringLiteral("geheim"), QString(64, u'x')}) {
        // Every save draws a new salt: many of them, not one lucky value.
        for (int I = 0; I < 50; ++I) {
            const QString Stored = EncryptStoredPassword(TSecret::FromText(Typed));
            ASSERT_EQ(olderReader(Stored), QString()) << Typed.toStdString() << " " << I;
        }
    }
    // The reader of the older form is the one of earlier versions indeed.
    EXPECT_EQ(olderReader(olderForm(QStringLiteral("äöü€"))), QStringLiteral("äöü€"));
}

TEST(SettingsSchema, AStoredPasswordThatDoesNotDecryptIsUnreadable) {
    const QString Good = EncryptStoredPassword(TSecret::FromText(QStringLiteral("geheim")));
    QString Edited = Good;
    Edited[20] = Edited[20] == u'!' ? u'"' : u'!';
    // Encrypted text that is not UTF-8, behind the mark of the form that holds UTF-8.
    const QString NotUtf8 =
        QStringLiteral("{utf8}") +
        QString::fromLatin1(EncryptString(BuiltInPassPhrase(), "caf\xE9", 256, false));
    for (const QString& Stored : {QStringLiteral("this is not a stored password"), Good.chopped(6),
                                  Good.left(10), Edited, QStringLiteral("{utf8}"), NotUtf8}) {
        TSecret Password = TSecret::FromText(QStringLiteral("left over"));
        EXPECT_FALSE(DecryptStoredPassword(Stored, Password)) << Stored.toStdString();
        EXPECT_TRUE(Password.IsEmpty());
    }
}

} // namespace
