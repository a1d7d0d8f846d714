// From options to the values of a run: where the password comes from, and
// what --settings takes from the window's settings file, which it must never
// change.
#include "cli/CliSettings.h"

#include "common/AnsiText.h"
#include "common/NativePath.h"
#include "crypto/Crypt.h"
#include "settings/SettingsSchema.h"
#include "support/Secrets.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks how command line options, a password source and a settings file end up in the
// configuration of a run. Arguments go through ParseCliArguments in options() or byteOptions(),
// and the parsed options then go to ResolveCliOptions together with the path of a settings file,
// whose result carries an error, warnings and the configuration. The files read on the way are
// written by write() and settingsFile() into a temporary folder. The tests also share the process
// environment and the current folder: resolving takes a password variable out of the environment,
// so it has to be set again before a call that is to find it.
class CliSettings : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so every test starts with its own
    // empty folder, which goes away with its contents at the end. Within one test the names are
    // shared: writing "velmora.ini" twice replaces the first content.
    QTemporaryDir Dir;

    // Creates the file or cuts an old one to nothing, then writes the bytes as given, without line
    // end translation. F closes as the function returns, so the data has left Qt's buffer before
    // the caller hands the path to the resolver.
    QString write(const QString& Name, const QByteArray& Data) {
        const QString Path = Dir.filePath(Name);
        QFile F(Path);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Data);
        return Path;
    }

    // Takes plain UTF-8 arguments without a program name and fails the test on a parse error,
    // though it still returns the options. The strings are copied into QStrings here, so a pointer
    // into a temporary QByteArray only has to last for the call. Names with bytes that are not
    // UTF-8 need byteOptions() instead.
    static TCliOptions options(const std::vector<const char*>& Args) {
        QStringList List;
        for (const char* A : Args)
            List << QString::fromUtf8(A);
        TCliParse P = ParseCliArguments(List);
        EXPECT_TRUE(P.Error.isEmpty()) << P.Error.toStdString();
        return P.Options;
    }

    // Gives the text for a Password= line that the resolver can decrypt: the password in the ANSI
    // code page, encrypted with the built-in pass phrase. The tests with characters such as Ω go
    // through EncryptStoredPassword instead.
    static QByteArray stored(const QString& Password) {
        return QByteArray::fromStdString(
            EncryptString(BuiltInPassPhrase(), ToAnsiCodePage(Password), 64, false));
    }

    // A settings file as the window leaves it.
    QString settingsFile(int Permissions, const QString& Password = QStringLiteral("geheim"),
                         const QByteArray& KeyLength = "0") {
        // The section names do not match their contents: the source folder is in [Source], but
        // [Dest] holds the file pattern and [Files] the destination folder.
        // SettingsFillWhatIsNotGiven relies on this when it expects /home/u/pdf as the
        // destination. History1 is an older entry that must not be taken, and Settings=9 lies
        // beyond the last profile on purpose.
        return write(
            QStringLiteral("velmora.ini"),
            "[Config]\r\nGsDir=/opt/gs 10\r\nPermissions=" + QByteArray::number(Permissions) +
                "\r\nKeylength=" + KeyLength + "\r\nPassword=" + stored(Password) +
                "\r\nSettings=9\r\n[Source]\r\nHistory0=/home/u/ps\r\nHistory1=/old\r\n"
                "[Dest]\r\nHistory0=*.eps\r\n[Files]\r\nHistory0=/home/u/pdf\r\n");
    }
};

// The password is everything before the first line end, where both LF and CRLF count as one and a
// missing line end is accepted. Quotes, backslashes and blanks at either side are part of the
// password, so nothing may be trimmed or unescaped.
TEST_F(CliSettings, PasswordFileFirstLine) {
    struct Case {
        QByteArray Content;
        QString Password;
    } Cases[] = {
        {"p w\"\\ ä\n", QStringLiteral("p w\"\\ ä")},
        {"crlf\r\nsecond line\n", QStringLiteral("crlf")},
        {"no line end", QStringLiteral("no line end")},
        {"  blanks kept  \n", QStringLiteral("  blanks kept  ")},
    };
    for (const Case& C : Cases) {
        const QString File = write(QStringLiteral("pw"), C.Content);
        const TCliOptions O = options({"--password-file", File.toUtf8().constData()});
        // The empty settings path does no harm here, because without --settings no settings file
        // is read.
        const TCliResolve R = ResolveCliOptions(O, QString());
        ASSERT_TRUE(R.Error.isEmpty()) << R.Error.toStdString();
        EXPECT_EQ(TextOf(R.Config.Password), C.Password);
        // A password encrypts even without restrictions: owner password, P = -4.
        EXPECT_FALSE(R.Config.NoLimit);
        // Encrypt stands for the password needed to view the file, which comes from a stored
        // permission bit and not from the mere presence of a password.
        EXPECT_FALSE(R.Config.Encrypt);
    }
}

// An empty first line counts as no password, and the second line must not step in for it. The
// 70000 bytes without a line end are refused as too long instead of being cut to a shorter
// password, which would encrypt with something the user did not choose.
TEST_F(CliSettings, PasswordFileProblemsAreUsageErrors) {
    const QString Empty = write(QStringLiteral("empty"), "\nsecond\n");
    const QString Long = write(QStringLiteral("long"), QByteArray(70000, 'x'));
    for (const QString& File : {Empty, Long, Dir.filePath(QStringLiteral("missing"))}) {
        const TCliResolve R =
            ResolveCliOptions(options({"--password-file", File.toUtf8().constData()}), QString());
        // Whatever the reason, the message has to name the file, so that the user can tell which
        // argument was meant.
        EXPECT_TRUE(R.Error.contains(File)) << R.Error.toStdString();
    }
}

// The arguments as velmora-cli decodes them: by their bytes.
TCliOptions byteOptions(std::initializer_list<QByteArray> Args) {
    QStringList List;
    for (const QByteArray& A : Args)
        List << DecodePath(A);
    // DecodePath has already put the odd bytes into a form that EncodePath can turn back, so the
    // parser has to pass the strings on unchanged. QString::fromUtf8, as options() uses it, would
    // replace such bytes and lose the name.
    TCliParse P = ParseCliArguments(List);
    EXPECT_TRUE(P.Error.isEmpty()) << P.Error.toStdString();
    return P.Options;
}

