// The INI dialect: names, defaults, raw values, integers, what writing keeps,
// what cannot be written, damaged files, atomic replacement and file modes.
#include "settings/IniFile.h"
#include "settings/IniFileUtils.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <climits>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using velmora::test::pathFingerprint;

// The path names a file that does not exist until a test writes it, so tests can also check that
// reading creates nothing. dir comes before path because path is derived from it.
class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Velmora.ini"));

    void Put(const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Gives the bytes on disk without going through TIniFile. A file that cannot be opened looks
    // the same as an empty one, so tests about a missing file ask QFileInfo instead.
    QByteArray Get() const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Returns the nine permission bits, or 0 if stat fails. stat follows links, so for a link this
    // is the mode of the file it points to.
    mode_t Mode(const QString& p) const {
        struct stat st {};
        return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
    }
};

// All 85 ASCII characters from '!' to 'u'. They include the quotes, ';', '#', '=', '[' and the
// backslash, which an INI reader with escapes or inline comments would alter.
QString PasswordAlphabet() {
    QString s;
    for (char c = '!'; c <= 'u'; ++c)
        s += QLatin1Char(c);
    return s;
}

TEST_F(IniFileTest, ValuesReadBackExactlyAsWrittenAndRawOnDisk) {
    // Each value has something another INI dialect would strip, unescape or split on. The no-break
    // spaces at both ends must survive, although ordinary blanks there are trimmed. The position
    // in this list gives the key, K0 onwards, and the checks of the raw bytes below rely on K2 and
    // K8.
    const QStringList values = {
        PasswordAlphabet(),
        QStringLiteral("/home/user/My Documents/PS Files"),
        QStringLiteral("\"/quoted path\""),
        QStringLiteral("'single'"),
        QStringLiteral("a=b=c"),
        QStringLiteral(";not a comment"),
        QStringLiteral("#hash"),
        QStringLiteral("[not a section]"),
        QStringLiteral("/srv/Größe/Ünïcödé/日本語/😀"),
        QStringLiteral("C:\\gs\\bin"),
        QStringLiteral("trailing\\"),
        QString(QChar(0x00A0)) + QStringLiteral("nbsp kept") + QChar(0x00A0),
        QString(),
    };
    {
        TIniFile ini(path);
        for (int i = 0; i < values.size(); ++i)
            ASSERT_TRUE(ini.WriteString("Config", QStringLiteral("K%1").arg(i), values[i]));
        ASSERT_TRUE(ini.UpdateFile());
    }
    // A new object reads from disk, so the comparison covers the file and not what the writer
    // still held in memory. The text "default" would expose a key that was lost.
    const TIniFile ini(path);
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(ini.ReadString("Config", QStringLiteral("K%1").arg(i), "default"), values[i])
            << i;
    // Raw UTF-8 on disk: no quotes, no escapes.
    const QByteArray disk = Get();
    EXPECT_TRUE(disk.startsWith("[Config]\nK0=" + PasswordAlphabet().toUtf8() + "\n"));
    EXPECT_TRUE(disk.contains("K2=\"/quoted path\"\n"));
    EXPECT_TRUE(disk.contains(QStringLiteral("K8=/srv/Größe/").toUtf8()));
}

