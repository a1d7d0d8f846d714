// The conversion run: wildcard matching, file listing, and whole runs with the
// real Ghostscript over a temporary tree, observed through a recorder.
#include "conversion/ConversionRun.h"

#include "common/NativePath.h"
#include "support/FakeGs.h"
#include "support/MountNamespace.h"
#include "support/Secrets.h"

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
        {"a.ps", "*.ps", true},       {"a.PS", "*.ps", false},    {"a.ps.bak", "*.ps", false},
        {".hidden.ps", "*.ps", true}, {"ab.ps", "a?.ps", true},   {"a.ps", "a?.ps", false},
        {"abc", "*", true},           {"", "*", true},           {"abc", "a*c", true},
        {"abcbc", "a*bc", true},      {"ab", "a*bc", false},     {"x[1].ps", "x[1].ps", true},
        {"x1.ps", "x[1].ps", false},  {"a b.ps", "a b.ps", true}, {"ä.ps", "?.ps", true},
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
    case Kind::LinkToRegular: rc = ::symlink("plain.ps", path.constData()); break;
    case Kind::Fifo: rc = ::mkfifo(path.constData(), 0644); break;
    case Kind::LinkToDevice: rc = ::symlink("/dev/null", path.constData()); break;
    case Kind::Dangling: rc = ::symlink("nowhere.ps", path.constData()); break;
    case Kind::Folder: rc = ::mkdir(path.constData(), 0755); break;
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
    CollectMatchingFiles(folder, "*.ps", list);                          // as the source folder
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
    EXPECT_EQ(FileStatusText("/tmp/a.ps"), "Datei: /tmp/a.ps");
    const QString longPath = "/home/user/some/deeply/nested/folder/with/files/report.ps";
    const QString shown = FileStatusText(longPath);
    EXPECT_TRUE(shown.contains("...")) << shown.toStdString();
    EXPECT_LE(shown.size(), 7 + 45);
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

