/*
 * Checks the text and path helpers against literal expectations: decoding of code pages, splitting
 * and quoting, taking paths apart, joining and shortening them, and looking up special folders.
 * Most tests are pure calls on strings, many driven by small tables. Two reach outside: the code
 * page test reads a reference table from the test data directory, and the special folder test
 * creates and deletes real directories, so it runs only when the home directory lies in the build
 * tree. Path expectations use "/" as the separator.
 */
#include "common/TextUtils.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Reads the literal as UTF-8, which lets expectations contain umlauts and the euro sign directly.
// It stops at the first NUL, so inputs with zero bytes are built as QByteArray with a length
// instead.
const QString Q(const char* s) {
    return QString::fromUtf8(s);
}

// Each table line holds a byte and its UTF-16 code, both in hex. The two lists grow in step, so
// equal positions belong together.
TEST(TextUtils, CodePage850MatchesPythonTableForAllBytes) {
    QFile table(QStringLiteral(VELMORA_TEST_DATA_DIR "/textutils/cp850.txt"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly | QIODevice::Text));
    QByteArray all;
    QList<char16_t> expected;
    while (!table.atEnd()) {
        const QByteArray line = table.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> parts = line.split(' ');
        ASSERT_EQ(parts.size(), 2);
        all.append(char(parts[0].toInt(nullptr, 16)));
        expected.append(char16_t(parts[1].toUInt(nullptr, 16)));
    }
    // The loop below indexes up to 255. Stopping here and at the decoded size keeps a short table
    // or result from being read past its end.
    ASSERT_EQ(all.size(), 256);
    const QString decoded = ConvertFromCodePage(all, 850);
    ASSERT_EQ(decoded.size(), 256);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(decoded[b].unicode(), expected[b]) << "byte " << b;
}

// The first literal is split because a hex escape takes in all hex digits that follow: "\xe1"
// directly before "e" would be read as one escape. Its 10 bytes give 10 characters. With the
// unknown code page, byte 0xE4 comes back as the character of the same number, ä.
TEST(TextUtils, CodePageDecodingKeepsOneCharacterPerByte) {
    // A German console message as Ghostscript writes it on a Windows console.
    EXPECT_EQ(ConvertFromCodePage(QByteArray("Gr\x81\xe1"
                                             "e, \x84\x94\x8e",
                                             10),
                                  850),
              Q("Grüße, äöÄ"));
    EXPECT_EQ(ConvertFromCodePage(QByteArray(), 850), QString());
    // A zero byte is a character like any other.
    EXPECT_EQ(ConvertFromCodePage(QByteArray("a\0b", 3), 850).size(), 3);
    // Windows-1252: the euro sign, and an undefined byte that stays one character.
    EXPECT_EQ(ConvertFromCodePage(QByteArray("\x80\x81", 2), 1252), Q("€\uFFFD"));
    // An unknown code page loses nothing.
    EXPECT_EQ(ConvertFromCodePage(QByteArray("\xe4", 1), 99999), Q("ä"));
}

// The function returns the part before the delimiter and removes both from the text it is given.
// Blanks after a delimiter stay in the token.
TEST(TextUtils, TakeFirstTokenSplitsWithoutTrimming) {
    struct Case {
        const char* text;
        QStringList tokens;
    };
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"a.ps;b.ps;c.ps", {"a.ps", "b.ps", "c.ps"}},
        {"a.ps; b.ps; c.ps", {"a.ps", " b.ps", " c.ps"}},
        {"a;;b", {"a", "", "b"}},
        {";a", {"", "a"}},
        {"a;", {"a"}},
    };
    for (const Case& c : cases) {
        QString text = Q(c.text);
        QStringList tokens;
        // Ends because each call shortens the text. After "a;" yields "a" nothing is left, so
        // there is no empty last token, whereas ";a" yields an empty first one.
        while (!text.isEmpty())
            tokens << TakeFirstToken(text, u';');
        EXPECT_EQ(tokens, c.tokens) << c.text;
        EXPECT_TRUE(text.isEmpty());
    }
    QString empty;
    EXPECT_EQ(TakeFirstToken(empty, u';'), QString());
}

TEST(TextUtils, QuoteWhenContains) {
    EXPECT_EQ(QuoteWhenContains(Q("/usr/bin/gs"), Q(" ")), Q("/usr/bin/gs"));
    EXPECT_EQ(QuoteWhenContains(Q("/my files/a.ps"), Q(" ")), Q("\"/my files/a.ps\""));
    // Empty text stays empty and gets no quotes, whatever is searched for.
    EXPECT_EQ(QuoteWhenContains(QString(), Q(" ")), QString());
    EXPECT_EQ(QuoteWhenContains(QString(), QString()), QString());
    // An empty search text counts as contained, so any non-empty text is quoted.
    EXPECT_EQ(QuoteWhenContains(Q("abc"), QString()), Q("\"abc\""));
    // Quotes inside the text are doubled when it is wrapped.
    EXPECT_EQ(QuoteWhenContains(Q("say \"hi\" now"), Q(" ")), Q("\"say \"\"hi\"\" now\""));
}