TEST_F(IniFileTest, NamesMatchRegardlessOfCaseAndWritesKeepTheFileSpelling) {
    Put("[Config]\nGsDir=/usr\n[Ärger]\nÖl=1\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("CONFIG", "gsdir", "x"), "/usr");
    EXPECT_EQ(ini.ReadString("ärger", "öL", "x"), "1");
    EXPECT_TRUE(ini.SectionExists("config"));
    EXPECT_TRUE(ini.ValueExists("ÄRGER", "ÖL"));
    // The value is replaced on the line found without regard to case, so the file keeps "Config"
    // and "GsDir" as first written, not the spelling of this call.
    ASSERT_TRUE(ini.WriteString("config", "GSDIR", "/opt/gs"));
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(Get(), QStringLiteral("[Config]\nGsDir=/opt/gs\n[Ärger]\nÖl=1\n").toUtf8());
    // Blanks around names are no part of them, in the file or when asked.
    ASSERT_TRUE(ini.WriteString(" config ", " Pad\t", "1") &&
                ini.WriteString("Config", "pad", "2"));
    EXPECT_EQ(ini.ReadString("CONFIG", " PAD ", {}), "2");
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_TRUE(Get().startsWith("[Config]\nGsDir=/opt/gs\nPad=2\n[")) << Get().constData();
}

TEST_F(IniFileTest, MissingFileSectionOrKeyYieldsDefaultAndReadingNeverCreates) {
    {
        // The block ends before the check for the file, so that the destructor, which saves
        // pending changes, has run as well. With nothing written it must not create a file.
        const TIniFile ini(path);
        EXPECT_EQ(ini.ReadString("Config", "GsDir", "/usr"), "/usr");
        EXPECT_EQ(ini.ReadInteger("Config", "Settings", 3), 3);
        EXPECT_TRUE(ini.ReadBool("Config", "Flag", true));
        EXPECT_TRUE(ini.ReadSections().isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    Put("[Config]\nA=1\n");
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Other", "A", "d"), "d");
    EXPECT_EQ(ini.ReadString("Config", "B", "d"), "d");
    // An empty value is a value, not a missing key.
    Put("[Config]\nA=\n");
    // A new object is needed because the file was replaced after ini had been opened.
    EXPECT_EQ(TIniFile(path).ReadString("Config", "A", "d"), "");
}

TEST_F(IniFileTest, IntegersReadDecimalOrHexAndAnythingElseYieldsDefault) {
    struct Case {
        const char* text;
        int expected;
    };
    // A value that no valid row expects, so a default can be told from a parsed number.
    const int def = -99;
    // Hexadecimal is taken as a 32-bit pattern, so 0xFFFFFFFF is -1, while 0x100000000 needs a
    // 33rd bit and gives the default. Decimal has to fit an int: 2147483647 passes and 2147483648
    // does not. Leading zeros do not mean octal, and digits of other scripts are refused.
    const Case cases[] = {
        {"42", 42},
        {"-7", -7},
        {"+8", 8},
        {"0x1F", 31},
        {"0XfF", 255},
        {"0xFFFFFFFF", -1},
        {"0x100000000", def},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", def},
        {"  5  ", 5},
        {"12abc", def},
        {"", def},
        {"0x", def},
        {"1e3", def},
        {"$10", def},
        {"- 1", def},
        {"0x-1", def},
        {"٣", def},
        {"007", 7},
    };
    QByteArray file = "[N]\n";
    // The row number becomes the key, so K12 in the checks of ReadBool below means row 12 of
    // cases. A row put in above it changes what they test.
    for (size_t i = 0; i < std::size(cases); ++i)
        file += "K" + QByteArray::number(i) + "=" + cases[i].text + "\n";
    Put(file);
    const TIniFile ini(path);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ini.ReadInteger("N", QStringLiteral("K%1").arg(i), def), cases[i].expected)
            << cases[i].text;
    // K0 holds 42: a number other than 0 counts as true, not just 1.
    EXPECT_TRUE(ini.ReadBool("N", "K0", false));
    EXPECT_FALSE(ini.ReadBool("N", "K12", false)) << "nonsense gives the default";
    EXPECT_TRUE(ini.ReadBool("N", "K12", true)) << "nonsense gives the default";

    // [N] is the last section, so its new keys end up at the end of the file in the order written,
    // which endsWith relies on.
    TIniFile w(path);
    ASSERT_TRUE(w.WriteInteger("N", "Neg", -5) && w.WriteInteger("N", "Big", 0x7FFFFFFF) &&
                w.WriteBool("N", "T", true) && w.WriteBool("N", "F", false) && w.UpdateFile());
    EXPECT_TRUE(Get().endsWith("Neg=-5\nBig=2147483647\nT=1\nF=0\n"));
}

TEST_F(IniFileTest, LongValuesAreCutAt2047Characters) {
    // Two bytes in UTF-8 but one UTF-16 unit in a QString, so a limit counted in bytes would show
    // as a shorter value.
    const QString longValue(3000, u'é');
    // 2046 units and a surrogate pair make 2048. Cutting at 2047 would split the pair, so it is
    // dropped whole and 2046 units remain.
    QString pair = QString(2046, u'a') + QStringLiteral("😀"); // surrogate pair across the cut
    TIniFile ini(path);
    // A value that is too long is shortened, not refused: WriteString still returns true.
    ASSERT_TRUE(ini.WriteString("S", "Long", longValue) && ini.WriteString("S", "Pair", pair));
    ASSERT_TRUE(ini.WriteString("S", "Exact", QString(2047, u'x')) && ini.UpdateFile());
    const TIniFile back(path);
    EXPECT_EQ(back.ReadString("S", "Long", {}), QString(2047, u'é'));
    EXPECT_EQ(back.ReadString("S", "Pair", {}), QString(2046, u'a')) << "no half surrogate";
    EXPECT_EQ(back.ReadString("S", "Exact", {}).size(), 2047);
}

TEST_F(IniFileTest, WritingKeepsEveryOtherLineByteForByte) {
    // CRLF ends, comments, an unknown line, a key before any section, a
    // damaged byte and no final line break all survive.
    const QByteArray before = "orphan=1\r\n; comment\r\n[Config]\r\nGsDir=/usr\r\n"
                              "  Settings = 2  \r\nnot a key\r\n\r\n; about Source\r\n"
                              "[Source]\r\nHistory0=/a\xff\r\n[Dest]\r\nHistory0=*.ps";
    Put(before);
    TIniFile ini(path);
    // The blanks around the key and the value are ignored when reading. The write that follows
    // puts "Settings=4" in place of that whole line, without them.
    EXPECT_EQ(ini.ReadInteger("Config", "Settings", 0), 2);
    ASSERT_TRUE(ini.WriteString("Config", "Settings", "4"));   // replaced in place
    // The new key goes right behind Settings, the last key of the section, and not behind "not a
    // key" or the comment that belongs to the next section.
    ASSERT_TRUE(ini.WriteString("Config", "Keylength", "1"));  // after the last key
    // The last line has no line break, so one has to be added first or both keys would run
    // together. It is CRLF, like the others in this file.
    ASSERT_TRUE(ini.WriteString("Dest", "History1", "*.eps")); // after an unterminated line
    ASSERT_TRUE(ini.WriteString("Files", "History0", "/out")); // new section at the end
    ASSERT_TRUE(ini.UpdateFile());
    const QByteArray expected = "orphan=1\r\n; comment\r\n[Config]\r\nGsDir=/usr\r\n"
                                "Settings=4\r\nKeylength=1\r\nnot a key\r\n\r\n; about Source\r\n"
                                "[Source]\r\nHistory0=/a\xff\r\n[Dest]\r\nHistory0=*.ps\r\n"
                                "History1=*.eps\r\n[Files]\r\nHistory0=/out\r\n";
    EXPECT_EQ(Get(), expected);
    // A key ahead of the first header belongs to no section. It is kept in the file but cannot be
    // reached by using its own name as a section.
    EXPECT_EQ(TIniFile(path).ReadString("orphan", "orphan", "none"), "none");
}

TEST_F(IniFileTest, EraseAndDeleteKeepTheRest) {
    Put("[A]\na=1\n; note\n[B]\nb=2\nc=3\n[a]\nx=dup\n");
    TIniFile ini(path);
    // Erasing "A" takes both [A] and the later [a], since names match without case, together with
    // the comment inside the first. The key "C" removes the line c=3 in the same way.
    ASSERT_TRUE(ini.EraseSection("A") && ini.DeleteKey("B", "C") && ini.UpdateFile());
    EXPECT_EQ(Get(), "[B]\nb=2\n");
    // Nothing to erase in a missing file: it stays missing.
    const QString other = dir.filePath("none.ini");
    EXPECT_TRUE(EraseIniSection(other, "A"));
    EXPECT_FALSE(QFileInfo::exists(other));
}

TEST_F(IniFileTest, LineBreaksAndZeroBytesAreRefusedWithoutTouchingTheFile) {
    const QByteArray before = "[Config]\nGsDir=/usr\n";
    Put(before);
    struct Case {
        QString section, key, value;
    };
    // Each row would change the structure of the file if written raw: a line break starts a new
    // line, "Ke=y" would read back as key "Ke", "[Evil]" as a header and ";c" as a comment. Key
    // and section names are checked as well as values.
    const Case refused[] = {
        {"Config", "GsDir", "/usr\n[Evil]\nx=1"},
        {"Config", "GsDir", "a\rb"},
        {"Config", "GsDir", QStringLiteral("a") + QChar(0) + "b"},
        {"Config", "Ke=y", "v"},
        {"Config", "[Evil]", "v"},
        {"Config", ";c", "v"},
        {"Config", "", "v"},
        {"Con]fig", "k", "v"},
        {"Con\nfig", "k", "v"},
        {"", "k", "v"},
    };
    for (const Case& c : refused) {
        TIniFile ini(path);
        EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value)) << c.key.toStdString();
        // A refused write leaves nothing pending. The UpdateFile that follows therefore succeeds
        // and changes no byte.
        EXPECT_FALSE(ini.Modified());
        EXPECT_TRUE(ini.UpdateFile());
        EXPECT_EQ(Get(), before);
    }
    // The other writes of the same save still happen.
    EXPECT_FALSE(WriteIniString(path, "Config", "GsDir", "x\ny"));
    TIniFile ini(path);
    // A refusal concerns this one write. The object stays usable, and the next write is saved as
    // usual.
    EXPECT_FALSE(ini.WriteString("Config", "A", "1\n2"));
    EXPECT_TRUE(ini.WriteString("Config", "B", "2"));
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(Get(), "[Config]\nGsDir=/usr\nB=2\n");
}