// File names on Linux are bytes, and \xff, \xfe and the like never occur in valid UTF-8. The test
// follows such names from the arguments through the resolver and compares the bytes that come out,
// since a comparison of QStrings could hide a character that was replaced on both sides.
TEST_F(CliSettings, FoldersAndPasswordFileKeepTheirBytes) {
    const QByteArray Base = EncodePath(Dir.path());
    const QByteArray Cwd = Base + "/quelle\xff";
    // The folder and the password file are made with system calls, so that their names reach the
    // file system exactly as these bytes, without passing through the code under test.
    ASSERT_EQ(::mkdir(Cwd.constData(), 0755), 0);
    const QByteArray PwFile = Cwd + "/pw\xfe";
    const int Fd = ::open(PwFile.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(::write(Fd, "geheim\n", 7), 7);
    ::close(Fd);

    // Relative folders are taken against a current folder that is not UTF-8.
    const QString Old = QDir::currentPath();
    // From here on relative arguments are resolved in the odd folder. The current folder belongs
    // to the whole process, which is why the test goes back to the old one at its end.
    ASSERT_EQ(::chdir(Cwd.constData()), 0);
    // The source folder becomes absolute and is tidied: "../quelle\xff/./a\xfb/" loses its "..",
    // its "." and the slash at the end, and leaves Cwd + "/a\xfb". The destination stays as typed,
    // so "ziel\xfc" remains relative and Base + "/\xf9/" keeps its slash. Without -s the source is
    // the current folder.
    const struct {
        std::initializer_list<QByteArray> Args;
        QByteArray Source, Dest;
    } Cases[] = {
        {{}, Cwd, ""},
        {{"-s", "sub\xfd", "-d", "ziel\xfc"}, Cwd + "/sub\xfd", "ziel\xfc"},
        {{"-s", "../quelle\xff/./a\xfb/"}, Cwd + "/a\xfb", ""},
        {{"-s", Base + "/\xfa", "-d", Base + "/\xf9/"}, Base + "/\xfa", Base + "/\xf9/"},
        {{"--password-file", "pw\xfe"}, Cwd, ""},
    };
    for (const auto& C : Cases) {
        const TCliResolve R = ResolveCliOptions(byteOptions(C.Args), QString());
        EXPECT_TRUE(R.Error.isEmpty()) << R.Error.toStdString();
        EXPECT_EQ(EncodePath(R.Config.SourceDir).toStdString(), C.Source.toStdString());
        EXPECT_EQ(EncodePath(R.Config.DestDir).toStdString(), C.Dest.toStdString());
    }
    // The last case of the table opened "pw\xfe" relative to the current folder; the absolute path
    // has to reach the same file, and here the password read from it is compared too.
    const TCliResolve Absolute = ResolveCliOptions(byteOptions({"--password-file", PwFile}), {});
    EXPECT_EQ(TextOf(Absolute.Config.Password), QStringLiteral("geheim"));
    // A password file that is not there is named with its odd byte shown.
    const TCliResolve Missing = ResolveCliOptions(byteOptions({"--password-file", "pw\xfd"}), {});
    EXPECT_TRUE(Missing.Error.contains(QStringLiteral("'pw\\xfd'"))) << Missing.Error.toStdString();
    ASSERT_TRUE(QDir::setCurrent(Old));
}

TEST_F(CliSettings, PasswordVariableIsTakenAndRemovedFromTheEnvironment) {
    ::setenv("VELMORA_TEST_PW", "from env", 1);
    // This call consumes the variable. The option --no-fill goes along to show that a restriction
    // and a password from the environment work together.
    TCliResolve R =
        ResolveCliOptions(options({"--password-env", "VELMORA_TEST_PW", "--no-fill"}), {});
    ASSERT_TRUE(R.Error.isEmpty()) << R.Error.toStdString();
    EXPECT_EQ(TextOf(R.Config.Password), QStringLiteral("from env"));
    EXPECT_TRUE(R.Config.Restrictions.NoFill);
    // The Ghostscript children inherit the environment; they must not see it.
    EXPECT_EQ(::getenv("VELMORA_TEST_PW"), nullptr);

    // The first call removed the variable, so the same option now finds nothing. That is an error
    // which names the variable, not a run without a password.
    R = ResolveCliOptions(options({"--password-env", "VELMORA_TEST_PW"}), {});
    EXPECT_TRUE(R.Error.contains(QStringLiteral("VELMORA_TEST_PW")));
}

TEST_F(CliSettings, WithoutSettingsTheDefaultsHold) {
    // The settings file exists and has all six permission bits set (63), but its path alone
    // changes nothing. Each value below differs from the one in the file where the file has one,
    // so a file read without --settings would show up here.
    const TCliResolve R = ResolveCliOptions(options({}), settingsFile(63));
    ASSERT_TRUE(R.Error.isEmpty());
    const TCliConfig& C = R.Config;
    EXPECT_EQ(C.GsDir, QStringLiteral("/usr"));
    EXPECT_EQ(C.SourceDir, QDir::currentPath());
    EXPECT_TRUE(C.DestDir.isEmpty());
    EXPECT_EQ(C.ProfileIndex, 0);
    EXPECT_EQ(C.KeyLength, QStringLiteral("128"));
    EXPECT_FALSE(HasSecret(C.Password));
    // No password and no restriction: the PDFs get no security at all, which is what NoLimit says.
    EXPECT_TRUE(C.NoLimit);
    EXPECT_EQ(C.PatternsText, QStringLiteral("*.ps"));
}

TEST_F(CliSettings, SettingsFillWhatIsNotGiven) {
    // Adds up to 15. Bit 1 asks for the view password and comes out as Encrypt, bit 2 forbids
    // printing, and the other two come out as LowPrint and NoExtract. The bits for editing and
    // filling in stay clear, so those two flags have to be false.
    const QString Ini = settingsFile(1 | 2 | 4 | 8);
    const TCliResolve R = ResolveCliOptions(options({"--settings"}), Ini);
    ASSERT_TRUE(R.Error.isEmpty()) << R.Error.toStdString();
    const TCliConfig& C = R.Config;
    EXPECT_EQ(C.GsDir, QStringLiteral("/opt/gs 10"));
    // The file has Keylength=0, which is the index of the first choice and not a number of bits.
    EXPECT_EQ(C.KeyLength, QStringLiteral("40"));
    EXPECT_EQ(C.ProfileIndex, 4); // 9 is taken as the last item, as the window's radio group does
    EXPECT_EQ(TextOf(C.Password), QStringLiteral("geheim"));
    EXPECT_EQ(C.SourceDir, QStringLiteral("/home/u/ps"));
    EXPECT_EQ(C.DestDir, QStringLiteral("/home/u/pdf"));
    EXPECT_FALSE(C.NoLimit);
    EXPECT_TRUE(C.Encrypt);
    // Both print bits: "nur Einfachausdruck" is read last and wins, as in the window.
    EXPECT_TRUE(C.Restrictions.LowPrint);
    EXPECT_FALSE(C.Restrictions.NoPrint);
    EXPECT_TRUE(C.Restrictions.NoExtract);
    EXPECT_FALSE(C.Restrictions.NoEdit || C.Restrictions.NoFill);
    // Patterns are arguments, not options: the window's pattern history is not used.
    EXPECT_EQ(C.PatternsText, QStringLiteral("*.ps"));
}

TEST_F(CliSettings, TimeoutFromTheSettingsFileUnlessGiven) {
    struct Case {
        const char* Line; // in [Config]; empty: no Timeout key
        std::vector<const char*> Args;
        int Seconds;
    };
    // A value of 0 is valid and must not be mistaken for a missing one: it is kept both from the
    // file and from --timeout=0. Negative numbers and text fall back to 600 seconds, while
    // hexadecimal is read, so 0x3C gives 3 * 16 + 12 = 60.
    const Case Cases[] = {
        {"Timeout=30", {}, 600}, // without --settings the file is not read
        {"Timeout=30", {"--settings"}, 30},
        {"", {"--settings"}, 600},
        {"Timeout=abc", {"--settings"}, 600}, // read as the window reads it
        {"Timeout=-5", {"--settings"}, 600},
        {"Timeout=0x3C", {"--settings"}, 60},
        {"Timeout=0", {"--settings"}, 0},
        {"Timeout=30", {"--settings", "--timeout", "5"}, 5},
        {"Timeout=30", {"--timeout=0"}, 0},
    };
    for (const Case& C : Cases) {
        const QString Ini = write(QStringLiteral("velmora.ini"),
                                  QByteArray("[Config]\nGsDir=/usr\n") + C.Line + "\n");
        const TCliResolve R = ResolveCliOptions(options(C.Args), Ini);
        ASSERT_TRUE(R.Error.isEmpty()) << C.Line << ": " << R.Error.toStdString();
        EXPECT_EQ(R.Config.TimeoutSeconds, C.Seconds) << C.Line << " " << C.Args.size();
        // The limit in milliseconds is derived from the seconds, for example 30 gives 30000, and 0
        // stays 0.
        EXPECT_EQ(R.Config.TimeLimitMs(), qint64(C.Seconds) * 1000) << C.Line;
    }
}

TEST_F(CliSettings, MemoryPerFileFromTheSettingsFileUnlessGiven) {
    struct Case {
        const char* Line; // in [Config]; empty: no MemoryPerFile key
        std::vector<const char*> Args;
        int MiB;
    };
    // Here too 0 is a value of its own and not the default. One TiB is 1048576 MiB, so 2000000 is
    // out of range and gives the default of 512, not the largest allowed value.
    const Case Cases[] = {
        {"MemoryPerFile=64", {}, 512}, // without --settings the file is not read
        {"MemoryPerFile=64", {"--settings"}, 64},
        {"", {"--settings"}, 512},
        {"MemoryPerFile=viel", {"--settings"}, 512},
        {"MemoryPerFile=-5", {"--settings"}, 512},
        {"MemoryPerFile=2000000", {"--settings"}, 512}, // above 1 TiB
        {"MemoryPerFile=0", {"--settings"}, 0},
        {"MemoryPerFile=64", {"--settings", "--memory-per-file", "32"}, 32},
    };
    for (const Case& C : Cases) {
        const QString Ini = write(QStringLiteral("velmora.ini"),
                                  QByteArray("[Config]\nGsDir=/usr\n") + C.Line + "\n");
        const TCliResolve R = ResolveCliOptions(options(C.Args), Ini);
        ASSERT_TRUE(R.Error.isEmpty()) << C.Line << ": " << R.Error.toStdString();
        EXPECT_EQ(R.Config.MemoryPerFileMiB, C.MiB) << C.Line << " " << C.Args.size();
        // A shift by 20 turns MiB into bytes: 64 gives 67108864. The widening to 64 bits comes
        // before the shift, since from 2048 MiB on the result no longer fits a 32-bit int.
        EXPECT_EQ(R.Config.MemoryBudget(), qint64(C.MiB) << 20) << C.Line;
    }
}

TEST_F(CliSettings, PdfAFromTheSettingsFileUnlessGivenAndNeverWithAPassword) {
    struct Case {
        const char* Line; // in [Config]; empty: no PdfA key
        std::vector<const char*> Args;
        bool PdfA;
        const char* Error; // part of the usage error; empty: none
    };
    // PDF/A and encryption exclude each other, so what counts is whether the run would really
    // encrypt. Permissions=2 with a stored password would, and is refused; Permissions=0 with the
    // same password would not, and goes ahead. The option stays set in the configuration even when
    // the run is refused, hence true beside the error text.
    const Case Cases[] = {
        {"PdfA=1", {}, false, ""}, // without --settings the file is not read
        {"PdfA=1", {"--settings"}, true, ""},
        {"PdfA=0", {"--settings"}, false, ""},
        {"", {"--settings"}, false, ""},
        {"PdfA=abc", {"--settings"}, false, ""},
        {"PdfA=0", {"--settings", "--pdfa"}, true, ""},
        {"", {"--pdfa", "--eps-crop", "--no-auto-rotate"}, true, ""},
        // A password typed for the run, or one stored with restrictions, would encrypt.
        {"PdfA=1",
         {"--settings", "--password-env", "VELMORA_TEST_PDFA_PW"},
         true,
         "forbids encryption"},
        {"PdfA=1\nPermissions=2\nPassword=STORED", {"--settings"}, true, "forbids encryption"},
        // Stored "keine Einschränkungen" with a password: no security, so PDF/A goes.
        {"PdfA=1\nPermissions=0\nPassword=STORED", {"--settings"}, true, ""},
    };
    for (const Case& C : Cases) {
        // Set again for each case, because the case that names the variable takes it out of the
        // environment. The other cases leave it there, so it is removed after the loop.
        qputenv("VELMORA_TEST_PDFA_PW", "geheim");
        // The encrypted password is only known at run time, so the table holds the word STORED in
        // its place.
        const QByteArray Line = QByteArray(C.Line).replace("STORED", stored(QStringLiteral("x")));
        const QString Ini = write(QStringLiteral("velmora.ini"),
                                  QByteArray("[Config]\nGsDir=/usr\n") + Line + "\n");
        const TCliResolve R = ResolveCliOptions(options(C.Args), Ini);
        // Every string contains the empty string, so the first half alone would accept any error
        // where none is expected. The second half closes that gap: with an empty C.Error the
        // actual error has to be empty as well.
        EXPECT_TRUE(R.Error.contains(QString::fromUtf8(C.Error)) &&
                    (*C.Error != 0 || R.Error.isEmpty()))
            << C.Line << ": " << R.Error.toStdString();
        EXPECT_EQ(R.Config.PdfOptions.PdfA, C.PdfA) << C.Line << " " << C.Args.size();
        // The string_view makes std::find compare the characters. Two const char pointers would be
        // compared by address, and equal literals need not share one.
        const bool Extras =
            std::find(C.Args.begin(), C.Args.end(), std::string_view("--eps-crop")) != C.Args.end();
        EXPECT_EQ(R.Config.PdfOptions.EpsCrop, Extras);
        EXPECT_EQ(R.Config.PdfOptions.NoAutoRotate, Extras);
    }
    qunsetenv("VELMORA_TEST_PDFA_PW");
}

TEST_F(CliSettings, EpsCropAndAutoRotateFromTheSettingsFileUnlessGiven) {
    struct Case {
        const char* Lines; // in [Config]
        std::vector<const char*> Args;
        bool EpsCrop, NoAutoRotate;
    };
    // AutoRotate in the file and NoAutoRotate in the configuration are opposites: AutoRotate=0
    // gives true, while a missing or damaged value gives false, so pages are still rotated by
    // default. EpsCrop keeps its sense. The options can only switch both on, over a file that says
    // otherwise.
    const Case Cases[] = {
        {"EpsCrop=1\nAutoRotate=0", {}, false, false}, // without --settings the file is not read
        {"EpsCrop=1\nAutoRotate=0", {"--settings"}, true, true},
        {"EpsCrop=0\nAutoRotate=1", {"--settings"}, false, false},
        {"", {"--settings"}, false, false},
        {"EpsCrop=ja\nAutoRotate=nein", {"--settings"}, false, false}, // damaged: the defaults
        {"EpsCrop=0\nAutoRotate=1", {"--settings", "--eps-crop", "--no-auto-rotate"}, true, true},
    };
    for (const Case& C : Cases) {
        const QString Ini = write(QStringLiteral("velmora.ini"),
                                  QByteArray("[Config]\nGsDir=/usr\n") + C.Lines + "\n");
        const TCliResolve R = ResolveCliOptions(options(C.Args), Ini);
        ASSERT_TRUE(R.Error.isEmpty()) << C.Lines << ": " << R.Error.toStdString();
        EXPECT_EQ(R.Config.PdfOptions.EpsCrop, C.EpsCrop) << C.Lines << " " << C.Args.size();
        EXPECT_EQ(R.Config.PdfOptions.NoAutoRotate, C.NoAutoRotate)
            << C.Lines << " " << C.Args.size();
    }
}

TEST_F(CliSettings, GrayLinearizeAndPaperFromTheSettingsFileUnlessGiven) {
    struct Case {
        const char* Lines; // in [Config]
        std::vector<const char*> Args;
        bool Gray, Linearize;
        const char* Paper;
        bool Warned; // an unknown paper size is told, and changes no page
    };
    // Paper names are compared without regard to case and kept in small letters, so Letter becomes
    // letter. An unknown size such as b5 leaves Paper empty and adds a warning, but the run goes
    // on. If --paper replaces the stored size, the unknown name no longer matters and no warning
    // appears; an empty Paper= is not a wrong name either.
    const Case Cases[] = {
        {"Gray=1\nLinearize=1\nPaper=a3", {}, false, false, "", false}, // the file is not read
        {"Gray=1\nLinearize=1\nPaper=a3", {"--settings"}, true, true, "a3", false},
        {"Gray=0\nLinearize=0\nPaper=", {"--settings"}, false, false, "", false},
        {"", {"--settings"}, false, false, "", false},
        {"Paper=Letter", {"--settings"}, false, false, "letter", false},
        {"Gray=ja\nPaper=b5", {"--settings"}, false, false, "", true},
        {"Paper=b5", {"--settings", "--paper", "legal"}, false, false, "legal", false},
        {"Gray=0\nLinearize=0\nPaper=a3",
         {"--settings", "--gray", "--linearize", "--paper", "a5"},
         true,
         true,
         "a5",
         false},
    };
    for (const Case& C : Cases) {
        const QString Ini = write(QStringLiteral("velmora.ini"),
                                  QByteArray("[Config]\nGsDir=/usr\n") + C.Lines + "\n");
        const TCliResolve R = ResolveCliOptions(options(C.Args), Ini);
        ASSERT_TRUE(R.Error.isEmpty()) << C.Lines << ": " << R.Error.toStdString();
        const TPdfOptions& O = R.Config.PdfOptions;
        EXPECT_EQ(O.Gray, C.Gray) << C.Lines << " " << C.Args.size();
        EXPECT_EQ(O.Linearize, C.Linearize) << C.Lines << " " << C.Args.size();
        EXPECT_EQ(O.Paper, QString::fromLatin1(C.Paper)) << C.Lines << " " << C.Args.size();
        // Compared with C.Warned in both directions, so a warning that appears without need fails
        // the test as well.
        EXPECT_EQ(R.Warnings.join(u' ').contains(QStringLiteral("unknown paper size (Paper=b5)")),
                  C.Warned)
            << C.Lines << ": " << R.Warnings.join(u' ').toStdString();
    }
}

TEST_F(CliSettings, StoredKeyLengths) {
    // 0 and 2 are the first and third radio button; anything else, and no
    // value at all, is the middle one (128 Bit), as the window keeps it.
    const std::pair<QByteArray, const char*> Cases[] = {
        {"0", "40"},   {"1", "128"},  {"2", "256"},    {"3", "128"},
        {"-1", "128"}, {"99", "128"}, {"zwei", "128"}, {"", "128"},
    };
    for (const auto& [Stored, Bits] : Cases) {
        const TCliResolve R = ResolveCliOptions(options({"--settings"}),
                                                settingsFile(8, QStringLiteral("g"), Stored));
        ASSERT_TRUE(R.Error.isEmpty()) << R.Error.toStdString();
        EXPECT_EQ(R.Config.KeyLength, QString::fromLatin1(Bits))
            << "Keylength=" << Stored.constData();
    }
    // A key length given on the command line wins over the stored one.
    const TCliResolve R = ResolveCliOptions(options({"--settings", "-k", "256"}), settingsFile(8));
    EXPECT_EQ(R.Config.KeyLength, QStringLiteral("256"));
}

TEST_F(CliSettings, GivenOptionsWinAndRestrictionsAreTakenAsAWhole) {
    // The stored value is 25: the view password and two restrictions. A single restriction on the
    // command line sets all of them aside, the view password included, so only NoPrint is left. A
    // mix of both sources would give a set of restrictions that was chosen nowhere.
    const QString Ini = settingsFile(1 | 8 | 16);
    const QString Pw = write(QStringLiteral("pw"), "typed\n");
    const TCliResolve R = ResolveCliOptions(
        options({"--settings", "-g", "/usr", "-s", "rel", "-d", "/d", "-p", "ebook", "-k", "128",
                 "--password-file", Pw.toUtf8().constData(), "--no-print"}),
        Ini);
    ASSERT_TRUE(R.Error.isEmpty()) << R.Error.toStdString();
    const TCliConfig& C = R.Config;
    EXPECT_EQ(C.GsDir, QStringLiteral("/usr"));
    // A relative source is made absolute against the current folder of the process, not against
    // the folder of the settings file.
    EXPECT_EQ(C.SourceDir, QDir::current().absoluteFilePath(QStringLiteral("rel")));
    EXPECT_EQ(C.DestDir, QStringLiteral("/d"));
    EXPECT_EQ(C.ProfileIndex, 1);
    EXPECT_EQ(C.KeyLength, QStringLiteral("128"));
    EXPECT_EQ(TextOf(C.Password), QStringLiteral("typed"));
    EXPECT_TRUE(C.Restrictions.NoPrint);
    EXPECT_FALSE(C.Encrypt || C.Restrictions.NoExtract || C.Restrictions.NoEdit);
}

// A Permissions value that is no number must not turn the protection off:
// with a password it stops the run as a damaged password does. Missing and
// empty still mean no restrictions, and bits above the six are ignored.
TEST_F(CliSettings, DamagedStoredRestrictionsStopTheRunWhenThereIsAPassword) {
    // Kept in a variable because Typed stores a pointer into it and is used throughout the loops.
    // A temporary would be gone after its own line.
    const QByteArray PasswordFile = write(QStringLiteral("pw"), "typed\n").toUtf8();
    const std::vector<const char*> Stored{"--settings"};
    const std::vector<const char*> Typed{"--settings", "--password-file", PasswordFile.constData()};
    const std::vector<const char*> NoPassword{"--settings"};
    // These look like numbers in part or do not fit: "2x" and "2 ; kein Drucken" start with a
    // valid 2, "0x" has no digits, 2147483648 is one more than a signed 32-bit int holds, and
    // 0x1FFFFFFFF needs 33 bits. Taking the readable part or 0 would quietly change the
    // protection.
    for (const QByteArray Value : {"2x", "2.0", "0x", "2 ; kein Drucken", "99999999999",
                                   "2147483648", "0x1FFFFFFFF", "zwei", "--2"}) {
        for (const bool WithPassword : {true, false}) {
            const QByteArray Password =
                WithPassword ? "\nPassword=" + stored(QStringLiteral("geheim")) : "";
            const QString Ini = write(QStringLiteral("velmora.ini"),
                                      "[Config]\nPermissions=" + Value + Password + "\n");
            // Refused means an error that names both the key and the settings file. Any other
            // error does not count, so a refusal for the wrong reason fails the test.
            const auto Check = [&](const std::vector<const char*>& Args, bool Refused) {
                const TCliResolve R = ResolveCliOptions(options(Args), Ini);
                EXPECT_EQ(R.Error.contains(QStringLiteral("Permissions")) && R.Error.contains(Ini),
                          Refused)
                    << Value.constData() << " " << Args.size() << ": " << R.Error.toStdString();
            };
            // With a stored password the damaged value is refused. Without one there is nothing
            // that could be protected, and the same value must not give this error.
            Check(WithPassword ? Stored : NoPassword, WithPassword);
            // A typed password would encrypt without the chosen restrictions.
            Check(Typed, true);
        }
    }
    // Restrictions given on the command line replace the stored ones.
    const QString Ini =
        write(QStringLiteral("velmora.ini"),
              "[Config]\nPermissions=2x\nPassword=" + stored(QStringLiteral("geheim")) + "\n");
    // The stored value is still the damaged 2x, but --no-edit replaces the stored restrictions as
    // a whole, so it is not needed and must not stop the run.
    const TCliResolve Given = ResolveCliOptions(options({"--settings", "--no-edit"}), Ini);
    ASSERT_TRUE(Given.Error.isEmpty()) << Given.Error.toStdString();
    EXPECT_TRUE(Given.Config.Restrictions.NoEdit);

    struct Good {
        QByteArray Line; // in [Config] beside a stored password
        bool NoLimit, Encrypt, NoPrint;
    };
    // Only the low six bits count, a mask of 63. 64 leaves 0, so there are no restrictions.
    // 0xFFFFFFC3 leaves 3, and so does -61, which has the same 32 bits. The 3 is the view password
    // (1) plus no printing (2). Blanks around the number, a plus sign and hexadecimal are all
    // accepted.
    const Good Goods[] = {
        {"", true, false, false},
        {"Permissions=", true, false, false},
        {"Permissions=  ", true, false, false},
        {"Permissions=64", true, false, false},
        {"Permissions= 3 ", false, true, true},
        {"Permissions=0x3", false, true, true},
        {"Permissions=+3", false, true, true},
        {"Permissions=0xFFFFFFC3", false, true, true},
        {"Permissions=-61", false, true, true},
    };
    for (const Good& G : Goods) {
        const QString File =
            write(QStringLiteral("velmora.ini"),
                  "[Config]\n" + G.Line + "\nPassword=" + stored(QStringLiteral("geheim")) + "\n");
        const TCliResolve R = ResolveCliOptions(options({"--settings"}), File);
        ASSERT_TRUE(R.Error.isEmpty()) << G.Line.constData() << ": " << R.Error.toStdString();
        EXPECT_EQ(R.Config.NoLimit, G.NoLimit) << G.Line.constData();
        EXPECT_EQ(R.Config.Encrypt, G.Encrypt) << G.Line.constData();
        EXPECT_EQ(R.Config.Restrictions.NoPrint, G.NoPrint) << G.Line.constData();
    }
}

TEST_F(CliSettings, StoredNoRestrictionsMeansNoSecurityUnlessAPasswordIsTyped) {
    const QString Ini = settingsFile(0);
    // The file does hold a password, geheim, but together with Permissions=0 it is not applied. A
    // password given for this run is a clear wish for protection and turns NoLimit off again, as
    // the second call shows.
    EXPECT_TRUE(ResolveCliOptions(options({"--settings"}), Ini).Config.NoLimit);
    ::setenv("VELMORA_TEST_PW2", "typed", 1);
    const TCliResolve R =
        ResolveCliOptions(options({"--settings", "--password-env", "VELMORA_TEST_PW2"}), Ini);
    EXPECT_FALSE(R.Config.NoLimit);
    EXPECT_EQ(TextOf(R.Config.Password), QStringLiteral("typed"));
}

TEST_F(CliSettings, RestrictionWithoutAnyPasswordIsRefused) {
    // An empty stored password counts as none. So the restriction from the command line has no
    // password to rest on, and that is an error, because the user asked for it in this run.
    const QString Ini = settingsFile(2, QString());
    const TCliResolve R = ResolveCliOptions(options({"--settings", "--no-edit"}), Ini);
    EXPECT_TRUE(R.Error.contains(QStringLiteral("need a password")));
    // Stored restrictions without a stored password: no security, as the
    // window goes on when told so, and a warning names the file.
    const TCliResolve Stored = ResolveCliOptions(options({"--settings"}), Ini);
    EXPECT_TRUE(Stored.Error.isEmpty());
    EXPECT_TRUE(Stored.Config.NoLimit);
    ASSERT_EQ(Stored.Warnings.size(), 1);
    EXPECT_TRUE(Stored.Warnings[0].contains(Ini)) << Stored.Warnings[0].toStdString();
    EXPECT_TRUE(Stored.Warnings[0].contains(QStringLiteral("without protection")));
}

TEST_F(CliSettings, OnlyRestrictionsThatGoUnprotectedAreWarnedOf) {
    struct Case {
        const char* Name;
        int Permissions;
        QString Password;
        std::vector<const char*> Args;
        qsizetype Warnings;
    };
    ::setenv("VELMORA_TEST_PW5", "typed", 1);
    // A warning is due only when the file asks for protection and no password is at hand. The view
    // password bit alone (1) is already such a request. A typed password supplies what was
    // missing, and without --settings the 63 is never seen.
    const Case Cases[] = {
        {"stored restrictions and password", 2, QStringLiteral("geheim"), {"--settings"}, 0},
        {"no restrictions, no password", 0, QString(), {"--settings"}, 0},
        {"view password only, no password", 1, QString(), {"--settings"}, 1},
        {"restrictions, typed password",
         8,
         QString(),
         {"--settings", "--password-env", "VELMORA_TEST_PW5"},
         0},
        {"without --settings", 63, QString(), {}, 0},
    };
    for (const Case& C : Cases) {
        const QString Ini = settingsFile(C.Permissions, C.Password);
        const TCliResolve R = ResolveCliOptions(options(C.Args), Ini);
        EXPECT_TRUE(R.Error.isEmpty()) << C.Name << ": " << R.Error.toStdString();
        // The number of warnings is compared, so one problem must not be reported twice.
        EXPECT_EQ(R.Warnings.size(), C.Warnings) << C.Name;
        ::setenv("VELMORA_TEST_PW5", "typed", 1);
    }
    ::unsetenv("VELMORA_TEST_PW5");
}

// The window stores every character of the password now; --settings reads
// it as typed, and 40 and 128 bit refuse what they cannot carry.
TEST_F(CliSettings, StoredPasswordIsReadAsTyped) {
    // The key lengths are the stored indexes: "2" is 256 bit and "1" is 128 bit. The umlauts and
    // the euro sign exist in PDFDocEncoding, which 128 bit needs, but Ω does not, so the same
    // password passes with 256 bit and is refused with 128.
    const struct {
        QString Password;
        QByteArray KeyLength;
        bool Refused;
    } Cases[] = {
        {QStringLiteral("Ωmega123"), "2", false},
        {QStringLiteral("äöü€"), "1", false},
        {QStringLiteral("Ωmega123"), "1", true},
    };
    for (const auto& C : Cases) {
        const QByteArray Stored = EncryptStoredPassword(TSecret::FromText(C.Password)).toLatin1();
        const QString Ini = write(QStringLiteral("velmora.ini"),
                                  "[Config]\nPermissions=1\nKeylength=" + C.KeyLength +
                                      "\nPassword=" + Stored + "\n");
        const TCliResolve R = ResolveCliOptions(options({"--settings"}), Ini);
        // Checked for the refused case too: the password was decrypted correctly, and only the key
        // length cannot carry it.
        EXPECT_EQ(TextOf(R.Config.Password), C.Password);
        EXPECT_EQ(R.Error.contains(QStringLiteral("-k 256")), C.Refused)
            << C.Password.toStdString() << ": " << R.Error.toStdString();
        // The refusal has to be the only error, so a password that passes leaves the message
        // empty.
        EXPECT_EQ(R.Error.isEmpty(), !C.Refused);
    }
}

TEST_F(CliSettings, SettingsFileIsNeverWritten) {
    const QString Ini = settingsFile(63);
    // Without the write permission an attempt to open the file for writing would fail for an
    // ordinary user. The content and the time of the last change are compared as well, which also
    // holds when the test runs as root.
    QFile::setPermissions(Ini, QFileDevice::ReadOwner);
    const QByteArray Before = [&] {
        QFile F(Ini);
        F.open(QIODevice::ReadOnly);
        return F.readAll();
    }();
    const QDateTime Modified = QFileInfo(Ini).lastModified();
    { const TCliResolve R = ResolveCliOptions(options({"--settings", "-g", "/x"}), Ini); }
    QFile F(Ini);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), Before);
    EXPECT_EQ(QFileInfo(Ini).lastModified(), Modified);

    // Neither the file nor its folder exists. That is no error with --settings: the defaults
    // apply, and resolving must create neither of the two, which the last two checks make sure of.
    const QString Missing = Dir.filePath(QStringLiteral("sub/velmora.ini"));
    const TCliResolve R = ResolveCliOptions(options({"--settings"}), Missing);
    EXPECT_TRUE(R.Error.isEmpty());
    EXPECT_EQ(R.Config.GsDir, QStringLiteral("/usr"));
    EXPECT_FALSE(QFileInfo::exists(Missing));
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("sub"))));
}

