/*
 * Checks the lookup of gettext translations, from the choice of the language to the text a caller
 * gets back. The tests compile .po fixtures with msgfmt into locale trees under temporary folders,
 * load these with InitCatalogues and then ask through GetText, DGetText or the Qt translator;
 * others parse a single .mo file directly. The loaded catalogues are state shared by the whole
 * process, so a test calls InitCatalogues before it looks texts up, and the fixture clears them
 * afterwards.
 */
#include "common/Catalogue.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString Q(const char* s) {
    return QString::fromUtf8(s);
}

// Compiles a fixture with GNU msgfmt to <root>/<lang>/LC_MESSAGES/<domain>.mo.
QString compile(const QString& root, const QString& lang, const QString& domain, const QString& po,
                const QString& endianness = Q("little")) {
    const QString dir = root + Q("/") + lang + Q("/LC_MESSAGES");
    // EXPECT rather than ASSERT, since ASSERT needs a function that returns void; a failure here
    // is reported and the test runs on.
    EXPECT_TRUE(QDir().mkpath(dir));
    const QString mo = dir + Q("/") + domain + Q(".mo");
    QProcess msgfmt;
    msgfmt.start(Q("msgfmt"), {Q("--endianness=") + endianness, Q("-o"), mo,
                               Q(VELMORA_TEST_DATA_DIR "/catalogue/") + po});
    EXPECT_TRUE(msgfmt.waitForFinished(30000));
    EXPECT_EQ(msgfmt.exitCode(), 0) << msgfmt.readAllStandardError().constData();
    return mo;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// GoogleTest builds a new fixture object for each test, so tmp starts out empty every time.
class Catalogue : public ::testing::Test {
protected:
    // Runs before tmp is destroyed, so no catalogue stays loaded for the next test once its folder
    // is gone.
    void TearDown() override { InitCatalogues(QStringList(), QString()); }
    QTemporaryDir tmp;
};

TEST_F(Catalogue, LanguageFromLang) {
    const QByteArray saved = qgetenv("LANG");
    const std::pair<const char*, const char*> cases[] = {
        {"de_DE.UTF-8", "de_DE"},
        {"de_DE", "de_DE"},
        {"de.ISO-8859-1", "de"},
        {"pt_BR.UTF-8@latin", "pt_BR"},
        {"C.UTF-8", ""},
        {"C", ""},
        {"POSIX", ""},
    };
    for (const auto& [lang, expected] : cases) {
        qputenv("LANG", lang);
        // EXPECT goes on after a mismatch, so the line that puts LANG back is still reached.
        EXPECT_EQ(CatalogueLanguageFromEnvironment(), Q(expected)) << lang;
    }
    qputenv("LANG", saved);
}

TEST_F(Catalogue, FullCodeFirstThenTwoLettersThenUntranslated) {
    const QString beside = tmp.path() + Q("/bin/locale");
    const QString installed = tmp.path() + Q("/share/locale");
    compile(beside, Q("de"), Q("dialogs"), Q("dialogs-de.po"));
    compile(installed, Q("de_DE"), Q("dialogs"), Q("dialogs-de_DE.po"));

    // The folder beside the executable wins; in it only "de" exists.
    InitCatalogues({beside, installed}, Q("de_DE"));
    // The order of folders outranks the better language match: "de" beside the executable is taken
    // although the installed folder has "de_DE", whose text would be "Abbrechen (de_DE)".
    EXPECT_EQ(DGetText(Q("dialogs"), Q("Cancel")), Q("Abbrechen"));
    EXPECT_EQ(DGetText(Q("dialogs"), Q("Delete folder")), Q("Ordner löschen"));

    compile(beside, Q("de_DE"), Q("dialogs"), Q("dialogs-de_DE.po"));
    InitCatalogues({beside, installed}, Q("de_DE"));
    EXPECT_EQ(DGetText(Q("dialogs"), Q("Cancel")), Q("Abbrechen (de_DE)"));
    // The fallback chooses a whole file, not single texts. Once de_DE is found, "de" is not asked,
    // even though it has "Ordner löschen".
    EXPECT_EQ(DGetText(Q("dialogs"), Q("Delete folder")), Q("Delete folder")); // not in de_DE

    // The installed folder serves when nothing is beside the executable.
    InitCatalogues({tmp.path() + Q("/none"), installed}, Q("de_DE"));
    EXPECT_EQ(DGetText(Q("dialogs"), Q("Cancel")), Q("Abbrechen (de_DE)"));

    // Another language, no folder, or no language: the text as written.
    for (const auto& [folders, lang] : {std::pair{QStringList{beside}, Q("fr_FR")},
                                        std::pair{QStringList{tmp.path() + Q("/none")}, Q("de_DE")},
                                        std::pair{QStringList{beside}, QString()}}) {
        InitCatalogues(folders, lang);
        EXPECT_EQ(DGetText(Q("dialogs"), Q("Cancel")), Q("Cancel")) << lang.toStdString();
        // The language is reported as it was given, even when no catalogue was found for it.
        EXPECT_EQ(CatalogueLanguage(), lang);
    }
}

TEST_F(Catalogue, DomainsAreSeparate) {
    const QString root = tmp.path();
    compile(root, Q("de"), Q("dialogs"), Q("dialogs-de.po"));
    compile(root, Q("de"), Q("default"), Q("default-de.po"));
    InitCatalogues({root}, Q("de"));
    EXPECT_EQ(DGetText(Q("dialogs"), Q("Cancel")), Q("Abbrechen"));
    EXPECT_EQ(GetText(Q("Cancel")), Q("Abbruch (default)"));
    // The dialogs domain translates this text, but GetText asks only the default domain.
    EXPECT_EQ(GetText(Q("Delete folder")), Q("Delete folder"));
    EXPECT_EQ(DGetText(Q("other"), Q("Cancel")), Q("Cancel"));
}

TEST_F(Catalogue, EntriesOfBothByteOrders) {
    for (const QString& order : {Q("little"), Q("big")}) {
        QTemporaryDir dir;
        const QString mo = compile(dir.path(), Q("de"), Q("dialogs"), Q("dialogs-de.po"), order);
        if (order == Q("big")) {
            // The magic number 0x950412de stored with its high byte first; this proves that the
            // second round really reads a big-endian file.
            ASSERT_EQ(readAll(mo).left(4), QByteArray("\x95\x04\x12\xde", 4));
        }
        MoCatalogue cat;
        ASSERT_TRUE(cat.load(mo)) << order.toStdString();
        EXPECT_EQ(cat.find("Delete folder"), Q("Ordner löschen"));
        EXPECT_EQ(cat.find("%u file"), Q("%u Datei")); // first plural form
        EXPECT_TRUE(cat.find("Open").isNull());        // only with its context
        // In a .mo file the byte 4 joins context and text into one key. The escape ends before
        // "O", which is no hex digit.
        EXPECT_EQ(cat.find("menu\x04Open"), Q("Öffnen (Menü)"));
        EXPECT_TRUE(cat.find("").isNull()); // the header is no translation
        EXPECT_TRUE(cat.find("Untranslated here").isNull());

        InitCatalogues({dir.path()}, Q("de"));
        // The header is stored under the empty text, so an empty request must not return it.
        EXPECT_EQ(DGetText(Q("dialogs"), QString()), QString());
        EXPECT_EQ(DGetText(Q("dialogs"), Q("Untranslated here")), Q("Untranslated here"));
    }
}

TEST_F(Catalogue, DamagedFilesAreRefusedWithoutHarm) {
    const QByteArray good = readAll(compile(tmp.path(), Q("de"), Q("x"), Q("dialogs-de.po")));
    // The .mo header is seven 32-bit words, 28 bytes, so each patched offset below lies inside it.
    ASSERT_GT(good.size(), 28);
    // Returns a copy with one little-endian word replaced, matching compile's default byte order:
    // 0x00020000 becomes the bytes 00 00 02 00.
    const auto patched = [&](int offset, quint32 value) {
        QByteArray d = good;
        for (int i = 0; i < 4; ++i)
            d[offset + i] = char((value >> (8 * i)) & 0xff);
        return d;
    };
    // The words patched are the magic (0), revision (4), string count (8) and the offsets of the
    // two tables (12 and 16). The major revision is the upper half of its word, so 0x00020000
    // means 2. With 8 bytes per table entry, 0xfffffff0 plus two entries wraps to 0 in 32 bits, so
    // a bounds check in that width would be fooled.
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"header cut", good.left(12)},
        {"wrong magic", patched(0, 0x12345678)},
        {"future revision", patched(4, 0x00020000)},
        {"huge count", patched(8, 0xffffffff)},
        {"originals past the end", patched(12, quint32(good.size()))},
        {"translations past the end", patched(16, 0xfffffff0)},
        {"strings cut off", good.left(good.size() - 20)},
    };
    for (const auto& [what, data] : cases) {
        MoCatalogue cat;
        EXPECT_FALSE(cat.parse(data)) << what;
        // A refused file leaves no entries behind, not even those read before the damage was met.
        EXPECT_EQ(cat.size(), 0) << what;
    }
    // A damaged catalogue leaves the texts untranslated.
    const QString dir = tmp.path() + Q("/bad/de/LC_MESSAGES");
    ASSERT_TRUE(QDir().mkpath(dir));
    QFile bad(dir + Q("/dialogs.mo"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(patched(16, 0xfffffff0));
    // QFile buffers its writes; closing puts the bytes on disk before InitCatalogues reads them.
    bad.close();
    InitCatalogues({tmp.path() + Q("/bad")}, Q("de"));
    EXPECT_EQ(DGetText(Q("dialogs"), Q("Cancel")), Q("Cancel"));
}

TEST_F(Catalogue, TranslatorServesQtTextsFromTheDefaultDomain) {
    compile(tmp.path(), Q("de"), Q("default"), Q("default-de.po"));
    // Only "de" was compiled, so de_AT is served through the two-letter fallback.
    InitCatalogues({tmp.path()}, Q("de_AT"));
    CatalogueTranslator translator;
    EXPECT_FALSE(translator.isEmpty());
    EXPECT_EQ(translator.translate("QPlatformTheme", "&Yes"), Q("&Ja"));
    // Context, disambiguation and count do not affect the result; the source text alone is the
    // key.
    EXPECT_EQ(translator.translate("AnyContext", "&Yes", "disambiguation", 2), Q("&Ja"));
    // Unknown texts give a null string so that Qt falls back to its own.
    EXPECT_TRUE(translator.translate("QPlatformTheme", "Discard").isNull());
    EXPECT_TRUE(translator.translate("QPlatformTheme", "").isNull());
}

TEST_F(Catalogue, ShippedGermanCatalogueIsFoundBesideThePrograms) {
    InitCatalogues(DefaultCatalogueFolders(Q(VELMORA_BIN_DIR)), Q("de_DE"));
    EXPECT_EQ(GetText(Q("Format error: ")), Q("Formatfehler: "));
    EXPECT_EQ(GetText(Q("Cancel")), Q("Abbrechen"));
    EXPECT_EQ(DefaultCatalogueFolders(Q("/opt/v/bin")).first(), Q("/opt/v/bin/locale"));
    // Without a share/locale folder next to bin, the list is the folder beside the programs and
    // one more.
    EXPECT_EQ(DefaultCatalogueFolders(Q("/opt/v/bin")).size(), 2);
}

TEST_F(Catalogue, MovedInstallationFindsItsCatalogues) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.path() + "/usr/bin"));
    // This folder has to exist before the call: it is what makes the list three long instead of
    // two.
    ASSERT_TRUE(QDir().mkpath(root.path() + "/usr/share/locale"));
    const QStringList folders = DefaultCatalogueFolders(root.path() + "/usr/bin");
    // ASSERT, because a shorter list would make the index below invalid.
    ASSERT_EQ(folders.size(), 3);
    EXPECT_EQ(folders[1], root.path() + "/usr/share/locale");
}

} // namespace