TEST_F(IniFileTest, DamagedFilesReadWithoutHarm) {
    // 64 KiB of random bytes from a fixed seed, so each run tests the same content and a failure
    // can be repeated.
    QByteArray garbage(64 * 1024, '\0');
    QRandomGenerator rng(4711);
    for (char& c : garbage)
        c = static_cast<char>(rng.bounded(256));
    struct Case {
        const char* name;
        QByteArray bytes;
        QString section, key, expected;
    };
    // The rows state how damage is read: of two equal keys or sections the first counts, also when
    // they differ in case, and a header without its closing bracket opens no section. The long
    // rows hold 1,000,000 bytes and a few more, below the limit of 1,048,576.
    const Case cases[] = {
        {"garbage around a section", garbage + "\n[S]\nk=v\n" + garbage, "S", "k", "v"},
        // Huge lines, yet the file stays within the 1 MiB that is read.
        {"1 MB line", QByteArray(1000 * 1000, 'x') + "\n[S]\nk=v\n", "S", "k", "v"},
        {"1 MB value", "[S]\nk=" + QByteArray(1000 * 1000, 'y') + "\nm=w\n", "S", "m", "w"},
        {"lines without =", "[S]\njunk\n=\n==\nk=v\n", "S", "k", "v"},
        {"duplicate keys: first wins", "[S]\nk=first\nK=second\n", "S", "k", "first"},
        {"duplicate sections: first wins", "[S]\nk=one\n[s]\nk=two\n", "S", "k", "one"},
        {"no final line break", "[S]\nk=v", "S", "k", "v"},
        {"byte order mark", "\xEF\xBB\xBF[S]\r\nk=v\r\n", "S", "k", "v"},
        {"unclosed header", "[S\nk=v\n[T]\nk=t\n", "T", "k", "t"},
        {"zero bytes in a line", QByteArray("[S]\nk=a\0b\nm=v\n", 15), "S", "m", "v"},
        {"only line ends", "\n\r\n\r\r\n", "S", "k", "default"},
    };
    for (const Case& c : cases) {
        Put(c.bytes);
        const TIniFile ini(path);
        EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.expected) << c.name;
        EXPECT_EQ(ini.ReadString("Missing", "k", "default"), "default") << c.name;
        // The same bytes go through FromBytes, which has to parse them just as the reader of files
        // does.
        EXPECT_EQ(TIniFile::FromBytes(c.bytes).ReadString(c.section, c.key, "default"), c.expected)
            << c.name;
    }
    // A long value reads cut, and a write next to damage keeps the damage.
    const QByteArray damaged = "[S]\nk=" + QByteArray(900 * 1000, 'y') + "\n" + garbage;
    Put(damaged);
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("S", "k", {}).size(), TIniFile::MaxValueLength);
    ASSERT_TRUE(ini.WriteString("S", "new", "1") && ini.UpdateFile());
    QByteArray after = Get();
    // The place of the new line depends on what the garbage looks like to the parser, so it is
    // searched for. Taking its 6 bytes out again must give the former file, which shows that the
    // value cut on reading was kept in full length on disk.
    const qsizetype added = after.indexOf("new=1\n");
    ASSERT_GE(added, 0);
    EXPECT_EQ(after.remove(added, 6), damaged);
    // The byte order mark stays.
    Put("\xEF\xBB\xBF[S]\nk=v\n");
    ASSERT_TRUE(WriteIniString(path, "S", "k", "w"));
    EXPECT_EQ(Get(), "\xEF\xBB\xBF[S]\nk=w\n");
}