TEST_F(CliSettings, PasswordThatIsNotUtf8IsRefused) {
    // Each would have reached Ghostscript with U+FFFD in place of its odd bytes.
    const QByteArray Bad[] = {"caf\xE9",
                              "\xFF\xFE",
                              "ab\xC3",
                              "\xC0\xAF overlong",
                              "\xED\xA0\x80 surrogate",
                              "\xF4\x90\x80\x80 past U+10FFFF"};
    // Each sequence is tried from a file and from a variable, since both are decoded on their own
    // way in. A sequence such as "ab\xC3" is cut off in the middle of a character: in the file a
    // line end follows where the next byte should be, in the variable the text just ends.
    for (const QByteArray& Bytes : Bad) {
        const QString File = write(QStringLiteral("pw"), Bytes + "\n");
        TCliResolve R =
            ResolveCliOptions(options({"--password-file", File.toUtf8().constData()}), {});
        EXPECT_TRUE(R.Error.contains(QStringLiteral("not valid UTF-8")) && R.Error.contains(File))
            << Bytes.toHex().constData() << ": " << R.Error.toStdString();
        // Besides the error no partly decoded password may stay in the configuration, where it
        // could still be used.
        EXPECT_FALSE(HasSecret(R.Config.Password));

        ::setenv("VELMORA_TEST_PW3", Bytes.constData(), 1);
        R = ResolveCliOptions(options({"--password-env", "VELMORA_TEST_PW3"}), {});
        EXPECT_TRUE(R.Error.contains(QStringLiteral("not valid UTF-8")) &&
                    R.Error.contains(QStringLiteral("VELMORA_TEST_PW3")))
            << Bytes.toHex().constData() << ": " << R.Error.toStdString();
        EXPECT_FALSE(HasSecret(R.Config.Password));
        EXPECT_EQ(::getenv("VELMORA_TEST_PW3"), nullptr) << "removed even when refused";
    }
    // Valid UTF-8 beyond Latin-1 and a leading U+FEFF still pass unchanged
    // (a character beyond the BMP that SASLprep knows: AES-256 takes it).
    const QString File = write(QStringLiteral("pw"), "\xEF\xBB\xBFp\xC3\xA4\xF0\x90\x90\x80\n");
    // The expected text begins with U+FEFF: the three bytes EF BB BF are part of the password and
    // are not dropped as a byte order mark. The last four bytes are the single character U+10400,
    // which takes two UTF-16 units in a QString.
    const TCliResolve R =
        ResolveCliOptions(options({"-k", "256", "--password-file", File.toUtf8().constData()}), {});
    ASSERT_TRUE(R.Error.isEmpty()) << R.Error.toStdString();
    EXPECT_EQ(TextOf(R.Config.Password), QStringLiteral("\uFEFFpä\U00010400"));
}

