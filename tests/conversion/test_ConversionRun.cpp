// What every run shares: wildcard matching, file listing, the status texts
// and how messages show the names of files.
#include "conversion/ConversionRun.h"

#include "common/NativePath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

namespace {

TEST(MatchesWildcard, Table) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"a.ps", "*.ps", true},
        {"a.PS", "*.ps", false},
        {"a.ps.bak", "*.ps", false},
        {".hidden.ps", "*.ps", true},
        {"ab.ps", "a?.ps", true},
        {"a.ps", "a?.ps", false},
        {"abc", "*", true},
        {"", "*", true},
        {"abc", "a*c", true},
        {"abcbc", "a*bc", true},
        {"ab", "a*bc", false},
        {"x[1].ps", "x[1].ps", true},
        {"x1.ps", "x[1].ps", false},
        {"a b.ps", "a b.ps", true},
        {"ä.ps", "?.ps", true},
        // Names as the folder holds them: a byte that is not UTF-8 is one
        // character, equal only to itself, never to U+FFFD or another byte.
        {"x\xff.ps", "x?.ps", true},
        {"x\xff.ps", "x\xff.ps", true},
        {"x\xff.ps", "x\xef\xbf\xbd.ps", false},
        {"x\xef\xbf\xbd.ps", "x\xff.ps", false},
        {"x\xfe.ps", "x\xff.ps", false},
        {"x\xff\xfe.ps", "x*\xfe.ps", true},
        // A character outside the BMP is one character for "?", and the second
        // half of U+10080 is no stray byte 0x80.
        {"\xf0\x9f\x98\x80.ps", "?.ps", true},
        {"\xf0\x90\x82\x80", "*\x80", false},
        {"\x80", "*\x80", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesWildcard(DecodePath(c.name), DecodePath(c.pattern)), c.match)
            << ShowablePath(DecodePath(c.name)).toStdString() << " ~ "
            << ShowablePath(DecodePath(c.pattern)).toStdString();
}

void Touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

TEST(CollectMatchingFiles, FilesOnlyHiddenIncludedFoldersSkipped) {
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    Touch(dir + "/a.ps");
    Touch(dir + "/.b.ps");
    Touch(dir + "/c.txt");
    QDir(dir).mkdir("folder.ps");
    QFile::link(dir + "/a.ps", dir + "/link.ps");
    QFile::link(dir + "/folder.ps", dir + "/dirlink.ps");

    // In the byte order of the names, whatever order the folder keeps.
    for (const char* name : {"c.ps", "b.ps", "B.ps"})
        Touch(dir + "/" + name);
    QStringList list;
    CollectMatchingFiles(dir, "*.ps", list);
    EXPECT_EQ(list, (QStringList{dir + "/.b.ps", dir + "/B.ps", dir + "/a.ps", dir + "/b.ps",
                                 dir + "/c.ps", dir + "/link.ps"}));

    // Appends; a missing folder or a pattern without match adds nothing.
    CollectMatchingFiles(dir + "/missing", "*.ps", list);
    CollectMatchingFiles(dir, "*.none", list);
    CollectMatchingFiles(dir, "c.txt", list);
    EXPECT_EQ(list.size(), 7);
    EXPECT_EQ(list.last(), dir + "/c.txt");
}

// A folder entry made by its bytes, of one kind.
enum class Kind { Regular, LinkToRegular, Fifo, LinkToDevice, Dangling, Folder };

void Make(const QByteArray& Dir, const QByteArray& Name, Kind kind) {
    const QByteArray path = Dir + '/' + Name;
    int rc = 0;
    switch (kind) {
    case Kind::Regular: {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        // The name as content tells the files apart.
        rc = fd < 0 || ::write(fd, Name.constData(), size_t(Name.size())) != Name.size() ? -1 : 0;
        if (fd >= 0)
            ::close(fd);
        break;
    }
    case Kind::LinkToRegular:
        rc = ::symlink("plain.ps", path.constData());
        break;
    case Kind::Fifo:
        rc = ::mkfifo(path.constData(), 0644);
        break;
    case Kind::LinkToDevice:
        rc = ::symlink("/dev/null", path.constData());
        break;
    case Kind::Dangling:
        rc = ::symlink("nowhere.ps", path.constData());
        break;
    case Kind::Folder:
        rc = ::mkdir(path.constData(), 0755);
        break;
    }
    ASSERT_EQ(rc, 0) << ShowablePath(DecodePath(path)).toStdString();
}