TEST_F(IniFileTest, SaveThatFailsMidwayLeavesTheOldFileByteForByte) {
    const QByteArray before = "[Config]\nGsDir=/usr\nPassword=abc\n";
    Put(before);
    TIniFile ini(path);
    // Twenty values of 1000 characters come to more than 20,000 bytes, well beyond the 4096
    // allowed below, so the new file cannot be completed.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(ini.WriteString("Big", QStringLiteral("K%1").arg(i), QString(1000, u'z')));

    // The file size limit makes the write of the new file fail after 4 KiB,
    // as a full disk would; it works for root as well as for users.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process when the limit is reached. Ignored, it lets the write
    // fail with an error that UpdateFile can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Lowers the soft limit and leaves the hard one alone, because a user without privileges may
    // raise the soft limit again but not the hard one.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept until the limit and the signal handler are restored. Checks placed in
    // between could have their own output cut off by the limit.
    const bool saved = ini.UpdateFile();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(ini.ErrorText(), "Unable to write to " + path);
    EXPECT_TRUE(ini.Modified()) << "changes stay pending for another attempt";
    EXPECT_EQ(Get(), before);
    // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Velmora.ini"})
        << "no temporary file left behind";
    // Once there is room again, the same object saves.
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_TRUE(ini.ErrorText().isEmpty());
    EXPECT_EQ(TIniFile(path).ReadString("Big", "K19", {}), QString(1000, u'z'));
}