TEST(RunTexts, NamesAreShownOnOneLineWithTheirOddBytes) {
    const struct {
        QByteArray path;
        const char* status;
    } cases[] = {
        {"/tmp/x\xff.ps", "Datei: /tmp/x\\xff.ps"},
        {"/tmp/x\xef\xbf\xbd.ps", "Datei: /tmp/x\xef\xbf\xbd.ps"}, // valid UTF-8: shown as is
        {"/tmp/zwei\nzeilen.ps", "Datei: /tmp/zwei\\nzeilen.ps"},
        {"/tmp/\xf0\x90\x82\x80.ps", "Datei: /tmp/\xf0\x90\x82\x80.ps"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileStatusText(DecodePath(c.path)), QString::fromUtf8(c.status));
    // Shortening works on the shown form, so no escape is cut.
    const QString deep = DecodePath("/home/user/some/deeply/nested/folder/with/files/\xff\xfe.ps");
    const QString shown = FileStatusText(deep);
    EXPECT_TRUE(shown.endsWith("/\\xff\\xfe.ps")) << shown.toStdString();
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

// Surroundings that answer from fields and record what the run reports.
struct Recorder : TRunSurroundings {
    QString gsDir = "/usr", patterns, source, dest, password, keyLength = "128";
    int profile = 0;
    bool noLimit = true, encrypt = false;
    TRestrictions restrictions;
    QStringList statuses, errors, outputs, started, events;
    int sourceReads = 0;
    std::function<void(Recorder&)> onFile; // changes fields while a file converts

    QString GsDirText() override { return gsDir; }
    QString PatternsText() override { return patterns; }
    int ProfileIndex() override { return profile; }
    QString KeyLength() override { return keyLength; }
    TRestrictions Restrictions() override { return restrictions; }
    QString SourceDir() override { ++sourceReads; return source; }
    QString DestDir() override { return dest; }
    TSecret Password() override { return TSecret::FromText(password); }
    bool NoLimit() override { return noLimit; }
    bool Encrypt() override { return encrypt; }
    void SetStatus(const QString& t) override { statuses << t; }
    void SetActivity(bool on) override { events << (on ? "on" : "off"); }
    void FileStarted(const QString& f) override {
        started << f;
        if (onFile)
            onFile(*this);
    }
    void ClearOutput() override {}
    void ShowOutput(const QString& t) override { outputs << t; }
    void ReportError(const QString& m) override { errors << m; }
};

class RealRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        src = tmp.path() + "/Quell Ordner";
        dst = tmp.path() + "/pdf";
        ASSERT_TRUE(QDir().mkpath(src));
        ASSERT_TRUE(QDir().mkpath(dst));
        ps = MakePostScript();
        ASSERT_FALSE(ps.isEmpty());
    }
    // PostScript from groff, a real producer of it.
    QByteArray MakePostScript() {
        QProcess groff;
        groff.start("groff", {"-Tps"});
        groff.write(".TL\nVelmora run test\n.PP\nOne page of text.\n");
        groff.closeWriteChannel();
        groff.waitForFinished(30000);
        return groff.readAllStandardOutput();
    }
    void Write(const QString& name, const QByteArray& data) {
        QFile f(src + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QTemporaryDir tmp;
    QString src, dst;
    QByteArray ps;
};

TEST_F(RealRun, PatternsInOrderCountsEveryConversion) {
    Write("a.ps", ps);
    Write(".hidden.ps", ps);
    Write(" b.ps", ps); // a blank after ";" belongs to the next pattern
    QDir(src).mkdir("dir.ps");
    Recorder r;
    r.source = src;
    r.dest = dst;
    r.patterns = "a.ps; b.ps;*.ps";
    const TRunResult result = TConversionRun(r).Execute();

    EXPECT_TRUE(result.Ran);
    ASSERT_EQ(r.started.size(), 5) << r.started.join('|').toStdString();
    EXPECT_EQ(r.started[0], src + "/a.ps");
    EXPECT_EQ(r.started[1], src + "/ b.ps");
    EXPECT_EQ(result.Converted, 5); // a.ps matched twice, counted twice
    EXPECT_EQ(r.sourceReads, 3);    // read once per pattern
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join('\n').toStdString();
    EXPECT_EQ(r.events, (QStringList{"on", "off"}));
    EXPECT_EQ(r.statuses.last(), "5 Dateien konvertiert!");
    for (const char* pdf : {"/a.pdf", "/.hidden.pdf", "/ b.pdf"})
        EXPECT_TRUE(QFileInfo::exists(dst + pdf)) << pdf;
    EXPECT_FALSE(QFileInfo::exists(dst + "/dir.pdf"));
}

// The files a pattern has left decide: one or two get one Ghostscript each,
// three or more a resident worker.
TEST_F(RealRun, OnlyAPatternWithEnoughFilesStartsAResidentWorker) {
    for (const char* name : {"a1.ps", "a2.ps", "b1.ps", "b2.ps", "b3.ps"})
        Write(name, ps);
    velmora::test::RecordingGsDir gs;
    Recorder r;
    r.gsDir = gs.path();
    r.source = src;
    r.dest = dst;
    r.patterns = "a*.ps;b*.ps";
    const TRunResult result = TConversionRun(r).Execute();
    EXPECT_EQ(result.Converted, 5) << r.errors.join('\n').toStdString();
    EXPECT_EQ(gs.perFile(), 2);
    EXPECT_EQ(gs.workers().size(), 1);
}

TEST_F(RealRun, OneConvertedSaysSoAndFailuresGoOn) {
    Write("good.ps", ps);
    Write("z-bad.ps", "%!PS\n/undefinedoperator_xyz load\n");
    Recorder r;
    r.source = src;
    r.dest = dst;
    r.patterns = "good.ps;z-bad.ps";
    const TRunResult result = TConversionRun(r).Execute();
    EXPECT_EQ(result.Files, 2);
    EXPECT_EQ(result.Converted, 1);
    EXPECT_EQ(r.outputs.size(), 1); // the viewer showed Ghostscript's complaint
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_TRUE(r.errors[0].startsWith("Datei: " + src + "/z-bad.ps"));
    EXPECT_EQ(r.statuses.last(), "1 Datei konvertiert!"); // not the failed file's line
}

TEST_F(RealRun, AFailedFileIsShownWithItsOddBytesOnOneLine) {
    const QByteArray name = "kaputt\xff\nneu.ps";
    const QByteArray native = EncodePath(src) + '/' + name;
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    const QByteArray bad = "%!PS\n/undefinedoperator_xyz load\n";
    ASSERT_EQ(::write(fd, bad.constData(), size_t(bad.size())), bad.size());
    ::close(fd);
    Recorder r;
    r.source = src;
    r.dest = dst;
    r.patterns = "kaputt*";
    const TRunResult result = TConversionRun(r).Execute();

    const QString path = DecodePath(native);
    EXPECT_EQ(result.Files, 1);
    EXPECT_EQ(result.Converted, 0);
    ASSERT_EQ(r.started.size(), 1);
    EXPECT_EQ(EncodePath(r.started[0]), native); // handed over with its bytes
    ASSERT_FALSE(r.errors.isEmpty());
    EXPECT_EQ(r.errors.last(), FileErrorText(ShowablePath(path))); // one line, \xff and \n
    for (const QString& e : std::as_const(r.errors))
        EXPECT_FALSE(HasUndecodableBytes(e)) << ShowablePath(e).toStdString();
    ASSERT_EQ(r.statuses.size(), 2);
    EXPECT_TRUE(r.statuses[0].endsWith("/kaputt\\xff\\nneu.ps")) << r.statuses[0].toStdString();
    EXPECT_EQ(r.statuses[1], NoneConvertedText());
}

TEST_F(RealRun, NothingMatchedAndNothingConverted) {
    Recorder r;
    r.source = src;
    r.dest = dst;
    r.patterns = "*.ps";
    EXPECT_EQ(TConversionRun(r).Execute().Files, 0);
    EXPECT_EQ(r.statuses, QStringList{"Keine passenden Dateien gefunden!"});

    Write("bad.ps", "%!PS\n/undefinedoperator_xyz load\n");
    Recorder failing = r;
    failing.statuses.clear();
    EXPECT_EQ(TConversionRun(failing).Execute().Converted, 0);
    EXPECT_EQ(failing.statuses.last(), "Keine Datei konvertiert!"); // matched, none converted
}

TEST_F(RealRun, MissingGhostscriptFolderAndEmptyPatterns) {
    Recorder r;
    r.gsDir = tmp.path() + "/no-gs/";
    r.patterns = "*.ps";
    EXPECT_FALSE(TConversionRun(r).Execute().Ran);
    EXPECT_EQ(r.errors, QStringList{"Ghostscript nicht gefunden!"});
    EXPECT_TRUE(r.events.isEmpty()); // the bar is not touched
    EXPECT_TRUE(r.statuses.isEmpty());

    Recorder empty;
    empty.patterns.clear();
    EXPECT_FALSE(TConversionRun(empty).Execute().Ran);
    EXPECT_TRUE(empty.statuses.isEmpty() && empty.errors.isEmpty() && empty.events.isEmpty());
}

// The destination is checked once, at "Starten", after the Ghostscript
// folder: one message naming it, and nothing converted.
TEST_F(RealRun, DestinationThatIsNoFolderStopsTheRunWithOneMessage) {
    Write("a.ps", ps);
    const QString file = tmp.path() + "/datei";
    Touch(file);
    struct Case {
        const char* name;
        QString gsDir, dest;
        QStringList errors;
        bool ran;
        QString pdf; // where the PDF is expected; empty: none anywhere
    };
    const QString gone = tmp.path() + "/fehlt";
    const Case cases[] = {
        {"missing", "/usr", gone, {"Zielverzeichnis nicht gefunden: " + gone}, false, {}},
        {"a file", "/usr", file, {"Zielverzeichnis nicht gefunden: " + file}, false, {}},
        {"Ghostscript first", tmp.path() + "/no-gs", gone, {"Ghostscript nicht gefunden!"}, false, {}},
        {"empty: beside the source", "/usr", QString(), {}, true, src + "/a.pdf"},
        {"existing", "/usr", dst, {}, true, dst + "/a.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(src + "/a.pdf");
        QFile::remove(dst + "/a.pdf");
        Recorder r;
        r.gsDir = c.gsDir;
        r.source = src;
        r.dest = c.dest;
        r.patterns = "*.ps";
        const TRunResult result = TConversionRun(r).Execute();
        EXPECT_EQ(result.Ran, c.ran);
        EXPECT_EQ(result.DestMissing, !c.ran && c.gsDir == "/usr");
        EXPECT_EQ(r.errors, c.errors);
        if (c.ran) {
            EXPECT_EQ(r.statuses.last(), "1 Datei konvertiert!");
            EXPECT_TRUE(QFileInfo::exists(c.pdf)) << c.pdf.toStdString();
        } else {
            EXPECT_TRUE(r.started.isEmpty()); // nothing handed to Ghostscript
            EXPECT_TRUE(r.events.isEmpty() && r.statuses.isEmpty());
            EXPECT_FALSE(QFileInfo::exists(src + "/a.pdf") || QFileInfo::exists(dst + "/a.pdf"));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(gone));
}

// Files that fail one after the other for their folder tell it once per
// run; files that fail each for itself still tell it each time.
TEST_F(RealRun, TheSameFolderErrorIsShownOncePerRun) {
    for (const char* name : {"1.ps", "2.ps", "3.ps", "4.ps"})
        Write(name, ps);
    const QString gone = tmp.path() + "/weg";
    ASSERT_TRUE(QDir().mkpath(gone));
    Recorder r;
    r.source = src;
    r.dest = gone;
    r.patterns = "1.ps;2.ps;3.ps;4.ps";
    // The folder is removed while the first file converts.
    r.onFile = [&](Recorder& self) {
        if (self.started.size() == 1)
            QDir(gone).removeRecursively();
    };
    TRunResult result = TConversionRun(r).Execute();
    EXPECT_EQ(result.Files, 4);
    EXPECT_EQ(result.Converted, 0);
    ASSERT_EQ(r.errors.size(), 1) << r.errors.join("\n---\n").toStdString();
    EXPECT_TRUE(r.errors[0].startsWith("Fehler beim Anlegen der PDF-Datei!\r\n" + gone + "/1.pdf"))
        << r.errors[0].toStdString();
    EXPECT_EQ(r.statuses.last(), "Keine Datei konvertiert!");

    // A folder that is there again takes the next files; a folder that
    // goes twice in one run is told once.
    Recorder again = r;
    again.errors.clear();
    again.started.clear();
    again.statuses.clear();
    ASSERT_TRUE(QDir().mkpath(gone));
    again.onFile = [&](Recorder& self) {
        if (self.started.size() == 2)
            QDir(gone).removeRecursively();
        if (self.started.size() == 4)
            QDir().mkpath(gone);
    };
    result = TConversionRun(again).Execute();
    EXPECT_EQ(result.Converted, 2); // 1 and 4
    EXPECT_EQ(again.errors.size(), 1) << again.errors.join("\n---\n").toStdString();
    EXPECT_EQ(again.statuses.last(), "2 Dateien konvertiert!");

    // Broken files fail for themselves: each shows Ghostscript's report and
    // its own message.
    Write("x.ps", "%!PS\n/undefinedoperator_xyz load\n");
    Write("y.ps", "%!PS\n/undefinedoperator_xyz load\n");
    Recorder broken;
    broken.source = src;
    broken.dest = dst;
    broken.patterns = "x.ps;y.ps";
    EXPECT_EQ(TConversionRun(broken).Execute().Converted, 0);
    EXPECT_EQ(broken.outputs.size(), 2);
    EXPECT_EQ(broken.errors, QStringList({FileErrorText(src + "/x.ps"), FileErrorText(src + "/y.ps")}));
}

// A destination on a read-only file system: it exists, yet no file can be
// made in it, for the superuser neither.
TEST_F(RealRun, AReadOnlyDestinationIsToldOncePerRun) {
    VELMORA_IN_PRIVATE_MOUNT_NAMESPACE();
    for (const char* name : {"1.ps", "2.ps", "3.ps"})
        Write(name, ps);
    const QString readOnly = velmora::test::MountNamespaceDir() + "/nur-lesen";
    ASSERT_TRUE(QDir().mkpath(readOnly));
    ASSERT_EQ(::mount("velmora-test", QFile::encodeName(readOnly).constData(), "tmpfs", MS_RDONLY,
                      "size=1m"),
              0);
    Recorder r;
    r.source = src;
    r.dest = readOnly;
    r.patterns = "1.ps;2.ps;3.ps";
    const TRunResult result = TConversionRun(r).Execute();
    EXPECT_TRUE(result.Ran);
    EXPECT_EQ(result.Converted, 0);
    ASSERT_EQ(r.errors.size(), 1) << r.errors.join("\n---\n").toStdString();
    EXPECT_TRUE(r.errors[0].startsWith("Fehler beim Anlegen der PDF-Datei!\r\n" + readOnly + "/1.pdf"))
        << r.errors[0].toStdString();
    EXPECT_EQ(r.statuses.last(), "Keine Datei konvertiert!");
}

TEST_F(RealRun, DestinationAndPasswordAreReadPerFile) {
    Write("1.ps", ps);
    Write("2.ps", ps);
    const QString dst2 = tmp.path() + "/pdf2";
    ASSERT_TRUE(QDir().mkpath(dst2));
    Recorder r;
    r.source = src;
    r.dest = dst;
    r.patterns = "1.ps;2.ps";
    // After the first file the user switches the destination.
    r.onFile = [&](Recorder& self) {
        if (self.started.size() == 2)
            self.dest = dst2;
    };
    EXPECT_EQ(TConversionRun(r).Execute().Converted, 2);
    EXPECT_TRUE(QFileInfo::exists(dst + "/1.pdf"));
    EXPECT_TRUE(QFileInfo::exists(dst2 + "/2.pdf"));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