// Every file of the run would fail with the same message: a NUL character,
// from a password file or the settings file, is refused before the first
// file for each key length, as a character RC4 lacks always was.
TEST_F(CliSettings, PasswordWithANulIsRefusedBeforeTheRunForEveryKeyLength) {
    // The length 5 is needed because a QByteArray made from a plain literal would end at the NUL
    // and the file would hold only "ab". The std::string below gets its length of 4 for the same
    // reason.
    const QByteArray File = write(QStringLiteral("pw"), QByteArray("ab\0c\n", 5)).toUtf8();
    const QByteArray Stored = QByteArray::fromStdString(
        EncryptString(BuiltInPassPhrase(), std::string("ab\0c", 4), 64, false));
    const QString Ini =
        write(QStringLiteral("velmora.ini"), "[Config]\nPermissions=2\nPassword=" + Stored + "\n");
    for (const char* Bits : {"40", "128", "256"}) {
        for (const bool FromSettings : {false, true}) {
            const TCliResolve R = ResolveCliOptions(
                FromSettings ? options({"--settings", "-k", Bits})
                             : options({"-k", Bits, "--password-file", File.constData()}),
                Ini);
            // The password has to arrive whole, with the NUL and the c after it. If it were cut at
            // the NUL, the run would go ahead with "ab" as the password and nobody would notice.
            EXPECT_EQ(TextOf(R.Config.Password), QStringLiteral("ab") + QChar(0) + u'c')
                << Bits << FromSettings;
            // The text differs by key length: 40 and 128 bit refuse the character with a message
            // that mentions -k 256, while 256 bit has its own message.
            EXPECT_TRUE(R.Error.contains(QStringLiteral("the password")) &&
                        R.Error.contains(
                            QLatin1String(std::string_view(Bits) == "256" ? "256 bit" : "-k 256")))
                << Bits << " " << FromSettings << ": " << R.Error.toStdString();
        }
        // The same password without the NUL goes ahead.
        const QByteArray Good = write(QStringLiteral("good"), "abc\n").toUtf8();
        const TCliResolve R =
            ResolveCliOptions(options({"-k", Bits, "--password-file", Good.constData()}), {});
        EXPECT_TRUE(R.Error.isEmpty()) << Bits << ": " << R.Error.toStdString();
    }
}