// The paths' bytes; std::string, which GoogleTest prints with its odd bytes escaped.
using Bytes = std::set<std::string>;
Bytes Native(const QStringList& Paths) {
    Bytes bytes;
    for (const QString& path : Paths)
        bytes.insert(EncodePath(path).toStdString());
    return bytes;
}

TEST(CollectMatchingFiles, OnlyRegularFilesEachByItsOwnBytes) {
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    const QByteArray nativeDir = EncodePath(dir);
    const struct Entry {
        QByteArray name;
        Kind kind;
        bool listed;
    } entries[] = {
        {"plain.ps", Kind::Regular, true},
        {"link.ps", Kind::LinkToRegular, true},
        {"fifo.ps", Kind::Fifo, false}, // Ghostscript would wait on it for ever
        {"null.ps", Kind::LinkToDevice, false},
        {"dangling.ps", Kind::Dangling, false},
        {"folder.ps", Kind::Folder, false},
        {"x\xff.ps", Kind::Regular, true},
        {"x\xef\xbf\xbd.ps", Kind::Regular, true}, // what a lossy decoding makes of the one above
        {"zwei\nzeilen.ps", Kind::Regular, true},
    };
    Bytes expected;
    for (const Entry& e : entries) {
        Make(nativeDir, e.name, e.kind);
        if (e.listed)
            expected.insert((nativeDir + '/' + e.name).toStdString());
    }

    QStringList all;
    CollectMatchingFiles(dir, "*.ps", all);
    EXPECT_EQ(all.size(), qsizetype(expected.size()));
    EXPECT_EQ(Native(all), expected);
    // Ordered by the bytes, a name that is not UTF-8 among them.
    QList<QByteArray> inOrder;
    for (const QString& path : std::as_const(all))
        inOrder << EncodePath(path);
    EXPECT_TRUE(std::is_sorted(inOrder.begin(), inOrder.end()));

    // Each name as its own pattern finds that file and no other; the kinds
    // skipped stay skipped when named exactly.
    for (const Entry& e : entries) {
        QStringList one;
        CollectMatchingFiles(dir, DecodePath(e.name), one);
        const Bytes want = e.listed ? Bytes{(nativeDir + '/' + e.name).toStdString()} : Bytes{};
        EXPECT_EQ(Native(one), want);
    }
}

TEST(CollectMatchingFiles, FoldersNamedByTheirBytes) {
    QTemporaryDir tmp;
    const QByteArray nativeDir = EncodePath(tmp.path());
    Make(nativeDir, "ordner\xfe", Kind::Folder);
    Make(nativeDir, "ordner\xfe/y\xfe.ps", Kind::Regular);
    const QByteArray want = nativeDir + "/ordner\xfe/y\xfe.ps";

    const QString folder = DecodePath(nativeDir + "/ordner\xfe");
    EXPECT_TRUE(FolderExists(folder));
    EXPECT_FALSE(FolderExists(DecodePath(nativeDir + "/ordner\xef\xbf\xbd")));
    EXPECT_FALSE(FolderExists(DecodePath(want))); // a file is no folder

    QStringList list;
    CollectMatchingFiles(folder, "*.ps", list);                         // as the source folder
    CollectMatchingFiles(tmp.path(), DecodePath("ordner\xfe/*"), list); // as the pattern's folder
    // Its lossy twin does not exist and adds nothing.
    CollectMatchingFiles(DecodePath(nativeDir + "/ordner\xef\xbf\xbd"), "*.ps", list);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(EncodePath(list[0]).toStdString(), want.toStdString());
    EXPECT_EQ(EncodePath(list[1]).toStdString(), want.toStdString());
}