TEST(TextUtils, StripFileExtension) {
    // Only a dot in the last path part counts, so the folder "v1.2" is left alone. A leading dot
    // counts as well: ".hidden" is all extension and leaves just "/tmp/".
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/report.final.ps", "/tmp/report.final"},
        {"/tmp/v1.2/report", "/tmp/v1.2/report"},
        {"/tmp/.hidden", "/tmp/"},
        {"velmora", "velmora"},
        {"velmora.ini", "velmora"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(StripFileExtension(Q(in)), Q(out)) << in;
}

TEST(TextUtils, JoinPath) {
    struct Case {
        const char *dir, *name, *ext, *result;
    };
    // An absolute name wins over the folder, and a separator is added only where one is needed.
    // The extension is appended only if the name has no dot at all; the dot in "sub.d/velmora" is
    // enough to suppress it, although it belongs to a folder.
    const Case cases[] = {
        {"", "a.ps", "", "a.ps"},
        {"/out", "/abs/a.ps", "", "/abs/a.ps"},
        {"/out", "c:a.ps", "", "/out/c:a.ps"}, // ":" is an ordinary character here
        {"/out/", "a.ps", "", "/out/a.ps"},
        {"/out", "a.ps", "", "/out/a.ps"},
        {"/cfg", "velmora", "ini", "/cfg/velmora.ini"},
        {"/cfg", "velmora", ".ini", "/cfg/velmora.ini"},
        {"/cfg", "velmora.x", "ini", "/cfg/velmora.x"},
        {"/cfg", "sub.d/velmora", "ini", "/cfg/sub.d/velmora"},
        {"", "velmora", "ini", "velmora.ini"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinPath(Q(c.dir), Q(c.name), Q(c.ext)), Q(c.result)) << c.dir << " " << c.name;
}

TEST(TextUtils, ShortenPath) {
    // 44 characters: unchanged.
    const QString p44 = Q("/home/user/documents/projects/velmora/abc.ps");
    ASSERT_EQ(p44.size(), 44);
    EXPECT_EQ(ShortenPath(p44, 45), p44);

    // 60 characters in several folders: the last folders give way to "...".
    const QString deep = Q("/home/username/documents/projects2024/archive/old/report.ps");
    ASSERT_EQ(deep.size(), 59);
    const QString deep60 = deep + Q("x");
    const QString shortDeep = ShortenPath(deep60, 45);
    // Whole folders are dropped from the right until the result fits. This one has 39 characters;
    // keeping "/projects2024" too would make 52.
    EXPECT_EQ(shortDeep, Q("/home/username/documents/.../report.psx"));
    EXPECT_LE(shortDeep.size(), 45);

    // Directly below the root and without any delimiter: "..." + last 43.
    const QString flat = Q("/") + QString(59, u'a');
    // Here there is no folder to drop, so the tail form applies, which comes to 46 characters: the
    // dots plus the last 43.
    EXPECT_EQ(ShortenPath(flat, 45), Q("...") + flat.right(43));
    const QString bare(60, u'b');
    EXPECT_EQ(ShortenPath(bare, 45), Q("...") + bare.right(43));

    // Exactly MaxLen characters is shortened too.
    const QString p45 = Q("/aaaaaaaaaa/bbbbbbbbbb/cccccccccc/dddddddd.ps");
    ASSERT_EQ(p45.size(), 45);
    // The limit itself counts as too long, unlike the 44 characters above. Dropping one folder
    // brings the path to 38.
    EXPECT_EQ(ShortenPath(p45, 45), Q("/aaaaaaaaaa/bbbbbbbbbb/.../dddddddd.ps"));

    // A trailing delimiter belongs to the last part, which stays.
    EXPECT_EQ(ShortenPath(Q("/aaaaaaaaaa/bbbbbbbbbb/cccccccccc/dddddddddd/"), 30),
              Q("/aaaaaaaaaa/.../dddddddddd/"));
    // A file name too long for any candidate falls back to the tail form.
    const QString longName = Q("/a/") + QString(50, u'n');
    // Even "/.../" plus the 50 characters of the name would make 55, so no folder form fits.
    EXPECT_EQ(ShortenPath(longName, 45), Q("...") + longName.right(43));
}

TEST(TextUtils, IsRealEntry) {
    EXPECT_FALSE(IsRealEntry(Q(".")));
    EXPECT_FALSE(IsRealEntry(Q("..")));
    EXPECT_TRUE(IsRealEntry(Q("...")));
    EXPECT_TRUE(IsRealEntry(Q(".config")));
    EXPECT_TRUE(IsRealEntry(Q("report.ps")));
    // The second argument is a set of characters, not a prefix: "~lock" is rejected though it does
    // not start with "~$". Only the first character is tested, so "lock~" passes.
    EXPECT_FALSE(IsRealEntry(Q("~lock"), Q("~$")));
    EXPECT_TRUE(IsRealEntry(Q("lock~"), Q("~$")));
}

TEST(TextUtils, SpecialFoldersFollowTheEnvironment) {
    // This test creates and removes folders below HOME: only ever in the build tree.
    if (!QDir::homePath().startsWith(QStringLiteral(VELMORA_BINARY_DIR)))
        GTEST_SKIP() << "HOME is not the isolated test home; run through ctest";
    // The test registration points XDG_CONFIG_HOME into the build tree.
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), qEnvironmentVariable("XDG_CONFIG_HOME"));
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_DRIVES), Q("/"));
    EXPECT_EQ(GetSpecialFolderPath(12345), QString());

    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Removed first so that the lookup is seen both without and with the folder: it yields an
    // empty string until the folder exists.
    QDir(docs).removeRecursively();
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_PERSONAL), QString()); // missing: caller falls back
    ASSERT_TRUE(QDir().mkpath(docs));
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_PERSONAL), docs);
    EXPECT_FALSE(GetSpecialFolderPath(CSIDL_PERSONAL).endsWith(u'/'));

    const QString gvfs = qEnvironmentVariable("XDG_RUNTIME_DIR") + Q("/gvfs");
    QDir(gvfs).removeRecursively();
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_NETWORK), QString());
    ASSERT_TRUE(QDir().mkpath(gvfs));
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_NETWORK), gvfs);
    // Removes the folder again so that it does not outlast the test.
    QDir(gvfs).removeRecursively();
}

} // namespace