TEST_F(CliSettings, SettingsThatCannotBeReadStopTheRun) {
    // Six characters are missing at the end, so the text can no longer be decrypted to the
    // password, although the line in the file still looks normal.
    const QByteArray Damaged =
        "[Config]\nPassword=" + stored(QStringLiteral("geheim")).chopped(6) + "\n";
    struct Case {
        const char* Name;
        // A function and not a path, because most cases put something different at the same place,
        // Ini. It may only be made right before its own case, after the loop has cleared away the
        // one before.
        std::function<QString()> Make; // the settings file
        std::vector<const char*> Args;
        QString ErrorPart; // empty: the run goes ahead
    };
    const QString Ini = Dir.filePath(QStringLiteral("velmora.ini"));
    // The section line adds 9 bytes to 1048576, so the file is just over the limit. It has its own
    // name and is written once, since the loop only clears Ini.
    const QString Big =
        write(QStringLiteral("big.ini"), "[Config]\n" + QByteArray(1024 * 1024, ';'));
    // The kind of file has to be checked before reading: opening a FIFO for reading waits until a
    // writer comes, and /dev/zero never ends, so the test would hang instead of failing. A damaged
    // password is an error only if the run needs it, which is the case with stored or given
    // restrictions, but not with Permissions=0 or with a password typed for the run.
    const Case Cases[] = {
        {"FIFO",
         [&] {
             ::mkfifo(QFile::encodeName(Ini).constData(), 0600);
             return Ini;
         },
         {"--settings"},
         QStringLiteral("not a regular file")},
        {"link to /dev/zero",
         [&] {
             QFile::link(QStringLiteral("/dev/zero"), Ini);
             return Ini;
         },
         {"--settings"},
         QStringLiteral("not a regular file")},
        {"folder",
         [&] {
             QDir().mkdir(Ini);
             return Ini;
         },
         {"--settings"},
         QStringLiteral("not a regular file")},
        {"over 1 MiB", [&] { return Big; }, {"--settings"}, QStringLiteral("larger than")},
        {"file that fails to read",
         [&] {
             // On Linux this shows as a regular file, so the check of the file type lets it pass.
             // Reading from its start fails, because nothing is mapped at address 0, and so the
             // error of the read itself is reached.
             QFile::link(QStringLiteral("/proc/self/mem"), Ini);
             return Ini;
         },
         {"--settings"},
         QStringLiteral("cannot read the settings file")},
        {"damaged password, stored restrictions",
         [&] { return write(QStringLiteral("velmora.ini"), Damaged + "Permissions=2\n"); },
         {"--settings"},
         QStringLiteral("password stored in the settings file")},
        {"damaged password, given restriction",
         [&] { return write(QStringLiteral("velmora.ini"), Damaged); },
         {"--settings", "--no-edit"},
         QStringLiteral("password stored in the settings file")},
        {"password from another pass phrase",
         [&] {
             // The text is complete and well formed but was encrypted with a different pass
             // phrase. This has to be noticed, or a wrong password would protect the PDFs without
             // a word.
             const QByteArray Other =
                 QByteArray::fromStdString(EncryptString("another phrase", "geheim", 64, false));
             return write(QStringLiteral("velmora.ini"),
                          "[Config]\nPermissions=1\nPassword=" + Other + "\n");
         },
         {"--settings"},
         QStringLiteral("password stored in the settings file")},
        // Nothing to protect, or a password typed for the run: the stored one is not needed.
        {"damaged password, no restrictions",
         [&] { return write(QStringLiteral("velmora.ini"), Damaged + "Permissions=0\n"); },
         {"--settings"},
         {}},
        {"damaged password, password given",
         [&] {
             ::setenv("VELMORA_TEST_PW4", "typed", 1);
             return write(QStringLiteral("velmora.ini"), Damaged + "Permissions=2\n");
         },
         {"--settings", "--password-env", "VELMORA_TEST_PW4"},
         {}},
        // Without --settings the file is not looked at.
        {"FIFO without --settings",
         [&] {
             ::mkfifo(QFile::encodeName(Ini).constData(), 0600);
             return Ini;
         },
         {},
         {}},
    };
    for (const Case& C : Cases) {
        // Removes a file, a FIFO or a link, and of a link only the link itself, not what it points
        // to. It does not remove a folder, hence the rmdir after it. The call that does not fit
        // simply fails, and its result is not needed.
        QFile::remove(Ini);
        QDir().rmdir(Ini);
        const QString File = C.Make();
        const TCliResolve R = ResolveCliOptions(options(C.Args), File);
        if (C.ErrorPart.isEmpty()) {
            EXPECT_TRUE(R.Error.isEmpty()) << C.Name << ": " << R.Error.toStdString();
            continue;
        }
        // Besides the reason the message names the path as it was given, so for a link the link
        // and not its target.
        EXPECT_TRUE(R.Error.contains(C.ErrorPart) && R.Error.contains(File))
            << C.Name << ": " << R.Error.toStdString();
    }

    // A link to a regular file is read through.
    QFile::remove(Ini);
    // The last case leaves a FIFO at this path. It has to be gone before settingsFile() writes
    // there, since opening a FIFO for writing would wait for a reader.
    const QString Target = settingsFile(1);
    const QString Link = Dir.filePath(QStringLiteral("link.ini"));
    ASSERT_TRUE(QFile::link(Target, Link));
    const TCliResolve R = ResolveCliOptions(options({"--settings"}), Link);
    ASSERT_TRUE(R.Error.isEmpty()) << R.Error.toStdString();
    EXPECT_EQ(TextOf(R.Config.Password), QStringLiteral("geheim"));
    EXPECT_TRUE(R.Config.Encrypt);
}

} // namespace