TEST_F(IniFileTest, FolderThatCannotTakeTheFileReportsFailure) {
    // A regular file where the folder should be: no user, root included, can
    // create anything below it.
    Put("not a folder");
    const QString below = path + "/sub/Velmora.ini";
    TIniFile ini(below);
    // The write succeeds because it changes the object in memory. The missing folder matters from
    // UpdateFile on.
    ASSERT_TRUE(ini.WriteString("Config", "GsDir", "/usr"));
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_EQ(ini.ErrorText(), "Unable to write to " + below);
    EXPECT_FALSE(WriteIniInteger(below, "Config", "Settings", 1));
    EXPECT_EQ(Get(), "not a folder");
}

TEST_F(IniFileTest, EverySaveLeavesTheFilePrivate) {
    // Neither "new" nor "deeper" exists yet. Saving creates both and keeps them to the owner as
    // well, not just the file.
    const QString fresh = dir.filePath("new/deeper/Velmora.ini");
    ASSERT_TRUE(WriteIniString(fresh, "Config", "Password", "secret"));
    EXPECT_EQ(Mode(fresh), 0600u);
    EXPECT_EQ(Mode(dir.filePath("new")), 0700u);
    EXPECT_EQ(Mode(dir.filePath("new/deeper")), 0700u);

    // A file others can read is made private by the save that puts the
    // password in, and by a save that changes nothing as well.
    struct Case {
        const char* name;
        mode_t before;
        QString value;
    } cases[] = {
        {"0644, value changes", 0644, "2"},
        {"0666, value changes", 0666, "2"},
        {"0644, value unchanged", 0644, "1"},
        {"0604, value unchanged", 0604, "1"},
    };
    for (const Case& c : cases) {
        Put("[Config]\nA=1\n");
        // Sets the mode explicitly in each round, because the file is already private after the
        // round before, and rewriting its content keeps that mode. Unlike the mode given at
        // creation, chmod is not narrowed by the umask.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.before), 0);
        // In the rows with "1" the value equals the stored one. The save must still tighten the
        // mode and may not stop early because the content is the same.
        ASSERT_TRUE(WriteIniString(path, "Config", "A", c.value)) << c.name;
        EXPECT_EQ(Mode(path), 0600u) << c.name;
        EXPECT_EQ(TIniFile(path).ReadString("Config", "A", {}), c.value) << c.name;
    }
}