TEST(CollectMatchingFiles, FolderPartsAndEmptySourceFolder) {
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    QDir(dir).mkdir("sub");
    Touch(dir + "/sub/x.ps");

    QStringList list;
    CollectMatchingFiles(dir, "sub/*.ps", list);
    EXPECT_EQ(list, QStringList{dir + "/sub/x.ps"}); // the path names the folder searched

    list.clear();
    CollectMatchingFiles("/nowhere", dir + "/sub/x.ps", list); // absolute pattern taken whole
    EXPECT_EQ(list, QStringList{dir + "/sub/x.ps"});

    // No source folder: the pattern is searched in the current folder and the
    // bare names are handed on.
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir + "/sub"));
    list.clear();
    CollectMatchingFiles(QString(), "*.ps", list);
    QDir::setCurrent(old);
    EXPECT_EQ(list, QStringList{"x.ps"});
}

TEST(RunTexts, StatusLinesAndGsFolder) {
    EXPECT_EQ(ConvertedText(3), "3 Dateien konvertiert!");
    EXPECT_EQ(ConvertedText(1), "1 Datei konvertiert!");
    EXPECT_EQ(RunGsDir("/usr/"), "/usr");
    EXPECT_EQ(RunGsDir("/usr"), "/usr");
    EXPECT_EQ(RunGsDir("/"), "/");
}

TEST(RunTexts, FinalStatusTellsNoMatchNoneConvertedOneAndMore) {
    const struct {
        int files, converted;
        const char* status;
    } cases[] = {
        {0, 0, "Keine passenden Dateien gefunden!"},
        {1, 0, "Keine Datei konvertiert!"},
        {7, 0, "Keine Datei konvertiert!"},
        {1, 1, "1 Datei konvertiert!"},
        {5, 1, "1 Datei konvertiert!"},
        {2, 2, "2 Dateien konvertiert!"},
        {40, 32, "32 Dateien konvertiert!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FinalStatusText(c.files, c.converted), QString::fromUtf8(c.status))
            << c.files << " files, " << c.converted << " converted";
}

TEST(RunTexts, DestinationErrorNamesTheFolder) {
    QTemporaryDir tmp;
    const QString file = tmp.filePath("datei");
    Touch(file);
    ASSERT_TRUE(QFile::link(tmp.filePath("weg"), tmp.filePath("dangling")));
    ASSERT_TRUE(QFile::link(tmp.path(), tmp.filePath("folder-link")));
    const struct {
        QString dest;
        bool error;
    } cases[] = {
        {QString(), false}, // beside the sources
        {tmp.path(), false},
        {tmp.path() + "/", false},
        {tmp.filePath("folder-link"), false},
        {tmp.filePath("fehlt"), true},
        {tmp.filePath("fehlt/"), true},
        {file, true},
        {tmp.filePath("dangling"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DestDirError(c.dest),
                  c.error ? "Zielverzeichnis nicht gefunden: " + c.dest : QString())
            << c.dest.toStdString();
    EXPECT_EQ(DestNotFoundText(DecodePath("/ziel\xff\nx")),
              "Zielverzeichnis nicht gefunden: /ziel\\xff\\nx");
}

TEST(RunTexts, MessagesShowTheFileAsItsLineDoes) {
    const QString ps = DecodePath("/q/a\nb\xff.ps"), pdf = DecodePath("/z/a\nb\xff.pdf");
    // The message's own line breaks stay; those inside the names do not.
    const QString message = "Fehler!\r\n" + pdf + "\r\nDatei: " + ps + " konnte nicht";
    EXPECT_EQ(ShowableMessage(message, {ps, pdf}),
              "Fehler!\r\n/z/a\\nb\\xff.pdf\r\nDatei: /q/a\\nb\\xff.ps konnte nicht");
    // Odd bytes of a path not named are still written as \xNN; real text,
    // characters outside the BMP among it, is left alone.
    EXPECT_EQ(ShowableMessage(DecodePath("/other/\xfe \xf0\x90\x82\x80\n"), {ps}),
              QString::fromUtf8("/other/\\xfe \xf0\x90\x82\x80\n"));
    EXPECT_EQ(ShowableMessage("ohne Namen", {}), "ohne Namen");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