TEST_F(CliSettings, PasswordOutsidePdfDocEncodingIsRefusedForRc4) {
    struct Case {
        const char* Password;
        std::vector<const char*> Args;
        bool Refused;
    };
    // RC4 passwords, for 40 and 128 bit, have to fit PDFDocEncoding. It has the umlauts, ß and the
    // euro sign, but no Greek or Japanese letters. With 256 bit the Greek password passes. The
    // last case gives no -k, so the default of 128 bit has to be checked just like a given one.
    const Case Cases[] = {
        {"Größe €", {"-k", "128"}, false}, {"Ωμέγα", {"-k", "128"}, true},
        {"Ωμέγα", {"-k", "40"}, true},     {"Ωμέγα", {"-k", "256"}, false},
        {"日本", {"--no-edit"}, true}, // 128 Bit by default
    };
    for (const Case& C : Cases) {
        ::setenv("VELMORA_TEST_PW6", C.Password, 1);
        // A copy, because the table is const and the option for the password is added to each
        // case.
        std::vector<const char*> Args = C.Args;
        Args.insert(Args.end(), {"--password-env", "VELMORA_TEST_PW6"});
        const TCliResolve R = ResolveCliOptions(options(Args), QString());
        EXPECT_EQ(R.Error.contains(QStringLiteral("-k 256")), C.Refused)
            << C.Password << ": " << R.Error.toStdString();
    }
    ::unsetenv("VELMORA_TEST_PW6");
}