TEST_F(IniFileTest, OnlyARegularFileOfBoundedSizeIsReadOrWritten) {
    using S = TIniFile::TState;
    const QByteArray small = "[S]\nk=v\n";
    // Fills up to exactly the limit with semicolons, which form one long comment line, so that the
    // key in front stays readable.
    const QByteArray exactlyMax = small + QByteArray(TIniFile::MaxFileSize - small.size(), ';');
    // The type has to be settled before reading: opening a FIFO can wait for a writer and
    // /dev/zero has no end, so a reader that trusts the name would hang here instead of failing.
    // Unreadable is kept apart from Unusable for a regular file whose reading fails.
    struct Case {
        const char* name;
        std::function<void(const QString& p, const QString& folder)> make;
        S state;
    } cases[] = {
        {"FIFO",
         [](const QString& p, const QString&) { ::mkfifo(QFile::encodeName(p).constData(), 0600); },
         S::Unusable},
        {"link to /dev/zero", [](const QString& p, const QString&) { QFile::link("/dev/zero", p); },
         S::Unusable},
        {"folder", [](const QString& p, const QString&) { QDir().mkdir(p); }, S::Unusable},
        {"dangling link", [](const QString& p, const QString&) { QFile::link("gone.ini", p); },
         S::Unusable},
        {"one byte over 1 MiB",
         [&](const QString& p, const QString&) {
             QFile f(p);
             f.open(QIODevice::WriteOnly);
             f.write(exactlyMax + ";");
         },
         S::Unusable},
        // Regular in name, yet every read fails (even for root).
        {"link to a file that cannot be read",
         [](const QString& p, const QString&) { QFile::link("/proc/self/mem", p); }, S::Unreadable},
        {"exactly 1 MiB",
         [&](const QString& p, const QString&) {
             QFile f(p);
             f.open(QIODevice::WriteOnly);
             f.write(exactlyMax);
         },
         S::Read},
        // As a dotfile manager leaves it: a relative link into another folder.
        {"link to a regular file",
         [&](const QString& p, const QString& folder) {
             QDir(folder).mkdir("dotfiles");
             QFile f(folder + "/dotfiles/velmora.ini");
             f.open(QIODevice::WriteOnly);
             f.write(small);
             // Others may read the target, so the check of the mode after the save shows that the
             // file behind the link becomes private.
             f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
             // The target is stored as given and is resolved from the folder of the link, not from
             // the current directory of the process.
             QFile::link("dotfiles/velmora.ini", p);
         },
         S::Read},
    };
    for (const Case& c : cases) {
        // A folder for each row, so that the listing before and after shows just what this save
        // left there.
        QTemporaryDir folder;
        const QString p = folder.filePath("velmora.ini");
        c.make(p, folder.path());
        const QByteArray before = pathFingerprint(p);
        // QDir leaves out FIFOs and broken links unless System is given, and two of the rows are
        // such entries.
        const QStringList entries =
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden);

        TIniFile ini(p);
        EXPECT_EQ(ini.State(), c.state) << c.name;
        // A file that was not read acts as an empty one: the caller gets its default and no
        // exception.
        EXPECT_EQ(ini.ReadString("S", "k", "default"), c.state == S::Read ? "v" : "default")
            << c.name;
        // Same length, so that the 1 MiB file stays within the limit.
        ASSERT_TRUE(ini.WriteString("S", "k", "w"));
        // Saving must refuse whatever was not read. Writing then would replace a device link, a
        // folder or settings that were never seen.
        const bool saved = ini.UpdateFile();
        EXPECT_EQ(saved, c.state == S::Read) << c.name;
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden),
                  entries)
            << c.name << ": no temporary file left, nothing put beside";
        if (!saved) {
            EXPECT_EQ(pathFingerprint(p), before) << c.name << " was written over";
            EXPECT_EQ(ini.ErrorText(), "Unable to write to " + p) << c.name;
            continue;
        }
        EXPECT_EQ(TIniFile(p).ReadString("S", "k", {}), "w") << c.name;
        EXPECT_EQ(Mode(p), 0600u) << c.name;
        // For a link the save has to replace the file it points to. Putting the new file in the
        // place of the link would cut the connection to the dotfiles folder.
        if (before.startsWith("link:")) {
            EXPECT_EQ(pathFingerprint(p), before) << "the link stays a link";
            EXPECT_EQ(QDir(folder.filePath("dotfiles")).entryList(QDir::Files | QDir::Hidden),
                      QStringList{"velmora.ini"});
        }
    }
    // A save that would grow the file past the limit is refused: the file
    // could not be read back.
    Put(exactlyMax);
    // The line new=1 would add 6 bytes to a file already at the limit.
    EXPECT_FALSE(WriteIniString(path, "S", "new", "1"));
    EXPECT_EQ(Get(), exactlyMax);
}

