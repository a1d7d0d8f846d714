// The installed layout: what `cmake --install` puts where, what each of the
// packages' parts holds, that the desktop entry, icon, software catalogue
// metadata and man pages are valid, and that velmora-cli links no library of
// the desktop. The Debian packages themselves: test_DebianPackages.cpp.
#include "conversion/GsArguments.h"
#include "conversion/PdfCrypt.h"
#include "printer/JobOptions.h"
#include "support/CliRunner.h"
#include "support/FakeGs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <signal.h>

using namespace velmora::test;

namespace {

// The tests drive outside tools and the built programs as child processes and judge them by exit
// code, output and the files left behind. Child processes go through run(), except where a test
// needs a live process or its own environment. The layout tests each install into a temporary
// prefix of their own through install(), and installedFiles() turns the tree into a sorted list to
// compare whole. The page and metadata tests read their files with readText() or readMetainfo()
// and hold them against constants of the code, the program's help or the source tree. No test uses
// what another one left, so they can run in any order.
const QString BuildDir = QStringLiteral(VELMORA_BINARY_DIR);
const QString SourceDir = QStringLiteral(VELMORA_SOURCE_DIR);

// The core application has to exist before a child process is started, so it is made here once for
// all callers. Code that starts a process without this helper must call ensureCoreApplication()
// itself, as the watch unit's test does.
ProgramRun run(const QString& Program, const QStringList& Args) {
    ensureCoreApplication();
    return runProgram(Program, Args);
}

// A file that cannot be opened reads as an empty string, the same as an empty file. Callers notice
// it because the text they look for is then not there.
QString readText(const QString& Path) {
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
}

// The long options a text names ("--jobs", "--no-print", ...); roff writes
// a minus as "\-". Lines that show commands of the service manager and the
// journal name their options, not ours.
QSet<QString> longOptions(QString Text) {
    // This has to come first: in roff an option is written "\-\-jobs", which holds no "--" for the
    // pattern below to find. Text is a copy, so the caller's page keeps its escapes.
    Text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    // With the multiline option "^" and "$" match at every line, and "." does not cross a line
    // break, so just the lines naming one of these commands go. Such a line goes as a whole: an
    // option of ours on it would not be counted either.
    static const QRegularExpression OtherCommand(
        QStringLiteral("^.*\\b(systemctl|systemd-escape|journalctl)\\b.*$"),
        QRegularExpression::MultilineOption);
    Text.remove(OtherCommand);
    QSet<QString> Found;
    // The lookbehind keeps a "--" inside a word or a longer row of dashes from counting. The name
    // must end in a letter, so "--source=DIR" gives "--source" and a trailing dash is left off.
    // Digits and capitals end a name.
    static const QRegularExpression Option(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*[a-z]"));
    for (const auto& M : Option.globalMatch(Text))
        Found.insert(M.captured());
    // Being a set, it counts an option once however often the text names it, so a help text and a
    // page can be compared directly.
    return Found;
}

// Paths are relative to Root, so they compare with fixed lists whatever the temporary folder is
// called. Hidden files are listed too, so a stray dot file shows up; a folder without files does
// not.
QStringList installedFiles(const QString& Root) {
    QStringList Files;
    QDirIterator It(Root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (It.hasNext())
        Files << QDir(Root).relativeFilePath(It.next());
    // The iterator promises no order, and comparing two QStringLists depends on order. Lists
    // compared with this result must therefore be sorted as well.
    Files.sort();
    return Files;
}

// Extra is appended to the command line, which is how a test narrows the install to one component.
// Without it no component is named and the parts are installed together.
ProgramRun install(const QString& Prefix, const QStringList& Extra = {}) {
    return run(QStringLiteral("cmake"), QStringList{QStringLiteral("--install"), BuildDir,
                                                    QStringLiteral("--prefix"), Prefix} +
                                            Extra);
}

const QString MetainfoName = QStringLiteral(VELMORA_APPSTREAM_ID ".metainfo.xml");

TEST(Package, InstallPutsEveryPartInItsPlace) {
    QTemporaryDir Prefix;
    const ProgramRun Install = install(Prefix.path());
    ASSERT_EQ(Install.exitCode, 0) << Install.err.constData();
    // Grouped for reading, not in sorted order; the sort below brings it in line with
    // installedFiles().
    QStringList Expected{"bin/velmora",
                         "bin/velmora-cli",
                         "bin/velmora-join-reports",
                         "share/man/man1/velmora-join-reports.1.gz",
                         "share/locale/de/LC_MESSAGES/dialogs.mo",
                         "share/locale/de/LC_MESSAGES/default.mo",
                         "share/applications/velmora.desktop",
                         "share/icons/hicolor/scalable/apps/velmora.svg",
                         "share/man/man1/velmora-cli.1.gz",
                         "share/man/man1/velmora.1.gz",
                         "share/metainfo/" + MetainfoName,
                         "share/doc/velmora/copyright",
                         "share/doc/velmora/changelog.gz",
                         "share/doc/velmora-cli/copyright",
                         "share/doc/velmora-cli/changelog.gz",
                         "lib/systemd/user/velmora-watch@.service",
                         "lib/cups/backend/velmora",
                         "share/ppd/velmora/velmora.ppd",
                         VELMORA_INSTALL_LIBDIR "/velmora-cli/velmora-qpdf.so",
                         VELMORA_INSTALL_LIBDIR "/velmora/velmora-qpdf.so",
                         "share/man/man8/velmora-printer.8.gz",
                         "share/lintian/overrides/velmora-printer",
                         "share/doc/velmora-printer/copyright",
                         "share/doc/velmora-printer/changelog.gz"};
    Expected.sort();
    // Nothing of the build (tests, benchmarks, static libraries) is installed.
    EXPECT_EQ(installedFiles(Prefix.path()), Expected);
    // QFileInfo gives size 0 for a missing file too, so this catches both an absent file and an
    // empty one.
    for (const QString& Rel : Expected)
        EXPECT_GT(QFileInfo(Prefix.filePath(Rel)).size(), 0) << Rel.toStdString();
    EXPECT_TRUE(QFileInfo(Prefix.filePath(QStringLiteral("bin/velmora-cli"))).isExecutable());
    EXPECT_TRUE(
        QFileInfo(Prefix.filePath(QStringLiteral("bin/velmora-join-reports"))).isExecutable());
    // cupsd runs a backend of mode 0700 as root, which it needs to switch to
    // each job's user.
    EXPECT_EQ(QFileInfo(Prefix.filePath(QStringLiteral("lib/cups/backend/velmora"))).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                  QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    // Each program looks for libqpdf's part where the install put its copy.
    for (const char* Program : {"bin/velmora", "bin/velmora-cli"}) {
        // The module's path is worked out from the installed program's path and made relative to
        // the prefix again, so that it can be looked up among the installed files. A change to
        // either the install folder or the lookup alone fails here.
        const QString Module = PdfLibraryModule(Prefix.filePath(QLatin1String(Program)));
        EXPECT_TRUE(Expected.contains(QDir(Prefix.path()).relativeFilePath(Module))) << Program;
    }

    // The validator can print hints and still exit with 0, so its output is checked as well as its
    // exit code.
    const ProgramRun Desktop =
        run(QStringLiteral("desktop-file-validate"),
            {Prefix.filePath(QStringLiteral("share/applications/velmora.desktop"))});
    EXPECT_EQ(Desktop.exitCode, 0) << Desktop.out.constData() << Desktop.err.constData();
    EXPECT_TRUE(Desktop.out.isEmpty()) << Desktop.out.constData(); // not even a hint
    // xmllint without a schema checks that the icon is well-formed XML; --noout keeps it from
    // printing the document.
    const ProgramRun Svg =
        run(QStringLiteral("xmllint"),
            {QStringLiteral("--noout"),
             Prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/velmora.svg"))});
    EXPECT_EQ(Svg.exitCode, 0) << Svg.err.constData();
    // The installed pages are the source pages, and man can read them.
    for (const char* Page :
         {"velmora.1", "velmora-cli.1", "velmora-join-reports.1", "velmora-printer.8"}) {
        // The last character of the page's name is its section: "velmora-printer.8" gives "man8".
        const QString Section = QStringLiteral("man") + QLatin1String(Page).back();
        // With -dc gzip writes the unpacked page to standard output and leaves the installed file
        // as it is.
        const ProgramRun Man =
            run(QStringLiteral("gzip"),
                {QStringLiteral("-dc"),
                 Prefix.filePath(
                     QStringLiteral("share/man/%1/%2.gz").arg(Section, QLatin1String(Page)))});
        EXPECT_EQ(QString::fromUtf8(Man.out),
                  readText(SourceDir + QStringLiteral("/packaging/") + QLatin1String(Page)))
            << Page;
    }
}

TEST(Package, CliPartHoldsNothingOfTheDesktop) {
    QTemporaryDir Prefix;
    const ProgramRun Install =
        install(Prefix.path(), {QStringLiteral("--component"), QStringLiteral("cli")});
    ASSERT_EQ(Install.exitCode, 0) << Install.err.constData();
    // The list must stay in sorted order, since it is not sorted here. The parentheses around it
    // keep the macro from taking the commas in the braces for its own argument separators.
    EXPECT_EQ(installedFiles(Prefix.path()),
              (QStringList{"bin/velmora-cli", "bin/velmora-join-reports",
                           "lib/systemd/user/velmora-watch@.service",
                           VELMORA_INSTALL_LIBDIR "/velmora-cli/velmora-qpdf.so",
                           "share/doc/velmora-cli/changelog.gz", "share/doc/velmora-cli/copyright",
                           "share/man/man1/velmora-cli.1.gz",
                           "share/man/man1/velmora-join-reports.1.gz"}));
}

TEST(Package, PrinterPartHoldsTheBackendItsPpdAndPage) {
    QTemporaryDir Prefix;
    const ProgramRun Install =
        install(Prefix.path(), {QStringLiteral("--component"), QStringLiteral("printer")});
    ASSERT_EQ(Install.exitCode, 0) << Install.err.constData();
    // Also written in sorted order. None of these paths is in the list of the cli part.
    EXPECT_EQ(installedFiles(Prefix.path()),
              (QStringList{
                  "lib/cups/backend/velmora", "share/doc/velmora-printer/changelog.gz",
                  "share/doc/velmora-printer/copyright", "share/lintian/overrides/velmora-printer",
                  "share/man/man8/velmora-printer.8.gz", "share/ppd/velmora/velmora.ppd"}));
}

// The option and profile names come from the code's own constants, so a new profile in PdfProfiles
// fails here until the page names it.
TEST(Package, PrinterPageNamesTheJobOptionsAndProfiles) {
    QString Page = readText(SourceDir + QStringLiteral("/packaging/velmora-printer.8"));
    // Names with a hyphen are escaped in roff and would not be found otherwise.
    Page.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    for (const char* Option : {ProfileOption, PdfAOption})
        EXPECT_TRUE(Page.contains(QLatin1String(Option) + u'=')) << Option;
    // The page is searched as roff source: a profile must come first after one of the bold macros,
    // and a mention in running text does not count.
    for (const QLatin1String& Profile : PdfProfiles)
        EXPECT_TRUE(Page.contains(QStringLiteral(".BR ") + Profile) ||
                    Page.contains(QStringLiteral(".B ") + Profile))
            << Profile.data();
    // These are plain strings here, so a rename in the code has to be made here too.
    for (const char* Name : {"velmora-drucker.log", "PdfDir", "[Printer]"})
        EXPECT_TRUE(Page.contains(QLatin1String(Name))) << Name;
}

TEST(Package, CliNeedsNoLibraryOfTheDesktop) {
    // The dynamic section lists the libraries the program itself links. What those libraries need
    // in turn is not in it.
    const ProgramRun Readelf = run(QStringLiteral("readelf"), {QStringLiteral("-d"), cliProgram()});
    ASSERT_EQ(Readelf.exitCode, 0) << Readelf.err.constData();
    // Takes the name in brackets from each NEEDED entry: "(NEEDED) Shared library:
    // [libQt6Core.so.6]" gives "libQt6Core.so.6".
    static const QRegularExpression Needed(QStringLiteral("\\(NEEDED\\).*\\[([^\\]]+)\\]"));
    QStringList Libraries;
    for (const auto& M : Needed.globalMatch(QString::fromUtf8(Readelf.out)))
        Libraries << M.captured(1);
    // Shows that the entries were really read. With an empty list the loop below would check
    // nothing and pass.
    EXPECT_TRUE(Libraries.contains(QStringLiteral("libQt6Core.so.6")))
        << Libraries.join(u' ').toStdString();
    // Anchored at the start and closed by ".so", so "libQt6Gui.so.6" and "libX11.so.6" match while
    // "libQt6Core.so.6" does not.
    static const QRegularExpression Desktop(QStringLiteral(
        "^(libQt6(Widgets|Gui|OpenGL\\w*)|libGL\\w*|libEGL|libOpenGL|libX\\w*|libxcb\\w*)\\.so"));
    for (const QString& Library : Libraries) {
        EXPECT_FALSE(Desktop.match(Library).hasMatch()) << Library.toStdString();
        // They come with the module a run loads: its start does not wait for them.
        EXPECT_FALSE(Library.startsWith(QStringLiteral("libqpdf.")) ||
                     Library.startsWith(QStringLiteral("libidn.")))
            << Library.toStdString();
    }
}

// What the software catalogue reads from the metadata.
struct Metainfo {
    QMap<QString, QString> summary;        // by language ("" for English)
    QMap<QString, QStringList> paragraphs; // description paragraphs by language
    // Kept in document order, which matters for releases: the first one is taken as the latest.
    QStringList images, binaries, launchables, releases;
    QString license;
};

// A file that cannot be opened gives an empty Metainfo, and a parse error ends the walk with what
// was read so far. Neither is reported; the caller's checks for empty fields have to notice.
Metainfo readMetainfo(const QString& Path) {
    Metainfo Info;
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly))
        return Info;
    QXmlStreamReader Xml(&File);
    // readNextStartElement() also returns false at a closing tag. After the last paragraph it
    // meets "</description>", and without the second condition the walk would stop there and miss
    // the elements that follow. At the end of the document or on an error atEnd() is true and the
    // loop ends.
    while (Xml.readNextStartElement() || !Xml.atEnd()) {
        // The reader stands on a closing tag here, which has nothing to collect.
        if (!Xml.isStartElement())
            continue;
        // An element without the attribute gives an empty string, the key under which the English
        // text is kept.
        const QString Lang = Xml.attributes().value(QStringLiteral("xml:lang")).toString();
        const auto Name = Xml.name();
        // The version is an attribute, so the element's content is not consumed and the loop goes
        // on into its children. The branches below read the element's text and leave the reader at
        // its closing tag.
        if (Name == QLatin1String("release"))
            Info.releases << Xml.attributes().value(QStringLiteral("version")).toString();
        else if (Name == QLatin1String("summary"))
            Info.summary[Lang] = Xml.readElementText();
        else if (Name == QLatin1String("p"))
            Info.paragraphs[Lang] << Xml.readElementText().simplified();
        else if (Name == QLatin1String("image"))
            Info.images << Xml.readElementText();
        else if (Name == QLatin1String("binary"))
            Info.binaries << Xml.readElementText();
        else if (Name == QLatin1String("launchable"))
            Info.launchables << Xml.readElementText();
        else if (Name == QLatin1String("project_license"))
            Info.license = Xml.readElementText();
    }
    return Info;
}

TEST(Package, SoftwareCatalogueMetadataIsValid) {
    const QString Path = QStringLiteral(VELMORA_METAINFO);
    // --no-net keeps the check from fetching the addresses named in the metadata, so it works
    // offline; --strict makes issues below the level of an error fail as well.
    const ProgramRun Validate =
        run(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                             QStringLiteral("--strict"), Path});
    EXPECT_EQ(Validate.exitCode, 0) << Validate.out.constData() << Validate.err.constData();

    const Metainfo Info = readMetainfo(Path);
    // The empty string looks up the English text. A language that is missing gives an empty value
    // and fails by name.
    for (const QString& Lang : {QString(), QStringLiteral("de")}) {
        EXPECT_FALSE(Info.summary.value(Lang).isEmpty()) << Lang.toStdString();
        EXPECT_FALSE(Info.paragraphs.value(Lang).isEmpty()) << Lang.toStdString();
    }
    EXPECT_EQ(Info.license, QStringLiteral("GPL-3.0-or-later"));
    EXPECT_EQ(Info.binaries, QStringList{QStringLiteral("velmora")});
    EXPECT_EQ(Info.launchables, QStringList{QStringLiteral("velmora.desktop")});
    // Must stop the test here, as front() may not be called on an empty list.
    ASSERT_FALSE(Info.releases.isEmpty());
    // Ties the metadata to the build's version: raising the version needs a new release entry,
    // placed before the older ones.
    EXPECT_EQ(Info.releases.front(), QStringLiteral(VELMORA_TEST_VERSION)) << "the latest release";

    // The README's screenshots, each by its https address below the homepage.
    const QString Readme = readText(SourceDir + QStringLiteral("/README.md"));
    // The closing slash belongs to the prefix, so cutting it off an image's address leaves the
    // bare file name to compare with the folder.
    const QString Base = QStringLiteral(VELMORA_HOMEPAGE "/docs/screenshots/");
    ASSERT_TRUE(Base.startsWith(QStringLiteral("https://")));
    QStringList Shown;
    for (const QString& Image : Info.images) {
        EXPECT_TRUE(Image.startsWith(Base)) << Image.toStdString();
        Shown << Image.mid(Base.size());
    }
    // The files in the folder are the reference: each must be shown in the README and listed in
    // the metadata.
    QStringList Pictures = QDir(SourceDir + QStringLiteral("/docs/screenshots"))
                               .entryList({QStringLiteral("*.png")}, QDir::Files);
    for (const QString& Picture : Pictures)
        EXPECT_TRUE(Readme.contains(QStringLiteral("](docs/screenshots/") + Picture + u')'))
            << Picture.toStdString();
    // The metadata may list the images in an order of its own, so both lists are sorted the same
    // way before they are compared.
    Shown.sort();
    Pictures.sort();
    // Equality works in both directions: a picture the metadata leaves out fails, and so does an
    // image without a file in the folder.
    EXPECT_EQ(Shown, Pictures);
    // Two empty lists would be equal too; the lower bound rules that out.
    EXPECT_GE(Shown.size(), 4);
}

TEST(Package, DesktopEntryOpensPostScriptFiles) {
    const QString Path = SourceDir + QStringLiteral("/packaging/velmora.desktop");
    const ProgramRun Validate = run(QStringLiteral("desktop-file-validate"), {Path});
    EXPECT_EQ(Validate.exitCode, 0) << Validate.out.constData() << Validate.err.constData();
    EXPECT_TRUE(Validate.out.isEmpty()) << Validate.out.constData();
    const QStringList Lines = readText(Path).split(u'\n');
    // A whole line has to match, not a part of one. %F is the desktop entry code for a list of
    // files, so several chosen files go to one start of the program.
    EXPECT_TRUE(Lines.contains(QStringLiteral("Exec=velmora %F")));
    // Also compared as a whole line, so adding a second type needs a change here.
    EXPECT_TRUE(Lines.contains(QStringLiteral("MimeType=application/postscript;")));
}

TEST(Package, ManPagesAreCleanRoff) {
    for (const char* Name :
         {"velmora.1", "velmora-cli.1", "velmora-join-reports.1", "velmora-printer.8"}) {
        const QString Page = SourceDir + QStringLiteral("/packaging/") + QLatin1String(Name);
        // -ww turns on all warnings and -z drops the formatted page, which leaves only messages to
        // look at.
        const ProgramRun Groff =
            run(QStringLiteral("groff"), {QStringLiteral("-man"), QStringLiteral("-Tutf8"),
                                          QStringLiteral("-ww"), QStringLiteral("-z"), Page});
        EXPECT_EQ(Groff.exitCode, 0) << Name;
        // groff exits with 0 after a mere warning, so the error output has to be empty too.
        EXPECT_TRUE(Groff.err.isEmpty()) << Name << ": " << Groff.err.constData();
    }
}

TEST(Package, WindowPageTellsTheCommandLine) {
    QString Page = readText(SourceDir + QStringLiteral("/packaging/velmora.1"));
    // longOptions() undoes the escapes on its own copy; here it is needed for "PS-Verzeichnis",
    // which the page may write with "\-".
    Page.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    // An exact set: any further long option on this page fails, as does a missing one.
    EXPECT_EQ(longOptions(Page),
              (QSet<QString>{QStringLiteral("--help"), QStringLiteral("--version")}));
    // A folder or files of one folder on the command line fill these fields.
    for (const char* Field : {"PS-Verzeichnis", "Dateien"})
        EXPECT_TRUE(Page.contains(QLatin1String(Field))) << Field;
    // These are lines of roff source with their font macros, not the text a reader of the page
    // sees.
    for (const char* Argument : {".I FOLDER", ".IR FILE ..."})
        EXPECT_TRUE(Page.contains(QLatin1String(Argument))) << Argument;
}

TEST(Package, CliPageDocumentsEveryOption) {
    const QString Page = SourceDir + QStringLiteral("/packaging/velmora-cli.1");
    const ProgramRun Help = run(cliProgram(), {QStringLiteral("--help")});
    ASSERT_EQ(Help.exitCode, 0);
    const QSet<QString> InHelp = longOptions(QString::fromUtf8(Help.out));
    const QSet<QString> InPage = longOptions(readText(Page));
    // Guards against both sets being empty or cut short, which the comparison below would accept.
    EXPECT_GE(InHelp.size(), 17);
    // Fails for an option missing on either side, and the message lists the two differences
    // separately.
    EXPECT_EQ(InHelp, InPage) << "only in --help: "
                              << QStringList((InHelp - InPage).values()).join(u' ').toStdString()
                              << "; only in the man page: "
                              << QStringList((InPage - InHelp).values()).join(u' ').toStdString();
    // Every option the help names is one the program takes. The source
    // folder is not there, so that no option starts a run that lasts (--watch).
    const QString Missing = QDir::temp().filePath(QStringLiteral("velmora-no-such-folder"));
    for (const QString& Option : InHelp) {
        if (Option == QLatin1String("--help") || Option == QLatin1String("--version"))
            continue;
        // Each option is passed bare, even one that wants a value. Other errors, such as the
        // missing folder, are expected and the exit code is not looked at; only the "unknown
        // option" message counts.
        const ProgramRun Probe = run(cliProgram(), {QStringLiteral("--source=") + Missing, Option});
        EXPECT_FALSE(Probe.err.contains("unknown option")) << Option.toStdString();
    }
}

// The user unit: the command it starts, split into words and with %f put
// into each as systemd does, watches a folder whose name holds a space with
// the window's settings and ends with success when the service manager stops
// it; and systemd finds nothing to say about the unit.
TEST(Package, WatchUnitWatchesItsFolderAndSystemdAcceptsIt) {
    const QString Unit = readText(SourceDir + QStringLiteral("/packaging/velmora-watch@.service"));
    const auto Exec =
        QRegularExpression(QStringLiteral("^ExecStart=(.*)$"), QRegularExpression::MultilineOption)
            .match(Unit);
    ASSERT_TRUE(Exec.hasMatch());
    // Split before %f is replaced, so the space in the folder's name stays inside one argument.
    // The split knows no quotes: a quoted word with a space in the unit would come apart here.
    const QStringList Command = Exec.captured(1).split(u' ', Qt::SkipEmptyParts);
    // This path is also the text replaced in the unit's copy further down, so the two have to
    // change together. On an empty command value(0) gives an empty string and the check fails
    // without reading past the end.
    ASSERT_EQ(Command.value(0), QStringLiteral("/usr/bin/velmora-cli"));
    EXPECT_TRUE(Command.contains(QStringLiteral("--watch")) &&
                Command.contains(QStringLiteral("--settings")));

    QTemporaryDir Dir;
    const QString Folder = Dir.filePath(QStringLiteral("Druck auftrag"));
    ASSERT_TRUE(QDir().mkpath(Folder));
    // Drops the program's path, as the built program is started in its place with the unit's own
    // arguments.
    QStringList Args = Command.mid(1);
    for (QString& Arg : Args)
        Arg.replace(QStringLiteral("%f"), Folder);
    // QProcess is used directly, because the program has to keep running while the test adds a
    // file and then signals it.
    ensureCoreApplication();
    QProcess Cli;
    Cli.start(cliProgram(), Args);
    ASSERT_TRUE(Cli.waitForStarted());
    ASSERT_TRUE(makeSamplePostScript(Folder + QStringLiteral("/probe.ps")));
    QElapsedTimer Timer;
    Timer.start();
    // Ends when the PDF has content, after two minutes, or when the program exits early.
    // waitForFinished(100) doubles as the pause between looks, and a new QFileInfo each time reads
    // the current size instead of a remembered one.
    while (QFileInfo(Folder + QStringLiteral("/probe.pdf")).size() == 0 &&
           Timer.elapsed() < 120000 && !Cli.waitForFinished(100)) {
    }
    // Tells the PDF's arrival apart from the loop's two other ways to end.
    EXPECT_GT(QFileInfo(Folder + QStringLiteral("/probe.pdf")).size(), 0);
    ::kill(pid_t(Cli.processId()), SIGTERM);
    ASSERT_TRUE(Cli.waitForFinished(60000));
    // A program that SIGTERM kills outright is reported as crashed. A normal exit shows that it
    // handled the signal and ended by itself, and only then does the exit code below mean
    // something.
    EXPECT_EQ(Cli.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Cli.exitCode(), 0) << Cli.readAllStandardOutput().constData()
                                 << Cli.readAllStandardError().constData();

    // Looked up only after the watch itself was tested, so a machine without the tool still checks
    // that part.
    const QString Analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (Analyze.isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed: the unit is not verified";
    // The program the unit names is not installed in a build; the one built
    // stands in for it.
    const QString Copy = Dir.filePath(QStringLiteral("velmora-watch@.service"));
    QFile Out(Copy);
    ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
    // replace() changes the string in place, hence the copy of the constant Unit.
    Out.write(QString(Unit).replace(QStringLiteral("/usr/bin/velmora-cli"), cliProgram()).toUtf8());
    // Closed before the tool starts, so that the whole text is on disk when it reads the copy.
    Out.close();
    // A user manager's checks need a runtime folder, none of a session. Its
    // path is short whatever the build path: socket paths below it (the
    // machine's own user units, gpg-agent's for one) must fit sockaddr_un.
    QTemporaryDir Runtime(QStringLiteral("/tmp/vrt-XXXXXX"));
    ASSERT_TRUE(Runtime.isValid());
    // Mode 0700, which the XDG base directory specification asks of a runtime folder.
    ASSERT_TRUE(QFile::setPermissions(
        Runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    ProgramOptions Options;
    // Set for the child process alone; the environment of the tests stays as it is.
    Options.env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime.path());
    const ProgramRun Verify = runProgram(
        Analyze,
        {QStringLiteral("verify"), QStringLiteral("--user"), QStringLiteral("--man=no"), Copy},
        Options);
    // The unit is judged by the verdict and by what is said of it; what the
    // machine's other units give rise to is theirs.
    EXPECT_EQ(Verify.exitCode, 0) << Verify.err.constData();
    // Output and error output are searched together, line by line, for the unit's name or the
    // copy's path; other lines are dropped.
    QStringList OwnMessages;
    for (const QByteArray& Line : (Verify.out + Verify.err).split('\n'))
        if (Line.contains("velmora-watch@") || Line.contains(QFile::encodeName(Copy)))
            OwnMessages << QString::fromUtf8(Line);
    // Compared with an empty list instead of tested for emptiness, so a failure prints the
    // messages themselves.
    EXPECT_EQ(OwnMessages, QStringList()) << "not even a warning";
}

} // namespace