namespace {

TEST_F(CliSettings, FileListKeepsEveryNameByItsBytes) {
    // Between the names are an empty line, which is skipped, and at the end a line of two blanks,
    // which is a valid file name and is kept. The byte \xff is not UTF-8 and has to survive as
    // well.
    const QByteArray Lines = "a.ps\n\nmit Leerzeichen.ps\nodd\xff.ps\n  \n";
    // The length is given because the literal contains NULs: 16 bytes for the first name with its
    // line break, two NULs, 4 bytes for b.ps and one NUL make 23. The two NULs in a row enclose an
    // empty entry, and with -0 the line break belongs to the name.
    const QByteArray Nuls = QByteArray("zeile\numbruch.ps\0\0b.ps\0", 23);
    const struct {
        QByteArray Data;
        const char* Null; // "-0" or nullptr
        QList<QByteArray> Files;
    } Cases[] = {
        // Empty entries are skipped; blanks are part of a name.
        {Lines, nullptr, {"a.ps", "mit Leerzeichen.ps", "odd\xff.ps", "  "}},
        {Nuls, "-0", {"zeile\numbruch.ps", "b.ps"}},
        {"last without end", nullptr, {"last without end"}},
        {"", nullptr, {}},
    };
    for (const auto& C : Cases) {
        const QString List = write(QStringLiteral("list"), C.Data);
        std::vector<const char*> Args{"--files-from"};
        // Args keeps a pointer into this array until options() has run, so it needs a name of its
        // own here.
        const QByteArray ListArg = List.toUtf8();
        Args.push_back(ListArg.constData());
        if (C.Null)
            Args.push_back(C.Null);
        const TCliResolve R = ResolveCliOptions(options(Args), QString());
        ASSERT_TRUE(R.Error.isEmpty()) << R.Error.toStdString();
        // An empty list still has a value: a run with --files-from and no names must not be
        // confused with a run without the option, where Files has none and the patterns apply. The
        // check after the loop covers that second state.
        ASSERT_TRUE(R.Config.Files.has_value());
        QList<QByteArray> Got;
        for (const QString& F : *R.Config.Files)
            Got << EncodePath(F);
        // Compared as bytes and in order, so names that were sorted, merged or re-encoded would
        // fail.
        EXPECT_EQ(Got, C.Files);
    }
    EXPECT_FALSE(ResolveCliOptions(options({}), QString()).Config.Files.has_value());
    // A list that cannot be read is an error with its path, not an empty list, which would end as
    // a run that seems fine but converts nothing.
    const TCliResolve Missing =
        ResolveCliOptions(options({"--files-from", "/nonexistent/list"}), QString());
    EXPECT_TRUE(
        Missing.Error.contains(QStringLiteral("cannot read the file list '/nonexistent/list'")))
        << Missing.Error.toStdString();
}

} // namespace
