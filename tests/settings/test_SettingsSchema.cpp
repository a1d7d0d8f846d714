// The [Config] section as the schema reads and writes it: each key's value
// when it is absent, in range, out of range or damaged, and what is written
// back; and the stored password.
#include "settings/SettingsSchema.h"

#include "settings/IniFile.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>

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
    TConfigSection Config = readConfig("Timeout=abc\nPdfA=ja\nMemoryPerFile=64");
    Config.Timeout.Value = 30;
    Config.PdfA.Value = true;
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
}

TEST(SettingsSchema, StoredPasswordRoundTrips) {
    for (const QString& Typed : {QStringLiteral("geheim"), QStringLiteral("€uro äöü ß"),
                                 QStringLiteral("  blanks  "), QString(64, u'x')}) {
        const QString Stored = EncryptStoredPassword(TSecret::FromText(Typed));
        EXPECT_FALSE(Stored.isEmpty());
        EXPECT_FALSE(Stored.contains(Typed));
        TSecret Back;
        ASSERT_TRUE(DecryptStoredPassword(Stored, Back)) << Typed.toStdString();
        EXPECT_EQ(TSecretQString(Back).Text(), Typed);
        EXPECT_TRUE(StoredPasswordKeeps(TSecret::FromText(Typed)));
    }
    TSecret None;
    EXPECT_TRUE(EncryptStoredPassword(None).isEmpty());
    EXPECT_TRUE(DecryptStoredPassword(QString(), None));
    EXPECT_TRUE(None.IsEmpty());
}

TEST(SettingsSchema, AStoredPasswordThatDoesNotDecryptIsUnreadable) {
    const QString Good = EncryptStoredPassword(TSecret::FromText(QStringLiteral("geheim")));
    QString Edited = Good;
    Edited[20] = Edited[20] == u'!' ? u'"' : u'!';
    for (const QString& Stored : {QStringLiteral("this is not a stored password"), Good.chopped(6),
                                  Good.left(10), Edited}) {
        TSecret Password = TSecret::FromText(QStringLiteral("left over"));
        EXPECT_FALSE(DecryptStoredPassword(Stored, Password)) << Stored.toStdString();
        EXPECT_TRUE(Password.IsEmpty());
    }
}

} // namespace