TEST_F(IniFileTest, SavesReplayOnTheCurrentFileSoObjectsDoNotUndoEachOther) {
    Put("[Config]\nA=0\n");
    // Reads the file before second adds its section, so its own copy is out of date by the time it
    // saves.
    TIniFile first(path);
    {
        TIniFile second(path);
        ASSERT_TRUE(second.WriteString("Source", "History0", "/ps"));
        // saved by its destructor
    }
    ASSERT_TRUE(first.WriteString("Config", "A", "1"));
    // Saving applies the pending writes to the file as it is now. Writing out the copy read at the
    // start would drop [Source]; afterwards first also sees the other object's entries.
    ASSERT_TRUE(first.UpdateFile());
    EXPECT_EQ(Get(), "[Config]\nA=1\n[Source]\nHistory0=/ps\n");
    EXPECT_EQ(first.ReadString("Source", "History0", {}), "/ps");
    EXPECT_EQ(first.ReadSections(), (QStringList{"Config", "Source"}));
}

TEST_F(IniFileTest, OneCallHelpersWriteThrough) {
    // Each helper opens the file, makes one change and saves it, so no object has to be kept and
    // the calls build on each other. The sections follow the order in which they were first
    // written.
    ASSERT_TRUE(WriteIniString(path, "Dlg", "History0", "/home"));
    ASSERT_TRUE(WriteIniInteger(path, "Dlg", "Top", -20));
    ASSERT_TRUE(WriteIniBool(path, "Dlg", "Fileview", true));
    ASSERT_TRUE(WriteIniString(path, "Other", "k", "v"));
    EXPECT_EQ(Get(), "[Dlg]\nHistory0=/home\nTop=-20\nFileview=1\n[Other]\nk=v\n");
    EXPECT_EQ(Mode(path), 0600u);
    ASSERT_TRUE(EraseIniSection(path, "dlg"));
    EXPECT_EQ(Get(), "[Other]\nk=v\n");
    EXPECT_TRUE(FlushIniFile(path));
    // Having nothing to flush is no error, so a missing file gives true. Without a path there is
    // no file to speak of and the call gives false.
    EXPECT_TRUE(FlushIniFile(dir.filePath("missing.ini")));
    EXPECT_FALSE(FlushIniFile(QString()));
}

} // namespace
